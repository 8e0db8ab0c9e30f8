/*
 * Exercises installErp on fresh databases of the private cluster: a full install, a second install
 * that changes nothing, an upgrade from version 1, refusals of foreign or newer databases, and
 * cleanup after a failing fill callback. Each test calls install() from InstallFixture, optionally
 * with a target version or a fill callback, then inspects the result through installedVersions and
 * scalar() queries on information_schema, pg_namespace and the korva_ora bookkeeping tables.
 */
#include "InstallFixture.h"
#include "platform/db/DbError.h"
#include "server/Migrations.h"
#include "server/pginstall/ErpObjects.h"

#include <QStringList>

using server::pginstall::erpStoredObjects;

namespace {

class PgInstall : public InstallFixture {};

TEST_F(PgInstall, InstallsTheWholeErpOnAnEmptyDatabase) {
    const auto installed = install();
    ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
    // fromVersion 0 is what an empty database reports.
    EXPECT_EQ(installed.value().fromVersion, 0);
    EXPECT_EQ(installed.value().toVersion, server::latestSchemaVersion());

    const auto versions = server::pginstall::installedVersions(*session_);
    ASSERT_EQ(versions.size(), server::erpSchemas().size());
    for (const auto& [schema, version] : versions) {
        EXPECT_EQ(version, server::latestSchemaVersion()) << schema.toStdString();
    }
    // Every table of the scripts, with the rows the scripts write.
    int tables = 0;
    // The expected count is the number of "CREATE TABLE" texts across all migration scripts;
    // scripts with 3 and 5 of them would expect 8 base tables in the korva schemas, korva_ora
    // being left out of the count.
    for (const auto& script : server::migrationScripts()) {
        tables += static_cast<int>(script.sql.count(QStringLiteral("CREATE TABLE")));
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema LIKE "
                     "'korva%' AND table_schema <> 'korva_ora' AND table_type = 'BASE TABLE'"),
              QString::number(tables));
    EXPECT_NE(scalar("SELECT count(*) FROM korva.mensagem_erro"), QStringLiteral("0"));

    // The catalog names every stored object; every unit is a function of the contract's name.
    EXPECT_EQ(scalar("SELECT count(*) FROM korva_ora.catalogo").toULongLong(),
              erpStoredObjects().size());
    for (const auto& o : erpStoredObjects()) {
        using Kind = server::dialect::Catalog::Kind;
        // Each kind gets its own probe, but all three receive the same three parameters and read
        // only one: $1 for variables, $2 for sequences, $3 for every other unit.
        const char* probe = o.kind == Kind::Variable
                                ? "SELECT count(*) = 1 FROM korva_ora.variavel WHERE nome = $1"
                            : o.kind == Kind::Sequence
                                ? "SELECT to_regclass($2) IS NOT NULL"
                                : "SELECT count(*) > 0 FROM pg_proc p JOIN pg_namespace n ON "
                                  "n.oid = p.pronamespace WHERE '\"' || n.nspname || "
                                  "'\".\"' || p.proname || '\"' = $3";
        const auto found = pg().scalar(
            probe, {server::pginstall::textParam(o.name),
                    server::pginstall::textParam(server::pginstall::postgresRelationName(o.name)),
                    server::pginstall::textParam(server::pginstall::postgresUnitName(o.name))});
        // PostgreSQL returns a boolean as the text "t", which scalar() passes through.
        EXPECT_EQ(found.value_or(QString()), QStringLiteral("t")) << o.name.toStdString();
    }
    // Sequences start where the embedded server's do.
    EXPECT_EQ(scalar("SELECT nextval('korva_pcp.sq_numero_caixa')"), QStringLiteral("1000"));
    // The role password is kept only as a salted hash.
    EXPECT_EQ(scalar("SELECT count(*) FROM korva_ora.papel_senha WHERE papel = 'KORVA_USER' AND "
                     "position(convert_to('" +
                     kTestRolePassword + "', 'UTF8') IN hash) = 0 AND length(sal) >= 16"),
              QStringLiteral("1"));
}

TEST_F(PgInstall, InstallingAgainChangesNoTableAndNoRow) {
    ASSERT_TRUE(install().ok());
    // A fingerprint of the version rows with their application times, the salt and hash, and the
    // catalog; an unchanged md5 means the second install rewrote none of them, not even by hashing
    // the password again with a new salt.
    const QString before = scalar(
        "SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT esquema || versao || "
        "data_aplicacao AS t FROM korva_ora.erp_versao_esquema UNION ALL SELECT encode(sal || "
        "hash, 'hex') FROM korva_ora.papel_senha UNION ALL SELECT nome || tipo FROM "
        "korva_ora.catalogo) x");
    const auto again = install();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(again.value().fromVersion, server::latestSchemaVersion());
    EXPECT_EQ(scalar("SELECT md5(string_agg(t, '|' ORDER BY t)) FROM (SELECT esquema || versao "
                     "|| data_aplicacao AS t FROM korva_ora.erp_versao_esquema UNION ALL SELECT "
                     "encode(sal || hash, 'hex') FROM korva_ora.papel_senha UNION ALL SELECT "
                     "nome || tipo FROM korva_ora.catalogo) x"),
              before);
}

TEST_F(PgInstall, AnOlderInstallationIsBroughtUpVersionByVersion) {
    const auto older = install({}, 1);
    ASSERT_TRUE(older.ok()) << older.error().toStdString();
    EXPECT_EQ(older.value().toVersion, 1);
    // Version 2 brings the companies each user may work with.
    EXPECT_EQ(scalar("SELECT to_regclass('korva.empresas_permitidas') IS NULL"),
              QStringLiteral("t"));
    // A row written at version 1, which the upgrade must carry through unchanged.
    pg().script("INSERT INTO korva.idioma (id_idioma, descricao) VALUES (7, 'Guarani')");

    const auto upgraded = install();
    ASSERT_TRUE(upgraded.ok()) << upgraded.error().toStdString();
    EXPECT_EQ(upgraded.value().fromVersion, 1);
    EXPECT_EQ(upgraded.value().toVersion, server::latestSchemaVersion());
    EXPECT_EQ(scalar("SELECT to_regclass('korva.empresas_permitidas') IS NOT NULL"),
              QStringLiteral("t"));
    EXPECT_EQ(scalar("SELECT descricao FROM korva.idioma WHERE id_idioma = 7"),
              QStringLiteral("Guarani"));
    // One version row per schema per applied version: 4 schemas brought up to version 3 would give
    // 12 rows.
    EXPECT_EQ(scalar("SELECT count(*) FROM korva_ora.erp_versao_esquema"),
              QString::number(server::erpSchemas().size() * server::latestSchemaVersion()));
}

TEST_F(PgInstall, RefusesADatabaseThatHoldsSomethingElseAndLeavesItUntouched) {
    struct Case {
        const char* setup;
        const char* named;  // what the refusal names
    };
    const Case cases[] = {
        {"CREATE TABLE public.pedidos (id int)", "public.pedidos"},
        {"CREATE SCHEMA korva_pcp; CREATE TABLE korva_pcp.pre_etiqueta (x int)",
         "korva_pcp.pre_etiqueta"},
        {"CREATE SCHEMA korva; CREATE FUNCTION korva.f() RETURNS int LANGUAGE sql AS 'SELECT 1'",
         "korva.f()"},
    };
    for (const Case& c : cases) {
        // Each case gets a new database and session, so no case sees another's setup.
        database_ = cluster_->createDatabase();
        session_ = connect();
        ASSERT_NE(session_, nullptr);
        pg().script(QString::fromUtf8(c.setup));
        const auto refused = install();
        ASSERT_FALSE(refused.ok()) << c.setup;
        EXPECT_TRUE(refused.error().contains(QString::fromUtf8(c.named)))
            << refused.error().toStdString();
        // No korva_ora or korva_ven schema means the refusal came before anything was installed.
        EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace WHERE nspname IN ('korva_ora', "
                         "'korva_ven')"),
                  QStringLiteral("0"))
            << c.setup;
    }
}

TEST_F(PgInstall, RefusesADatabaseOfANewerVersion) {
    ASSERT_TRUE(install().ok());
    // A version row above the latest one for a single schema is enough to mark the database as
    // newer.
    pg().script("INSERT INTO korva_ora.erp_versao_esquema VALUES ('KORVA_PCP', 99, NULL)");
    const auto refused = install();
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().contains("mais nova")) << refused.error().toStdString();
}

TEST_F(PgInstall, AFailureWhileFillingLeavesNothingBehind) {
    const auto failed = install([](server::pg::PgSession&) {
        throw platform::db::DbError(QStringLiteral("ORA-20999: simulated failure"));
    });
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().contains("ORA-20999")) << failed.error().toStdString();
    // The failure text must not carry the role password the install was given.
    EXPECT_FALSE(failed.error().contains(kTestRolePassword));
    // Only the Oracle support, installed on its own before, stays; it holds no ERP data.
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'korva%' AND nspname "
                     "<> 'korva_ora'"),
              QStringLiteral("0"));
    EXPECT_EQ(scalar("SELECT count(*) FROM korva_ora.catalogo"), QStringLiteral("0"));
    EXPECT_EQ(scalar("SELECT to_regclass('korva_ora.erp_versao_esquema') IS NULL"),
              QStringLiteral("t"));
    // The failed install must not leave the session inside an open transaction, or the next
    // install would run within it.
    EXPECT_FALSE(session_->inTransaction());
    // The next installation takes the support as it is.
    ASSERT_TRUE(install().ok());
}

}  // namespace
