// Oracle statements in, the embedded server's answers out: each case runs the translated
// statement on a real data folder and checks what Oracle would answer.

#include "OracleFixture.h"

#include "server/dialect/Translator.h"

using platform::db::FieldType;
using platform::db::Value;

namespace {

// Numbers are built as floats, so every numeric expectation below is compared through asFloat in
// expectValue, whether the answer is whole or not.
Value num(double v) {
    return Value::fromFloat(v);
}
// Literals are read as UTF-8, which the accented UPPER case needs in order to match character for
// character.
Value text(const char* v) {
    return Value::fromString(QString::fromUtf8(v));
}

// One expression case: the expression is spliced into SELECT %1 X FROM DUAL, and cases that expect
// a null answer write a plain Value() as expected.
struct ExpressionCase {
    const char* expression;
    Value expected;
};

// The expected value picks the comparison. A null expectation demands a null answer, and a String
// expectation compares text exactly. Anything else must be non-null and equal as a double within
// EXPECT_DOUBLE_EQ's tolerance, which lets num(2.68) match a rounded result. The ASSERT only
// leaves this helper, so the calling loop still checks the later cases.
void expectValue(const Value& actual, const Value& expected, const char* what) {
    if (expected.isNull()) {
        // The actual answer is printed as text so an unexpected non-null result shows what came
        // back.
        EXPECT_TRUE(actual.isNull()) << what << " gave " << actual.asString().toStdString();
    } else if (expected.kind() == FieldType::String) {
        EXPECT_EQ(actual.asString(), expected.asString()) << what;
    } else {
        ASSERT_FALSE(actual.isNull()) << what;
        EXPECT_DOUBLE_EQ(actual.asFloat(), expected.asFloat()) << what;
    }
}

// A catalog whose lookup answers false for every name, for translating statement text with no
// database objects behind it.
class NoCatalog : public server::dialect::Catalog {
public:
    bool lookup(const QString&, Kind*) const override { return false; }
};

}  // namespace

// Each test starts from OracleFixture's setup and then builds KORVA_PCP.CAIXA with five rows, so
// every test sees the same starting data whatever earlier tests changed.
class Translator : public OracleFixture {
protected:
    void SetUp() override {
        OracleFixture::SetUp();
        exec(QStringLiteral(
            "CREATE TABLE KORVA_PCP.CAIXA (ID NUMBER PRIMARY KEY, DESCR VARCHAR2(30), "
            "PESO NUMBER, DATA DATE, LINHA NUMBER, CODIGO VARCHAR2(10))"));
        // The rows are shaped for edge cases: row 3 has a null DESCR and row 5 an empty one, and
        // row 4 has a null PESO and CODIGO. Row 5 has a null DATA, rows 1 and 2 fall on the same
        // day 46000 at different fractions, and LINHA groups the rows as 1, 1, 2, 2, 3.
        const char* const inserts[] = {
            "INSERT INTO KORVA_PCP.CAIXA VALUES (1, 'Abc', 10.5, 46000.25, 1, '0123')",
            "INSERT INTO KORVA_PCP.CAIXA VALUES (2, 'abd', 20, 46000.75, 1, '77')",
            "INSERT INTO KORVA_PCP.CAIXA VALUES (3, NULL, 5, 46001, 2, '5')",
            "INSERT INTO KORVA_PCP.CAIXA VALUES (4, 'xyz', NULL, 46002.5, 2, NULL)",
            "INSERT INTO KORVA_PCP.CAIXA VALUES (5, '', 7, NULL, 3, '9')",
        };
        for (const char* sql : inserts) {
            exec(QString::fromUtf8(sql));
        }
    }
};

TEST_F(Translator, ExpressionsAnswerAsInOracle) {
    // 1 + 2 || 3 reads left to right as (1 + 2) || 3, giving "33", while * binds tighter, so 'a'
    // || 2 * 3 gives "a6". The ABS line adds 2 - 1 + 2 + 3 + 8 + 4 = 18. ROUND(2.675, 2) must give
    // 2.68 although the double nearest 2.675 lies just below it, MOD(7, 0) returns 7 instead of
    // failing, and the zero mask of TO_CHAR leaves a leading blank for the sign. The SYSDATE and
    // USER cases pass only when the fixture's session has the clock and user these answers name.
    const ExpressionCase cases[] = {
        // Arithmetic: Oracle divides exactly; || binds like + and -, below * and /.
        {"7/2", num(3.5)},
        {"6/3", num(2)},
        {"'a' || 2 * 3", text("a6")},
        {"1 + 2 || 3", text("33")},
        {"'x' || (1 + 2)", text("x3")},
        {"'a' || NULL || 1 || 'b'", text("a1b")},
        {"'' || ''", Value()},
        {"2.5 || 'kg'", text("2.5kg")},
        {"CONCAT('a', 'b')", text("ab")},
        // The empty string is null.
        {"NVL('', 'x')", text("x")},
        {"COALESCE(NULL, '', 'z')", text("z")},
        {"LENGTH('')", Value()},
        {"NVL2(1, 'a', 'b')", text("a")},
        // DECODE takes null as equal to null and converts to the first search value's kind.
        {"DECODE(NULL, NULL, 'n', 'o')", text("n")},
        {"DECODE(2, 1, 'a', 2, 'b')", text("b")},
        {"DECODE(3, 1, 'a', 2, 'b')", Value()},
        {"DECODE(3, 1, 'a', 'other')", text("other")},
        {"DECODE('5', 5, 'number')", text("number")},
        {"LEAST(3, NULL)", Value()},
        {"GREATEST(1, 5, 3)", num(5)},
        {"GREATEST('a', 'b')", text("b")},
        {"MOD(-7, 3)", num(-1)},
        {"MOD(7, 0)", num(7)},
        {"ABS(-2) + SIGN(-3) + FLOOR(2.5) + CEIL(2.1) + POWER(2, 3) + SQRT(16)", num(18)},
        {"TRUNC(7.9)", num(7)},
        {"ROUND(2.675, 2)", num(2.68)},
        {"TO_NUMBER('12.5') * 2", num(25)},
        {"CAST(12.5 AS INTEGER)", num(13)},
        {"TO_CHAR(123, '000000000')", text(" 000000123")},
        {"SUBSTR('abcdef', 2, 3)", text("bcd")},
        {"LPAD('7', 3, '0')", text("007")},
        {"INSTR('abcabc', 'c', 1, 2)", num(6)},
        {"TRIM('  x  ')", text("x")},
        {"TRIM(LEADING '0' FROM '007')", text("7")},
        {"REPLACE('a-b', '-')", text("ab")},
        {"UPPER('ação')", text("AÇÃO")},
        {"LOWER('AbC') || LTRIM('xxa', 'x') || RTRIM('b  ')", text("abcab")},
        {"CHR(65) || ASCII('A')", text("A65")},
        {"CASE WHEN 1 = 1 THEN 'y' ELSE 'n' END", text("y")},
        {"CASE 2 WHEN 1 THEN 'one' WHEN 2 THEN 'two' END", text("two")},
        // Literals and comments.
        {"'It''s'", text("It's")},
        {"q'[a'b]'", text("a'b")},
        {"1 /*PRG# 4902*/ + 1 -- the rest of the line\n", num(2)},
        // Dates are day counts.
        {"TO_CHAR(DATE '2024-01-31' + 1, 'DD/MM/YYYY')", text("01/02/2024")},
        {"TO_CHAR(ADD_MONTHS(DATE '2024-01-31', 1), 'DD/MM/YYYY')", text("29/02/2024")},
        {"TO_CHAR(LAST_DAY(DATE '2023-02-10'), 'DD/MM/YYYY')", text("28/02/2023")},
        {"TO_CHAR(SYSDATE, 'DD/MM/YYYY HH24:MI:SS')", text("10/03/2026 14:30:15")},
        {"TO_CHAR(TRUNC(SYSDATE, 'MM'), 'DD/MM/YYYY')", text("01/03/2026")},
        {"TO_DATE('15/03/2026', 'DD/MM/YYYY') - TRUNC(SYSDATE)", num(5)},
        {"TRUNC(SYSDATE) - DATE '2026-03-09'", num(1)},
        {"USER", text("OPERADOR")},
        {"TRIM(USER)", text("OPERADOR")},
    };
    // Every case runs even after an earlier one fails, so a single run reports all wrong answers.
    for (const auto& c : cases) {
        const QString sql =
            QStringLiteral("SELECT %1 X FROM DUAL").arg(QString::fromUtf8(c.expression));
        // A DbError, such as one from an unknown function, becomes a failure naming the expression
        // instead of ending the test.
        try {
            // scalar gives the single value of the one-row, one-column result.
            expectValue(scalar(sql), c.expected, c.expression);
        } catch (const platform::db::DbError& e) {
            ADD_FAILURE() << c.expression << ": " << e.text().toStdString();
        }
    }
}

// Each refused statement must fail with the ORA-00900 prefix for unsupported constructs and also
// name the construct. ROWNUM is refused under OR, inside a function, in ORDER BY, and in a WHERE
// whose block counts or uses DISTINCT; RownumLimitsTheRowsOfItsQueryBlock shows the comparisons it
// accepts.
TEST_F(Translator, UnsupportedConstructsFailNamingThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT LEVEL FROM DUAL CONNECT BY LEVEL < 3", "CONNECT BY"},
        {"SELECT ID FROM KORVA_PCP.CAIXA START WITH ID = 1 CONNECT BY PRIOR ID = LINHA",
         "CONNECT BY"},
        {"MERGE INTO KORVA_PCP.CAIXA C USING DUAL ON (1 = 1) WHEN MATCHED THEN UPDATE SET "
         "PESO = 1",
         "MERGE"},
        {"SELECT ID FROM KORVA_PCP.CAIXA WHERE ROWNUM > 1 OR ID = 1", "ROWNUM in this condition"},
        {"SELECT ID FROM KORVA_PCP.CAIXA WHERE NVL(ROWNUM, 0) = 1", "ROWNUM in this condition"},
        {"SELECT ID FROM KORVA_PCP.CAIXA ORDER BY ROWNUM", "ROWNUM outside"},
        {"SELECT COUNT(*) FROM KORVA_PCP.CAIXA WHERE ROWNUM < 3", "ROWNUM in the WHERE clause"},
        {"SELECT DISTINCT LINHA FROM KORVA_PCP.CAIXA WHERE ROWNUM < 3",
         "ROWNUM in the WHERE clause"},
        {"SELECT ID FROM KORVA_PCP.CAIXA FOR UPDATE SKIP LOCKED", "FOR UPDATE SKIP LOCKED"},
        {"SELECT INITCAP('a') FROM DUAL", "function INITCAP"},
        {"SELECT 1 FROM DUAL WHERE 1 = ANY (SELECT 1 FROM DUAL)", "comparison with ANY"},
        {"SELECT ID INTO :X FROM KORVA_PCP.CAIXA", "SELECT INTO"},
        {"DECLARE X NUMBER; BEGIN NULL; END;", "DECLARE section"},
        {"BEGIN IF 1 = 1 THEN NULL; END IF; END;", "IF statement in a block"},
        {"BEGIN NULL; EXCEPTION WHEN NO_DATA_FOUND THEN NULL; END;",
         "exception handler WHEN NO_DATA_FOUND"},
        {"INSERT INTO KORVA_PCP.CAIXA (ID) VALUES (9) RETURNING ID INTO :ID", "RETURNING INTO"},
    };
    for (const auto& [sql, construct] : cases) {
        // failure gives the text of the error the statement raised.
        const QString error = failure(QString::fromUtf8(sql));
        EXPECT_TRUE(error.startsWith(
            QStringLiteral("ORA-00900: construct not supported by the embedded server: ")))
            << sql << " -> " << error.toStdString();
        // The construct is matched anywhere after the prefix, so the message may add detail around
        // it.
        EXPECT_TRUE(error.contains(QString::fromUtf8(construct)))
            << sql << " -> " << error.toStdString();
    }
}

// Only the code, or the code plus message where one is given, is matched with contains, so
// surrounding text may vary. The duplicate INSERT fails because SetUp already wrote ID 1.
TEST_F(Translator, FaultsGiveOraclesErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT 1/0 FROM DUAL", "ORA-01476"},
        {"SELECT NOSUCH(1) FROM DUAL", "ORA-00904: \"NOSUCH\": invalid identifier"},
        {"SELECT NOSUCH FROM DUAL", "ORA-00904"},
        {"SELECT * FROM KORVA.NO_TABLE", "ORA-00942: table or view does not exist"},
        {"SELECT 1 FROM DUAL;", "ORA-00911"},
        {"SELECT 'abc FROM DUAL", "ORA-01756"},
        {"SELECT TO_NUMBER('x') FROM DUAL", "ORA-01722"},
        {"SELECT 1 FROM DUAL WHERE", "ORA-00936"},
        {"SELECT 1 DUAL", "ORA-00923"},
        {"SELECT NVL(1) FROM DUAL", "ORA-00938"},
        {"SELECT ID FROM KORVA_PCP.CAIXA WHERE (ID = 1", "ORA-00907"},
        {"SELECT ROW_NUMBER() FROM DUAL", "ORA-30484"},
        {"BEGIN X := 1; END;", "PLS-00201"},
        {"GIBBERISH", "ORA-00900: invalid SQL statement"},
        {"INSERT INTO KORVA_PCP.CAIXA (ID) VALUES (1)", "ORA-00001: unique constraint"},
    };
    for (const auto& [sql, expected] : cases) {
        const QString error = failure(QString::fromUtf8(sql));
        EXPECT_TRUE(error.contains(QString::fromUtf8(expected)))
            << sql << " -> " << error.toStdString();
    }
}

// ROWNUM counts only rows that passed the rest of the WHERE. So ROWNUM = 1 keeps one row, while
// ROWNUM = 2 keeps none because no row is ever numbered first and then 2. A null bound compares as
// unknown and also keeps none.
TEST_F(Translator, RownumLimitsTheRowsOfItsQueryBlock) {
    // The inline view orders the IDs 5, 4, 3, 2, 1 before the limit applies, so the two kept are 5
    // and 4.
    const QString topTwo = QStringLiteral(
        "SELECT * FROM (SELECT ID FROM KORVA_PCP.CAIXA ORDER BY ID DESC) WHERE ROWNUM <= 2");
    EXPECT_EQ(column(rows(topTwo)), (std::vector<double>{5, 4}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE ROWNUM = 1")).size(), 1u);
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE ROWNUM = 2")).size(), 0u);
    // LINHA = 2 matches rows 3 and 4, and ROWNUM < 2 keeps the first of them.
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE LINHA = 2 AND ROWNUM < 2"))
                  .size(),
              1u);
    // The comparison may be written with ROWNUM on the right.
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE 3 >= ROWNUM")).size(), 3u);
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE ROWNUM <= :N"),
                   {{QStringLiteral("N"), num(4)}})
                  .size(),
              4u);
    EXPECT_EQ(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE ROWNUM < :N"),
                   {{QStringLiteral("N"), Value()}})
                  .size(),
              0u);
    // A member of a compound query keeps its own limit.
    const Rows compound =
        rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE ROWNUM = 1 UNION ALL "
                            "SELECT ID FROM KORVA_PCP.CAIXA WHERE LINHA = 2 ORDER BY 1"));
    // The first member keeps one row under ROWNUM = 1, and the second adds rows 3 and 4 of LINHA
    // 2, three rows in all.
    EXPECT_EQ(compound.size(), 3u);
    // In a subquery; descending order puts the null weight first, as Oracle does.
    EXPECT_EQ(column(rows(QStringLiteral(
                  "SELECT ID FROM KORVA_PCP.CAIXA WHERE ID IN (SELECT ID FROM "
                  "(SELECT ID FROM KORVA_PCP.CAIXA ORDER BY PESO DESC) WHERE ROWNUM = 1)"))),
              (std::vector<double>{4}));
}

// ROWNUM in the select list numbers the inline view's rows in its ORDER BY order, so IDs 5 down to
// 1 get 1 to 5 and ROWNUM -1 gives 0 to 4. The names follow the alias, the bare column without
// TMP, and ROWNUM itself.
TEST_F(Translator, RownumInTheSelectListNumbersAnOrderedInlineView) {
    QStringList names;
    // The third argument collects the result's column names.
    const Rows r = rows(QStringLiteral("SELECT ROWNUM -1 INDICE, TMP.ID, ROWNUM FROM "
                                       "(SELECT ID FROM KORVA_PCP.CAIXA ORDER BY ID DESC) TMP"),
                        {}, &names);
    EXPECT_EQ(names, QStringList({QStringLiteral("INDICE"), QStringLiteral("ID"),
                                  QStringLiteral("ROWNUM")}));
    EXPECT_EQ(column(r, 0), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(column(r, 1), (std::vector<double>{5, 4, 3, 2, 1}));
    EXPECT_EQ(column(r, 2), (std::vector<double>{1, 2, 3, 4, 5}));
}

// The -1 in these vectors sits where row 4's null PESO sorts.
TEST_F(Translator, QueriesKeepOraclesOrderingNamingAndNulls) {
    // Nulls sort last ascending and first descending.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT PESO FROM KORVA_PCP.CAIXA ORDER BY PESO"))),
              (std::vector<double>{5, 7, 10.5, 20, -1}));
    EXPECT_EQ(column(rows(QStringLiteral("SELECT PESO FROM KORVA_PCP.CAIXA ORDER BY PESO DESC"))),
              (std::vector<double>{-1, 20, 10.5, 7, 5}));
    EXPECT_EQ(column(rows(QStringLiteral(
                  "SELECT PESO FROM KORVA_PCP.CAIXA ORDER BY PESO DESC NULLS LAST"))),
              (std::vector<double>{20, 10.5, 7, 5, -1}));
    // Unquoted names in upper case, quoted ones as written, expressions by their text.
    QStringList names;
    // A bare c.id is named ID without its qualifier, and the quoted alias keeps its case. An
    // expression is named by its own text, upper-cased with blanks removed, qualifier and literal
    // included, as in NVL(C.DESCR,'X').
    rows(QStringLiteral("select c.id, nvl(c.descr, 'x'), descr \"Mixed\", sysdate, "
                        "count(*) over (partition by linha) from korva_pcp.caixa c"),
         {}, &names);
    EXPECT_EQ(names, QStringList({QStringLiteral("ID"), QStringLiteral("NVL(C.DESCR,'X')"),
                                  QStringLiteral("Mixed"), QStringLiteral("SYSDATE"),
                                  QStringLiteral("COUNT(*)OVER(PARTITIONBYLINHA)")}));
    // MINUS, analytic sums and grouped averages.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT LINHA FROM KORVA_PCP.CAIXA MINUS "
                                         "SELECT LINHA FROM KORVA_PCP.CAIXA WHERE ID = 1 "
                                         "ORDER BY 1"))),
              (std::vector<double>{2, 3}));
    // Per LINHA the sums are 10.5 + 20 = 30.5 for rows 1 and 2, and 5 for rows 3 and 4 because SUM
    // skips row 4's null. Row 5 sums to 7.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT SUM(PESO) OVER (PARTITION BY LINHA) S "
                                         "FROM KORVA_PCP.CAIXA ORDER BY ID"))),
              (std::vector<double>{30.5, 30.5, 5, 5, 7}));
    EXPECT_EQ(column(rows(QStringLiteral("SELECT LINHA, SUM(PESO) / COUNT(*) M FROM "
                                         "KORVA_PCP.CAIXA GROUP BY LINHA HAVING COUNT(*) > 1 "
                                         "ORDER BY LINHA")),
                     1),
              (std::vector<double>{15.25, 2.5}));
    // LIKE tells upper from lower case.
    EXPECT_EQ(column(rows(QStringLiteral(
                  "SELECT ID FROM KORVA_PCP.CAIXA WHERE DESCR LIKE 'a%' ORDER BY ID"))),
              (std::vector<double>{2}));
    // The empty string inserted was stored as null.
    EXPECT_EQ(column(rows(QStringLiteral(
                  "SELECT ID FROM KORVA_PCP.CAIXA WHERE DESCR IS NULL ORDER BY ID"))),
              (std::vector<double>{3, 5}));
    // ANSI outer joins and DUAL in joins pass through.
    EXPECT_EQ(rows(QStringLiteral("SELECT A.ID, B.ID FROM KORVA_PCP.CAIXA A LEFT JOIN "
                                  "KORVA_PCP.CAIXA B ON B.ID = A.ID + 10"))
                  .size(),
              5u);
}

// A text parameter "3" must find the numeric ID 3, and the number 77 must find the text CODIGO
// '77'.
TEST_F(Translator, ComparesNumbersWithTextAsTheStationBindsThem) {
    // A number column against a text parameter, a text column against a whole number.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE ID = :ID"),
                          {{QStringLiteral("ID"), text("3")}})),
              (std::vector<double>{3}));
    // The bind name is given as lower-case "c" and still reaches :C.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE CODIGO = :C"),
                          {{QStringLiteral("c"), num(77)}})),
              (std::vector<double>{2}));
    // Dates: a day's rows by TRUNC, date arithmetic.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE TRUNC(DATA) = :D "
                                         "ORDER BY ID"),
                          {{QStringLiteral("D"), Value::fromDate({46000})}})),
              (std::vector<double>{1, 2}));
    // Row 5's null DATA makes DATA + 1 null, so that row never passes the comparison.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA WHERE DATA + 1 > "
                                         "DATE '2025-12-11' ORDER BY ID"))),
              (std::vector<double>{4}));
}

// exec returns the affected row count. DELETE without FROM, bind names in either case, and a
// lower-case UPDATE with a comment and a table alias are all accepted.
TEST_F(Translator, DmlTakesOraclesForms) {
    EXPECT_EQ(exec(QStringLiteral("DELETE KORVA_PCP.CAIXA WHERE ID = :ID"),
                   {{QStringLiteral("id"), num(5)}}),
              1);
    EXPECT_EQ(exec(QStringLiteral("update /*PRG# 4902*/ korva_pcp.caixa c set c.descr = 'C' "
                                  "where c.id = :id"),
                   {{QStringLiteral("ID"), num(1)}}),
              1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DESCR FROM KORVA_PCP.CAIXA WHERE ID = 1")).asString(),
              QStringLiteral("C"));
    // LINHA 2 holds rows 3 and 4, so the copies get IDs 103 and 104.
    EXPECT_EQ(exec(QStringLiteral("INSERT INTO KORVA_PCP.CAIXA (ID, DESCR) "
                                  "SELECT ID + 100, DESCR || '!' FROM KORVA_PCP.CAIXA WHERE "
                                  "LINHA = 2")),
              2);
    // Five rows, less the one deleted, plus the two copied, make 6.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.CAIXA")).asInteger(), 6);
    EXPECT_EQ(exec(QStringLiteral("DELETE FROM KORVA_PCP.CAIXA C WHERE C.ID > 100")), 2);
}

// The inserted empty B is stored as null, so the view's NVL shows 'y', and the default 'x' does
// not apply because B was given. A second A of 1 then trips the unique index, and a row without A
// trips NOT NULL, with the quoted owner, table and column in the message.
TEST_F(Translator, DdlIsTakenInOraclesForm) {
    exec(
        QStringLiteral("CREATE TABLE KORVA.T (A NUMBER(10,2) NOT NULL, B VARCHAR2(30 CHAR) "
                       "DEFAULT 'x', C DATE)"));
    exec(QStringLiteral("CREATE UNIQUE INDEX KORVA.UK_T ON KORVA.T (A)"));
    exec(QStringLiteral("CREATE VIEW KORVA.V AS SELECT A, NVL(B, 'y') B FROM KORVA.T"));
    exec(QStringLiteral("INSERT INTO KORVA.T (A, B) VALUES (1, '')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT B FROM KORVA.V")).asString(), QStringLiteral("y"));
    EXPECT_TRUE(failure(QStringLiteral("INSERT INTO KORVA.T (A) VALUES (1)"))
                    .startsWith(QStringLiteral("ORA-00001")));
    EXPECT_TRUE(failure(QStringLiteral("INSERT INTO KORVA.T (B) VALUES ('z')"))
                    .startsWith(QStringLiteral(
                        "ORA-01400: cannot insert NULL into (\"KORVA\".\"T\".\"A\")")));
    exec(QStringLiteral("DROP TABLE KORVA.T CASCADE CONSTRAINTS"));
}

// translate works on text alone here. Parameter names are upper-cased and kept once each in order
// of first use, so :empresa, :b, :EMPRESA, :Empresa, :c, :B give EMPRESA, B, C.
TEST(TranslatorText, ParametersAreUpperCaseInOrderOfFirstAppearance) {
    NoCatalog catalog;
    const auto t = server::dialect::translate(
        QStringLiteral("SELECT :empresa, :b FROM DUAL WHERE :EMPRESA = :Empresa AND :c = :B"),
        catalog);
    // The ASSERT stops the test before t is dereferenced when translation failed, and prints the
    // reason.
    ASSERT_TRUE(t.ok()) << t.error().toStdString();
    EXPECT_EQ(t->parameters, (std::vector<QString>{QStringLiteral("EMPRESA"), QStringLiteral("B"),
                                                   QStringLiteral("C")}));
    // A single SELECT translates to one body statement and is not a block.
    ASSERT_EQ(t->body.size(), 1u);
    EXPECT_FALSE(t->isBlock);
}
