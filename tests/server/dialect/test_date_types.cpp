// Date expressions reach the client as dates: the server keeps dates as day counts, and the
// translator tells the database layer which result columns carry them.

#include "OracleFixture.h"

using platform::db::FieldType;
using platform::db::Value;

// Adds one table with a date column D, a number N and a text T, holding a single row, so every
// query below reads exactly one row and aggregates such as MAX(D) return that row's own value.
class DateTypes : public OracleFixture {
protected:
    void SetUp() override {
        OracleFixture::SetUp();
        exec(
            QStringLiteral("CREATE TABLE KORVA_PCP.ENTRADA (ID NUMBER, D DATE, N NUMBER, "
                           "T VARCHAR2(20))"));
        // The row has D = 14/03/2024 10:00 and N = 5, and the expected values build on these. For
        // example, D + N adds five days and gives 19/03/2024 10:00.
        exec(
            QStringLiteral("INSERT INTO KORVA_PCP.ENTRADA VALUES (1, TO_DATE('14/03/2024 "
                           "10:00', 'DD/MM/YYYY HH24:MI'), 5, 'x')"));
    }
};

// Each expression is checked three ways: the column type the query reports, the kind of the
// fetched value, and the date itself written to the second.
TEST_F(DateTypes, DateExpressionsAreDatesWithTheirValue) {
    // The clock stands at 10/03/2026 14:30:15; the row's date is 14/03/2024 10:00.
    const struct {
        const char* expression;
        const char* expected;  // yyyy-MM-dd HH:mm:ss
    } cases[] = {
        {"SYSDATE", "2026-03-10 14:30:15"},
        {"SYSTIMESTAMP", "2026-03-10 14:30:15"},
        {"TO_DATE('14/03/2024', 'DD/MM/YYYY')", "2024-03-14 00:00:00"},
        {"DATE '2024-03-15'", "2024-03-15 00:00:00"},
        {"TRUNC(SYSDATE)", "2026-03-10 00:00:00"},
        {"TRUNC(D, 'MM')", "2024-03-01 00:00:00"},
        {"SYSDATE + 1", "2026-03-11 14:30:15"},
        {"1 + SYSDATE", "2026-03-11 14:30:15"},
        {"SYSDATE - 1/24", "2026-03-10 13:30:15"},
        {"D + N", "2024-03-19 10:00:00"},
        {"NVL(D, SYSDATE)", "2024-03-14 10:00:00"},
        {"NVL(NULL, SYSDATE)", "2026-03-10 14:30:15"},
        {"DECODE(ID, 1, D, SYSDATE)", "2024-03-14 10:00:00"},
        {"CASE WHEN N > 1 THEN D ELSE SYSDATE END", "2024-03-14 10:00:00"},
        {"GREATEST(D, TO_DATE('01/01/2025', 'DD/MM/YYYY'))", "2025-01-01 00:00:00"},
        {"LEAST(D, SYSDATE)", "2024-03-14 10:00:00"},
        {"MAX(D)", "2024-03-14 10:00:00"},
        {"MIN(D + 1)", "2024-03-15 10:00:00"},
        {"ADD_MONTHS(D, 1)", "2024-04-14 10:00:00"},
        {"LAST_DAY(D)", "2024-03-31 10:00:00"},
        {"CAST('14-MAR-24' AS DATE)", "2024-03-14 00:00:00"},
        {"(SELECT MAX(D) FROM KORVA_PCP.ENTRADA)", "2024-03-14 10:00:00"},
    };
    // SYSDATE - 1/24 subtracts one twenty-fourth of a day, so 14:30:15 becomes 13:30:15.
    // ADD_MONTHS(D, 1) moves 14/03 to 14/04, and LAST_DAY(D) keeps D's 10:00.
    for (const auto& c : cases) {
        const QString sql = QStringLiteral("SELECT %1 FROM KORVA_PCP.ENTRADA E")
                                .arg(QString::fromUtf8(c.expression));
        platform::db::Query q(*connection_);
        q.setSql(sql);
        q.open();
        // fieldType(0) reports the column's declared type and field(0).kind() the type of the
        // value read, and both must say DateTime. The expression is streamed into each message so
        // that a failing case names itself.
        EXPECT_EQ(q.fieldType(0), FieldType::DateTime) << c.expression;
        EXPECT_EQ(q.field(0).kind(), FieldType::DateTime) << c.expression;
        EXPECT_EQ(q.field(0).asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  QString::fromUtf8(c.expected))
            << c.expression;
    }
}

// Only the column type is checked here. A date minus a date is a count of days and stays Float,
// and TO_CHAR and NVL over text stay String.
TEST_F(DateTypes, NumbersAndTextStayWhatTheyAre) {
    const struct {
        const char* expression;
        FieldType type;
    } cases[] = {
        {"SYSDATE - D", FieldType::Float},  {"TRUNC(SYSDATE) - TRUNC(D)", FieldType::Float},
        {"N + 1", FieldType::Float},        {"TRUNC(N / 2)", FieldType::Float},
        {"MAX(N)", FieldType::Float},       {"TO_CHAR(SYSDATE, 'YYYY')", FieldType::String},
        {"NVL(T, 'y')", FieldType::String},
    };
    for (const auto& c : cases) {
        platform::db::Query q(*connection_);
        q.setSql(QStringLiteral("SELECT %1 FROM KORVA_PCP.ENTRADA")
                     .arg(QString::fromUtf8(c.expression)));
        q.open();
        EXPECT_EQ(q.fieldType(0), c.type) << c.expression;
    }
}

// The date type has to survive a derived table, a star, arithmetic on a derived column and a UNION
// ALL. X.* expands to DIA and N, then come E.ID and AMANHA, giving four columns typed DateTime,
// Float, Float, DateTime. The second branch repeats that layout.
TEST_F(DateTypes, DerivedTablesJoinsAndStarsKeepTheDateColumns) {
    platform::db::Query q(*connection_);
    q.setSql(QStringLiteral(
        "SELECT X.*, E.ID, X.DIA + 1 AS AMANHA FROM (SELECT SYSDATE AS DIA, N FROM DUAL, "
        "KORVA_PCP.ENTRADA) X, KORVA_PCP.ENTRADA E UNION ALL "
        "SELECT SYSDATE, 1, 2, SYSDATE FROM DUAL"));
    q.open();
    ASSERT_EQ(q.fieldCount(), 4);
    EXPECT_EQ(q.fieldType(0), FieldType::DateTime);
    EXPECT_EQ(q.fieldType(1), FieldType::Float);
    EXPECT_EQ(q.fieldType(2), FieldType::Float);
    EXPECT_EQ(q.fieldType(3), FieldType::DateTime);
    // The text conversion of the database layer writes a date, not a day count.
    EXPECT_EQ(q.field(0).asString(), QStringLiteral("10/03/2026 14:30:15"));

    // A column defined inside a WITH clause keeps its date type through MAX in the outer query.
    platform::db::Query named(*connection_);
    named.setSql(
        QStringLiteral("WITH DIAS AS (SELECT SYSDATE - 1 ONTEM FROM DUAL) "
                       "SELECT MAX(ONTEM) FROM DIAS"));
    named.open();
    EXPECT_EQ(named.fieldType(0), FieldType::DateTime);

    // The leading branch's NULL does not fix the column type, so the SYSDATE in the second branch
    // makes the column a date.
    platform::db::Query compound(*connection_);
    compound.setSql(QStringLiteral("SELECT NULL FROM DUAL UNION ALL SELECT SYSDATE FROM DUAL"));
    compound.open();
    EXPECT_EQ(compound.fieldType(0), FieldType::DateTime);
}

// A date cast to text takes the nine-character form 10-MAR-26, which just fits VARCHAR2(9). Text
// longer than the target length fails instead of being cut, and a number cannot be cast to DATE.
TEST_F(DateTypes, CastToTextUsesTheDateFormatAndItsLength) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(SYSDATE AS VARCHAR2(9)) FROM DUAL")).asString(),
              QStringLiteral("10-MAR-26"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(12.5 AS VARCHAR2(4)) FROM DUAL")).asString(),
              QStringLiteral("12.5"));
    EXPECT_TRUE(failure(QStringLiteral("SELECT CAST('abcdef' AS VARCHAR2(3)) FROM DUAL"))
                    .startsWith(QStringLiteral("ORA-25137")));
    EXPECT_TRUE(failure(QStringLiteral("SELECT CAST(1 AS DATE) FROM DUAL"))
                    .startsWith(QStringLiteral("ORA-00932")));
}

// Adding 1e35 days leaves no calendar date, so asDateTime is invalid. The column is still typed
// DateTime, and asString must still produce some text.
TEST_F(DateTypes, DayCountsBeyondAnyCalendarStayReadable) {
    platform::db::Query q(*connection_);
    q.setSql(QStringLiteral("SELECT DATE '2024-03-14' + 1e35 FROM DUAL"));
    q.open();
    EXPECT_EQ(q.fieldType(0), FieldType::DateTime);
    EXPECT_FALSE(q.field(0).asDateTime().isValid());
    EXPECT_FALSE(q.field(0).asString().isEmpty());
}
