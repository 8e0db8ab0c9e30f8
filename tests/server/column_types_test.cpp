// Every table of the ERP schema refuses what Oracle refuses; a folder of the previous schema
// version gets the checks without losing or locking its rows.

#include "ServerFixture.h"
#include "server/Migrations.h"
#include "server/SqlExec.h"

#include <sqlite3.h>

namespace {

using platform::db::Value;

// Options for a folder opened outside the fixture. The migration test passes 2 to build a folder
// at the previous schema version, and the default -1 when it reopens that folder at the current
// version.
server::ErpServerOptions optionsFor(const QString& folder, int targetVersion = -1) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    options.targetVersion = targetVersion;
    return options;
}

// Adds nothing to ServerFixture, so every test here starts on a seeded folder with the Data_Base
// connection attached.
class ErpColumnTypes : public ServerFixture {};

TEST_F(ErpColumnTypes, EveryErpTableChecksItsColumns) {
    // SqlExec on the server handle reads sqlite_schema directly, where the query expects each ERP
    // table to be named like 'KORVA%.%'.
    const server::SqlExec sql(server_->handle());
    // Every table of the six schemas with a column of a checked type has its triggers.
    const auto unchecked = sql.query(QStringLiteral(
        "SELECT t.name FROM main.sqlite_schema t WHERE t.type = 'table' "
        "AND t.name LIKE 'KORVA%.%' AND NOT EXISTS (SELECT 1 FROM main.sqlite_schema g "
        "WHERE g.type = 'trigger' AND g.tbl_name = t.name AND g.name LIKE 'ORA$TYPES$%$I1')"));
    // Adds one failure for each table without an ORA$TYPES$...$I1 trigger, so a single run names
    // every unchecked table.
    for (const auto& row : unchecked) {
        ADD_FAILURE() << "no checks on " << row[0].asString().toStdString();
    }
    // Keeps the NOT EXISTS check from passing with an empty result, as it would if no table
    // matched 'KORVA%.%' at all.
    EXPECT_GT(sql.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE type = "
                                        "'trigger' AND name LIKE 'ORA$TYPES$%'"))
                  .asInteger(),
              50);
}

TEST_F(ErpColumnTypes, TheStationsTablesRefuseWhatOracleRefuses) {
    // One character more than the 100 that the expected ORA-12899 text gives as the column's
    // maximum.
    const QString longText(101, QLatin1Char('d'));
    EXPECT_EQ(errorOf(QStringLiteral("UPDATE KORVA_PCP.LINHA_PRODUCAO SET DESCRICAO = '%1' "
                                     "WHERE ID_LINHA_PRODUCAO = 1")
                          .arg(longText)),
              QStringLiteral("ORA-12899: value too large for column "
                             "\"KORVA_PCP\".\"LINHA_PRODUCAO\".\"DESCRICAO\" (actual: 101, "
                             "maximum: 100)"));
    EXPECT_EQ(errorOf(QStringLiteral("UPDATE KORVA_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = "
                                     "'sete' WHERE ID_LINHA_PRODUCAO = 1")),
              QStringLiteral("ORA-01722: invalid number"));
    // The server's own writes (stored units, SqlExec) meet the same checks.
    EXPECT_THROW(server::SqlExec(server_->handle())
                     .execute(QStringLiteral("UPDATE KORVA_PCP.LINHA_PRODUCAO SET ATIVA = 'sim'")),
                 platform::db::DbError);
    // Neither refused update may have left a value behind, whether it came through the client
    // layer or through SqlExec.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.LINHA_PRODUCAO WHERE "
                                    "ATIVA = 'sim' OR TIMEOUT_PESAGEM = 'sete'"))
                  .asInteger(),
              0);
}

TEST(ErpColumnTypesMigration, AnOlderFolderGetsTheChecksAndKeepsItsRows) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/antigo");
    {
        // The inner scope destroys this version-2 server, so the folder is closed before it is
        // opened again below.
        auto old = server::ErpServer::open(optionsFor(folder, 2));
        ASSERT_TRUE(old.ok()) << old.error().toStdString();
        // What the previous version let through.
        server::SqlExec(old.value()->handle())
            .execute(QStringLiteral("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) "
                                    "VALUES ('três', 'Antiga')"));
    }
    // With no target version, the reopen must migrate the folder to latestSchemaVersion(), as the
    // next check requires.
    auto current = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(current.ok()) << current.error().toStdString();
    EXPECT_EQ(current.value()->schemaVersion(), server::latestSchemaVersion());
    const server::SqlExec sql(current.value()->handle());
    // The old row is read as it is and stays writable in its other columns.
    EXPECT_EQ(sql.execute(QStringLiteral("UPDATE KORVA_FIS.EMPRESA SET RAZAO_SOCIAL = 'Nova' "
                                         "WHERE CODIGO_EMPRESA = 'três'")),
              1);
    try {
        sql.execute(
            QStringLiteral("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) "
                           "VALUES ('quatro', 'Nova')"));
        // Reached only when the insert was accepted.
        ADD_FAILURE() << "a text went into a NUMBER column";
    } catch (const platform::db::DbError& e) {
        // startsWith lets the server add detail after the Oracle text.
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-01722: invalid number")))
            << e.text().toStdString();
    }
}

}  // namespace
