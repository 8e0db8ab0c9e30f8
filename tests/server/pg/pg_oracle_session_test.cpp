// A session of Oracle SQL on PostgreSQL: stored units, package variables and session settings
// found through the ERP's catalog, blocks inside the caller's transaction, and the ERP's own
// errors passed on as they are raised.

#include "PgFixture.h"
#include "platform/db/DbError.h"
#include "server/pg/oracle/OracleSupport.h"

using platform::db::Connection;
using platform::db::Query;

class PgOracleSession : public PgFixture {
protected:
    void SetUp() override {
        PgFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const auto installed = server::pg::installOracleSupport(*session_);
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
        // A small ERP: a table, a function and a procedure of a package, a package variable.
        session_->command(
            "CREATE SCHEMA korva; CREATE TABLE korva.registro (valor numeric); "
            "CREATE FUNCTION korva.pkg__dobro(v numeric) RETURNS numeric LANGUAGE sql AS "
            "'SELECT v * 2'; "
            "CREATE FUNCTION korva.pkg__grava(v numeric) RETURNS void LANGUAGE plpgsql AS $$ "
            "BEGIN IF v < 0 THEN RAISE EXCEPTION '%', 'ORA-20001: valor negativo' USING ERRCODE "
            "= 'P0001'; END IF; INSERT INTO korva.registro VALUES (v); END $$; "
            "INSERT INTO korva_ora.catalogo VALUES ('KORVA.PKG.DOBRO', 'FUNCTION'), "
            "('KORVA.PKG.GRAVA', 'PROCEDURE'), ('KORVA.PKG.V_LIMITE', 'VARIABLE'); "
            "INSERT INTO korva_ora.variavel VALUES ('KORVA.PKG.V_LIMITE', 'NUMBER', '5')",
            QStringLiteral("setup"));
        openErpConnection();
    }

    QString first(const QString& sql) {
        Query q(*erp_);
        q.setSql(sql);
        q.open();
        return q.field(0).asString();
    }
    QString errorOf(const QString& sql) {
        try {
            Query q(*erp_);
            q.setSql(sql);
            q.execute();
        } catch (const platform::db::DbError& e) {
            return e.text();
        }
        return QString();
    }
};

TEST_F(PgOracleSession, UnitsVariablesAndSettingsAreFoundThroughTheCatalog) {
    EXPECT_EQ(first(QStringLiteral("SELECT KORVA.PKG.DOBRO(21) || '/' || KORVA.PKG.V_LIMITE "
                                   "FROM DUAL")),
              QStringLiteral("42/5"));
    Query block(*erp_);
    block.setSql(
        QStringLiteral("BEGIN KORVA.PKG.V_LIMITE := :V; KORVA.PKG.GRAVA(KORVA.PKG.V_LIMITE); "
                       "END;"));
    block.setInteger(QStringLiteral("V"), 7);
    block.execute();
    EXPECT_EQ(first(QStringLiteral("SELECT SUM(VALOR) FROM KORVA.REGISTRO")), QStringLiteral("7"));
    // The variable keeps its value for the session, as Oracle's package state does.
    EXPECT_EQ(first(QStringLiteral("SELECT KORVA.PKG.V_LIMITE FROM DUAL")), QStringLiteral("7"));

    Query session(*erp_);
    session.setSql(QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'DD/MM/YYYY'"));
    session.execute();
    EXPECT_EQ(first(QStringLiteral("SELECT TO_CHAR(TO_DATE('05/01/2024') + 1) FROM DUAL")),
              QStringLiteral("06/01/2024"));

    // The units' errors reach the caller as raised; what is unknown is named.
    EXPECT_EQ(errorOf(QStringLiteral("BEGIN KORVA.PKG.GRAVA(-1); END;")),
              QStringLiteral("ORA-20001: valor negativo"));
    EXPECT_TRUE(errorOf(QStringLiteral("BEGIN KORVA.PKG.NADA(1); END;")).startsWith("ORA-"));
    EXPECT_TRUE(errorOf(QStringLiteral("SELECT KORVA.PKG.DOBRO(1) FROM DUAL CONNECT BY 1 = 1"))
                    .contains(QStringLiteral("CONNECT BY")));
}

TEST_F(PgOracleSession, ABlockInTheCallersTransactionIsUndoneWithIt) {
    {
        platform::db::Transaction t(*erp_);
        Query block(*erp_);
        // The failing step is undone alone; the handler goes on in the caller's transaction.
        block.setSql(
            QStringLiteral("BEGIN KORVA.PKG.GRAVA(1); KORVA.PKG.GRAVA(-1); EXCEPTION "
                           "WHEN OTHERS THEN KORVA.PKG.GRAVA(2); END;"));
        block.execute();
        EXPECT_EQ(first(QStringLiteral("SELECT SUM(VALOR) FROM KORVA.REGISTRO")),
                  QStringLiteral("3"));
        // Leaving the scope rolls everything back.
    }
    EXPECT_EQ(first(QStringLiteral("SELECT COUNT(*) FROM KORVA.REGISTRO")), QStringLiteral("0"));
    EXPECT_FALSE(erpSession_->inTransaction());
}
