// What administrators' scripts use beyond the tables: the data dictionary, TRUNCATE TABLE and
// SELECT ... FOR UPDATE.

#include "tests/server/dialect/OracleFixture.h"

#include <sqlite3.h>

namespace {

// A result as text, one "a|b|c" line per row; null as "~".
QStringList text(const std::vector<std::vector<platform::db::Value>>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        QStringList fields;
        for (const auto& v : row) {
            // Null shows as "~" so it cannot be mistaken for empty text; numbers come out as "5"
            // or "10" without decimals.
            fields << (v.isNull() ? QStringLiteral("~") : v.asString());
        }
        out << fields.join(u'|');
    }
    return out;
}

}  // namespace

// The package function registered here is what makes PKG_KORVA appear as a PACKAGE owned by KORVA
// in ALL_OBJECTS.
class Dictionary : public OracleFixture {
protected:
    void registerUnits() override {
        engine_->addFunction(QStringLiteral("KORVA.PKG_KORVA.GET_EMPRESA"), 0, 0,
                             [](server::engine::EngineConnection&, const std::vector<Value>&) {
                                 return Value::fromFloat(1);
                             });
    }

    // The objects span two schemas, so the OWNER columns are checked with more than one value, and
    // the view and index must stay out of ALL_TABLES.
    void SetUp() override {
        OracleFixture::SetUp();
        exec(
            QStringLiteral("CREATE TABLE KORVA_PCP.CAIXA (ID NUMBER PRIMARY KEY, DESCR "
                           "VARCHAR2(30), CRIADO DATE)"));
        exec(QStringLiteral("CREATE TABLE KORVA.NOTA (ID NUMBER NOT NULL)"));
        exec(QStringLiteral("CREATE VIEW KORVA.V_NOTA AS SELECT ID FROM KORVA.NOTA"));
        exec(QStringLiteral("CREATE INDEX KORVA.IX_NOTA ON KORVA.NOTA (ID)"));
        // LAST_NUMBER starts at 10, and each NEXTVAL moves it by the increment of 5.
        exec(QStringLiteral("CREATE SEQUENCE KORVA_PCP.SQ_CAIXA START WITH 10 INCREMENT BY 5"));
        exec(QStringLiteral("INSERT INTO KORVA_PCP.CAIXA (ID, DESCR) VALUES (1, 'a')"));
        exec(QStringLiteral("INSERT INTO KORVA_PCP.CAIXA (ID, DESCR) VALUES (2, 'b')"));
    }
};

// ID reports nullable N because of its primary key. NUMBER and DATE report no DATA_LENGTH, while
// DESCR reports its 30.
TEST_F(Dictionary, ViewsListTablesColumnsSequencesAndObjectsWithTheirSchema) {
    EXPECT_EQ(text(rows(QStringLiteral("SELECT OWNER, TABLE_NAME FROM ALL_TABLES ORDER BY 1, 2"))),
              (QStringList{QStringLiteral("KORVA|NOTA"), QStringLiteral("KORVA_PCP|CAIXA")}));
    EXPECT_EQ(
        text(rows(
            QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, NULLABLE, COLUMN_ID FROM "
                           "SYS.ALL_TAB_COLUMNS WHERE OWNER = 'KORVA_PCP' AND TABLE_NAME = 'CAIXA' "
                           "ORDER BY COLUMN_ID"))),
        (QStringList{QStringLiteral("ID|NUMBER|~|N|1"), QStringLiteral("DESCR|VARCHAR2|30|Y|2"),
                     QStringLiteral("CRIADO|DATE|~|Y|3")}));
    EXPECT_EQ(text(rows(QStringLiteral("SELECT SEQUENCE_OWNER, SEQUENCE_NAME, INCREMENT_BY, "
                                       "LAST_NUMBER FROM ALL_SEQUENCES WHERE SEQUENCE_NAME = "
                                       "'SQ_CAIXA'"))),
              QStringList{QStringLiteral("KORVA_PCP|SQ_CAIXA|5|10")});
    // One NEXTVAL takes LAST_NUMBER from 10 to 15.
    scalar(QStringLiteral("SELECT KORVA_PCP.SQ_CAIXA.NEXTVAL FROM DUAL"));
    EXPECT_EQ(scalar(QStringLiteral(
                         "SELECT LAST_NUMBER FROM ALL_SEQUENCES WHERE SEQUENCE_NAME = 'SQ_CAIXA'"))
                  .asFloat(),
              15);
    EXPECT_EQ(text(rows(QStringLiteral("SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE "
                                       "OWNER = 'KORVA' ORDER BY 1"))),
              (QStringList{QStringLiteral("IX_NOTA|INDEX"), QStringLiteral("NOTA|TABLE"),
                           QStringLiteral("PKG_KORVA|PACKAGE"), QStringLiteral("V_NOTA|VIEW")}));
    // The session user owns what it creates without a schema.
    EXPECT_TRUE(rows(QStringLiteral("SELECT TABLE_NAME FROM USER_TABLES")).empty());
    // USER_TABLES was empty because every table so far names its schema; this one has none, so it
    // goes to the session user.
    exec(QStringLiteral("CREATE TABLE RASCUNHO (X NUMBER)"));
    EXPECT_EQ(text(rows(QStringLiteral("SELECT TABLE_NAME FROM USER_TABLES"))),
              QStringList{QStringLiteral("RASCUNHO")});
    EXPECT_EQ(text(rows(QStringLiteral("SELECT TNAME, TABTYPE FROM TAB"))),
              QStringList{QStringLiteral("RASCUNHO|TABLE")});
    // The server's own tables stay out.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM ALL_OBJECTS WHERE OBJECT_NAME LIKE "
                                    "'ERP%' OR OBJECT_NAME LIKE 'sqlite%'"))
                  .asFloat(),
              0);
}

// TRUNCATE reports the 2 rows it removed, accepts DROP STORAGE, and fails on a missing table with
// the same code a SELECT would raise.
TEST_F(Dictionary, TruncateEmptiesTheTable) {
    EXPECT_EQ(exec(QStringLiteral("TRUNCATE TABLE KORVA_PCP.CAIXA")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.CAIXA")).asFloat(), 0);
    exec(QStringLiteral("TRUNCATE TABLE KORVA.NOTA DROP STORAGE"));
    EXPECT_TRUE(failure(QStringLiteral("TRUNCATE TABLE KORVA.NAO_EXISTE"))
                    .startsWith(QStringLiteral("ORA-00942")));
}

TEST_F(Dictionary, ForUpdateTakesTheWriteLockOfItsTransaction) {
    sqlite3* db = engine_->handle();
    // Outside a transaction there is nothing to hold.
    EXPECT_EQ(column(rows(QStringLiteral("SELECT ID FROM KORVA_PCP.CAIXA ORDER BY ID FOR UPDATE"))),
              (std::vector<double>{1, 2}));
    // SQLite's BEGIN is deferred, so right after it the connection holds no transaction yet.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_txn_state(db, "main"), SQLITE_TXN_NONE);
    EXPECT_EQ(
        column(rows(QStringLiteral(
            "SELECT ID, DESCR FROM KORVA_PCP.CAIXA WHERE ID = 2 FOR UPDATE OF DESCR NOWAIT"))),
        (std::vector<double>{2}));
    // The FOR UPDATE select has taken the write lock of the open transaction; the ROLLBACK that
    // follows releases it.
    EXPECT_EQ(sqlite3_txn_state(db, "main"), SQLITE_TXN_WRITE);
    ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
}
