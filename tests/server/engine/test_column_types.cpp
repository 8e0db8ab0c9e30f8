// Column types and lengths hold on every write, with Oracle's errors, for tables the console
// creates or alters; and text expressions stop at Oracle's 4000 characters.

#include "tests/server/dialect/OracleFixture.h"

#include <sqlite3.h>

namespace {

class ColumnTypes : public OracleFixture {
protected:
    void SetUp() override {
        OracleFixture::SetUp();
        exec(
            QStringLiteral("CREATE TABLE KORVA.T (ID NUMBER, NOME VARCHAR2(20), "
                           "VALOR NUMBER(5,2), QTD NUMBER(3), DIA DATE, NOTA CLOB)"));
        exec(QStringLiteral("INSERT INTO KORVA.T (ID, NOME) VALUES (1, 'um')"));
    }

    QString rawText(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        QString out;
        if (sqlite3_prepare_v2(engine_->handle(), sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return out;
    }
};

TEST_F(ColumnTypes, WritesTheColumnsRefuseFailWithOraclesText) {
    const QString tooLong = QString(36, QLatin1Char('x'));
    const struct {
        QString sql;
        QString error;
    } cases[] = {
        {QStringLiteral("INSERT INTO KORVA.T (ID) VALUES ('x')"),
         QStringLiteral("ORA-01722: invalid number")},
        {QStringLiteral("INSERT INTO KORVA.T VALUES (2, '%1', NULL, NULL, NULL, NULL)")
             .arg(tooLong),
         QStringLiteral("ORA-12899: value too large for column \"KORVA\".\"T\".\"NOME\" "
                        "(actual: 36, maximum: 20)")},
        {QStringLiteral("INSERT INTO KORVA.T (VALOR) VALUES (1000)"),
         QStringLiteral("ORA-01438: value larger than specified precision allowed for this "
                        "column")},
        {QStringLiteral("INSERT INTO KORVA.T (VALOR) VALUES (999.995)"),
         QStringLiteral("ORA-01438: value larger than specified precision allowed for this "
                        "column")},
        {QStringLiteral("INSERT INTO KORVA.T (QTD) VALUES (-999.5)"),
         QStringLiteral("ORA-01438: value larger than specified precision allowed for this "
                        "column")},
        {QStringLiteral("INSERT INTO KORVA.T (ID) VALUES (1e130)"),
         QStringLiteral("ORA-01426: numeric overflow")},
        {QStringLiteral("INSERT INTO KORVA.T (DIA) VALUES (3000000)"),
         QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0")},
        {QStringLiteral("UPDATE KORVA.T SET ID = 'um' WHERE ID = 1"),
         QStringLiteral("ORA-01722: invalid number")},
        {QStringLiteral("UPDATE KORVA.T SET NOME = NOME || '%1'").arg(tooLong),
         QStringLiteral("ORA-12899: value too large for column \"KORVA\".\"T\".\"NOME\" "
                        "(actual: 38, maximum: 20)")},
        // INSERT ... SELECT reaches the table without the translator's conversions.
        {QStringLiteral("INSERT INTO KORVA.T (ID) SELECT 'abc' FROM DUAL"),
         QStringLiteral("ORA-01722: invalid number")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.sql), c.error) << c.sql.toStdString();
    }
    // Nothing of the refused writes stayed: the one row is as it was.
    EXPECT_EQ(rows(QStringLiteral("SELECT ID, NOME FROM KORVA.T")).size(), 1U);
    EXPECT_EQ(scalar(QStringLiteral("SELECT NOME FROM KORVA.T")).asString(), QStringLiteral("um"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM KORVA.T WHERE ID > 100")).asInteger(), 0);
}

TEST_F(ColumnTypes, ValuesOracleAcceptsAreStoredAsTheirType) {
    // Numbers written as text, a 20-character text of accented letters (characters, not
    // bytes, are counted), the border of NUMBER(5,2), a number into a text column, and a date
    // given as text in the session's date format.
    exec(QStringLiteral("INSERT INTO KORVA.T (ID, NOME, VALOR, QTD, DIA) VALUES "
                        "(' 12 ', '%1', 999.994, 999.4, '15-DEC-26')")
             .arg(QString(20, QChar(0x00E7))));
    exec(QStringLiteral("INSERT INTO KORVA.T (ID, NOME) VALUES (:ID, 12345)"),
         {{QStringLiteral("ID"), Value::fromString(QStringLiteral("13"))}});
    exec(QStringLiteral("UPDATE KORVA.T SET DIA = '01-JAN-27' WHERE ID = 13"));
    EXPECT_EQ(rawText("SELECT typeof(ID) || typeof(DIA) FROM \"KORVA.T\" WHERE ID = 12"),
              QStringLiteral("integerinteger"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT TO_CHAR(DIA, 'DD/MM/YYYY') FROM KORVA.T WHERE ID = "
                                    "13"))
                  .asString(),
              QStringLiteral("01/01/2027"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NOME FROM KORVA.T WHERE ID = 13")).asString(),
              QStringLiteral("12345"));
    // A text that is no date in the session's format fails as TO_DATE fails on it.
    EXPECT_TRUE(failure(QStringLiteral("INSERT INTO KORVA.T (DIA) VALUES ('amanhã')"))
                    .startsWith(QStringLiteral("ORA-01")));
}

TEST_F(ColumnTypes, ATableWithoutSchemaIsNamedAfterTheSessionUser) {
    exec(QStringLiteral("CREATE TABLE CURTA (C CHAR, V VARCHAR2(3 CHAR))"));
    EXPECT_EQ(failure(QStringLiteral("INSERT INTO CURTA (C) VALUES ('ab')")),
              QStringLiteral("ORA-12899: value too large for column \"OPERADOR\".\"CURTA\".\"C\" "
                             "(actual: 2, maximum: 1)"));
    EXPECT_EQ(failure(QStringLiteral("INSERT INTO CURTA (V) VALUES ('abcd')")),
              QStringLiteral("ORA-12899: value too large for column \"OPERADOR\".\"CURTA\".\"V\" "
                             "(actual: 4, maximum: 3)"));
}

TEST_F(ColumnTypes, AlteredColumnsKeepTheirChecksAndOldRowsStayWritable) {
    // A row stored before the checks existed (as in a folder of an older release) holds junk.
    sqlite3_exec(engine_->handle(), "DROP TRIGGER \"ORA$TYPES$KORVA.T$I1\"", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(engine_->handle(), "INSERT INTO \"KORVA.T\" (ID, NOME) VALUES ('junk', 'dois')",
                 nullptr, nullptr, nullptr);
    exec(QStringLiteral("ALTER TABLE KORVA.T ADD CODIGO VARCHAR2(2)"));
    exec(QStringLiteral("ALTER TABLE KORVA.T DROP COLUMN QTD"));
    EXPECT_EQ(exec(QStringLiteral("UPDATE KORVA.T SET NOME = 'três' WHERE NOME = 'dois'")), 1);
    EXPECT_EQ(failure(QStringLiteral("UPDATE KORVA.T SET CODIGO = 'abc'")),
              QStringLiteral("ORA-12899: value too large for column \"KORVA\".\"T\".\"CODIGO\" "
                             "(actual: 3, maximum: 2)"));
    EXPECT_EQ(failure(QStringLiteral("INSERT INTO KORVA.T (ID) VALUES ('x')")),
              QStringLiteral("ORA-01722: invalid number"));
}

TEST_F(ColumnTypes, TextExpressionsStopAtOraclesLimit) {
    const QString tooLong = QStringLiteral("ORA-01489: result of string concatenation is too long");
    const QString full = QStringLiteral("RPAD('x', 4000, 'x')");
    EXPECT_EQ(scalar(QStringLiteral("SELECT LENGTH(%1 || NULL) FROM DUAL").arg(full)).asInteger(),
              4000);
    const QString refused[] = {
        QStringLiteral("SELECT %1 || 'y' FROM DUAL").arg(full),
        QStringLiteral("SELECT CONCAT(%1, %1) FROM DUAL").arg(full),
        QStringLiteral("SELECT %1 || 1.5 FROM DUAL").arg(full),
        QStringLiteral("SELECT REPLACE(%1, 'x', 'xy') FROM DUAL").arg(full),
        // Each level doubles the text: it stops at the limit instead of reaching gigabytes.
        QStringLiteral("SELECT REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE("
                       "REPLACE(REPLACE(RPAD('a', 2000, 'a'), 'a', 'aa'), 'a', 'aa'), 'a', "
                       "'aa'), 'a', 'aa'), 'a', 'aa'), 'a', 'aa'), 'a', 'aa'), 'a', 'aa'), 'a', "
                       "'aa'), 'a', 'aa') FROM DUAL"),
    };
    for (const QString& sql : refused) {
        EXPECT_EQ(failure(sql), tooLong) << sql.left(80).toStdString();
    }
    // Padding stops at the limit as Oracle's does, without an error; a shrinking REPLACE of a
    // full text is fine.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LENGTH(RPAD('x', 5000, 'y')) FROM DUAL")).asInteger(),
              4000);
    EXPECT_EQ(scalar(QStringLiteral("SELECT LENGTH(REPLACE(%1, 'x', 'y')) FROM DUAL").arg(full))
                  .asInteger(),
              4000);
    // A CLOB's content is longer already; it may still be joined to more text.
    exec(QStringLiteral("UPDATE KORVA.T SET NOTA = :NOTA"),
         {{QStringLiteral("NOTA"), Value::fromString(QString(5000, QLatin1Char('n')))}});
    EXPECT_EQ(scalar(QStringLiteral("SELECT LENGTH(NOTA || 'fim') FROM KORVA.T")).asInteger(),
              5003);
}

}  // namespace
