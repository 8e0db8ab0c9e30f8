/*
 * Tests ErpServer::open across the data folders it may meet. A new folder gets ERP.db and
 * ORA_SEQUENCE.db at the latest schema version, and a folder opened at an earlier version is
 * upgraded with its rows kept. A folder in the older per-schema layout, built by
 * makePerSchemaFolder, is merged into one file with its data and sequence values carried over and
 * its old files left as they were. An upgrade killed at any moment leaves a folder that still
 * opens, and foreign or newer folders are refused unchanged. snapshot hashes every file to prove a
 * folder was not altered, and hasTable looks up the dotted table names the merged file uses.
 */
#include "server/Migrations.h"
#include "platform/db/DbError.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

// A targetVersion of -1 opens at latestSchemaVersion(), as the tests show; a value of 1 stops at
// version 1.
server::ErpServerOptions optionsFor(const QString& folder, int targetVersion = -1) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    options.targetVersion = targetVersion;
    return options;
}

// Every file under a folder with a digest of its content; SQLite's shared-memory index (-shm)
// is rebuilt by any reader and an empty log (-wal) holds no data.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Keys are full paths, so two snapshots compare only when taken from the same folder string.
    // Hidden files are included, and the digest is SHA-256 of the full contents.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QStringLiteral("-shm")) ||
            (path.endsWith(QStringLiteral("-wal")) && QFileInfo(path).size() == 0)) {
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files[path] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

// Tables live in main under "SCHEMA.TABLE" names, so the name is bound as a single dotted string.
bool hasTable(server::ErpServer& erp, const QString& schema, const QString& table) {
    return server::SqlExec(erp.handle())
               .scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master WHERE name = ?"),
                       {platform::db::Value::fromString(schema + u'.' + table)})
               .asInteger() > 0;
}

// A data folder as an older release left it: one SQLite file per schema, each migrated to
// `version` and marked, and a sequence file without check values.
void makePerSchemaFolder(const QString& folder, int version) {
    // Builds the folder through one in-memory connection that attaches each schema file, and
    // ATTACH creates files that do not exist yet. The ASSERTs here only return from this helper or
    // from the run lambda, so a failing statement records a failure while later statements still
    // run.
    QDir().mkpath(folder);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    const auto run = [&](const QString& sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql.toStdString();
    };
    // A stub that always yields NULL, registered so the migration scripts can run on this plain
    // connection.
    sqlite3_create_function_v2(
        db, "KORVA_USUARIO_SESSAO", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }, nullptr,
        nullptr, nullptr);
    for (const QString& schema : server::erpSchemas()) {
        // The alias is the schema name itself, so the scripts' schema-qualified names land in that
        // schema's file.
        run(QStringLiteral("ATTACH '%1/%2.db' AS %2").arg(folder, schema));
        run(QStringLiteral("PRAGMA %1.journal_mode=WAL").arg(schema));
        run(QStringLiteral("CREATE TABLE %1.ERP_VERSAO_ESQUEMA (VERSAO NUMBER NOT NULL PRIMARY "
                           "KEY, DATA_APLICACAO DATE)")
                .arg(schema));
        // Applies, for each version from 1 to `version`, only this schema's scripts for that
        // version, then records that version. With version 1, each schema gets its version-1
        // scripts and a single row.
        for (int v = 1; v <= version; ++v) {
            for (const auto& script : server::migrationScripts()) {
                if (script.schema == schema && script.version == v) {
                    run(script.sql);
                }
            }
            run(QStringLiteral("INSERT INTO %1.ERP_VERSAO_ESQUEMA VALUES (%2, 45000)")
                    .arg(schema)
                    .arg(v));
        }
        // Marks each file with server::kApplicationId. The "foreign sqlite" case below lacks this
        // mark and is refused.
        run(QStringLiteral("PRAGMA %1.application_id = %2")
                .arg(schema)
                .arg(server::kApplicationId));
    }
    // Seeds company 3, "Antiga", which the upgrade tests expect to find after the merge.
    run(
        QStringLiteral("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (3, "
                       "'Antiga')"));
    run(QStringLiteral("ATTACH '%1/ORA_SEQUENCE.db' AS SEQ").arg(folder));
    run(
        QStringLiteral("CREATE TABLE SEQ.ORA_SEQUENCE (NAME TEXT PRIMARY KEY, START_WITH REAL NOT "
                       "NULL, INCREMENT_BY REAL NOT NULL, LAST_VALUE REAL)"));
    // The last value handed out is 1234 with a step of 1, so after the merge the next value must
    // be 1235.
    run(
        QStringLiteral("INSERT INTO SEQ.ORA_SEQUENCE VALUES ('KORVA_PCP.SQ_NUMERO_CAIXA', 1000, 1, "
                       "1234)"));
    sqlite3_close(db);
}

}  // namespace

// The folder does not exist yet, so open creates it. Tables from two schemas, KORVA_PCP and KORVA,
// end up in the one file.
TEST(Migrations, ANewFolderGetsOneDatabaseFileAtTheLatestVersion) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/novo");
    auto opened = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    EXPECT_EQ(opened.value()->schemaVersion(), server::latestSchemaVersion());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/ERP.db")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/ORA_SEQUENCE.db")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/KORVA.db")));
    EXPECT_TRUE(hasTable(*opened.value(), QStringLiteral("KORVA_PCP"),
                         QStringLiteral("PRODUCAO_AUTOMATICA")));
    EXPECT_TRUE(
        hasTable(*opened.value(), QStringLiteral("KORVA"), QStringLiteral("EMPRESAS_PERMITIDAS")));
}

TEST(Migrations, AnOlderFolderIsBroughtUpToDateKeepingItsData) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/antigo");
    {
        // The inner scope destroys the version-1 server before the second open, so its files are
        // closed first. EMPRESAS_PERMITIDAS does not exist yet at version 1.
        auto old = server::ErpServer::open(optionsFor(folder, 1));
        ASSERT_TRUE(old.ok()) << old.error().toStdString();
        EXPECT_EQ(old.value()->schemaVersion(), 1);
        EXPECT_FALSE(
            hasTable(*old.value(), QStringLiteral("KORVA"), QStringLiteral("EMPRESAS_PERMITIDAS")));
        server::SqlExec(old.value()->handle())
            .execute(QStringLiteral("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) "
                                    "VALUES (3, 'Antiga')"));
    }
    auto current = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(current.ok()) << current.error().toStdString();
    EXPECT_EQ(current.value()->schemaVersion(), server::latestSchemaVersion());
    EXPECT_TRUE(
        hasTable(*current.value(), QStringLiteral("KORVA"), QStringLiteral("EMPRESAS_PERMITIDAS")));
    EXPECT_EQ(server::SqlExec(current.value()->handle())
                  .scalar(QStringLiteral("SELECT RAZAO_SOCIAL FROM KORVA_FIS.EMPRESA"))
                  .asString(),
              QStringLiteral("Antiga"));
}

// A version-1 per-schema folder is opened at the latest version. The seeded row survives, the
// table added by later migrations appears, and the sequence continues at 1234 + 1 = 1235.
TEST(Migrations, APerSchemaFolderIsBroughtIntoOneFileKeepingDataAndSequences) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/antigo");
    makePerSchemaFolder(folder, 1);
    const auto oldFiles = snapshot(folder);
    auto opened = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    EXPECT_EQ(opened.value()->schemaVersion(), server::latestSchemaVersion());
    const server::SqlExec sql(opened.value()->handle());
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT RAZAO_SOCIAL FROM KORVA_FIS.EMPRESA")).asString(),
              QStringLiteral("Antiga"));
    EXPECT_TRUE(
        hasTable(*opened.value(), QStringLiteral("KORVA"), QStringLiteral("EMPRESAS_PERMITIDAS")));
    EXPECT_EQ(
        sql.scalar(QStringLiteral("SELECT ORA_NEXTVAL('KORVA_PCP.SQ_NUMERO_CAIXA')")).asFloat(),
        1235);
    // Closes the server before the second snapshot so its files are no longer open. at() throws if
    // a schema file disappeared.
    opened.value().reset();
    // The old schema files are left as they were.
    const auto after = snapshot(folder);
    for (const QString& schema : server::erpSchemas()) {
        const QString path = folder + u'/' + schema + QStringLiteral(".db");
        EXPECT_EQ(after.at(path), oldFiles.at(path)) << schema.toStdString();
    }
}

// A process killed at any moment of the upgrade leaves a folder that opens with its data.
TEST(Migrations, AnUpgradeKilledAtAnyMomentLeavesAUsableFolder) {
    // Twelve trials kill the child after trial * 80 ms, from no wait at all up to 880 ms, so
    // different trials stop the upgrade at different points.
    for (int trial = 0; trial < 12; ++trial) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/antigo");
        makePerSchemaFolder(folder, 1);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto opened = server::ErpServer::open(optionsFor(folder));
            // _exit skips destructors, including the copied QTemporaryDir's, which would otherwise
            // delete the folder the parent still needs.
            _exit(opened.ok() ? 0 : 1);
        }
        usleep(static_cast<useconds_t>(trial * 80000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(opened.ok()) << "trial " << trial << ": " << opened.error().toStdString();
        const server::SqlExec sql(opened.value()->handle());
        // The seeded company must appear exactly once, neither lost nor copied twice by a partly
        // finished merge.
        EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA_FIS.EMPRESA WHERE "
                                            "CODIGO_EMPRESA = 3"))
                      .asInteger(),
                  1)
            << "trial " << trial;
        // Never below 1235, so the old last value 1234 is not handed out again whatever point the
        // kill reached.
        EXPECT_GE(
            sql.scalar(QStringLiteral("SELECT ORA_NEXTVAL('KORVA_PCP.SQ_NUMERO_CAIXA')")).asFloat(),
            1235)
            << "trial " << trial;
    }
}

// Each case builds a folder, snapshots it, and expects open to fail with a message containing the
// case's text while leaving every file as it was. The cases are an unrelated file, an ERP.db that
// is not SQLite, a SQLite file without the application mark, an older folder missing one schema
// file, and a folder recording version 99 for KORVA_PEC.
TEST(Migrations, ForeignOrNewerFoldersAreRefusedUntouched) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make;
        const char* expected;
    };
    // The ASSERT only returns from this lambda, so a failed open still lets the case run and fail
    // later.
    const auto writeFile = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    const auto migrated = [](const QString& folder) {
        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    };
    const Case cases[] = {
        {"other files", [&](const QString& f) { writeFile(f + QStringLiteral("/notas.txt"), "x"); },
         "não é uma pasta de dados do servidor ERP embutido"},
        {"not sqlite",
         [&](const QString& f) { writeFile(f + QStringLiteral("/ERP.db"), QByteArray(4096, 'z')); },
         "\"ERP.db\" da pasta de dados"},
        {"foreign sqlite",
         [&](const QString& f) {
             sqlite3* db = nullptr;
             sqlite3_open((f + QStringLiteral("/ERP.db")).toUtf8().constData(), &db);
             sqlite3_exec(db, "CREATE TABLE T (A)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "não pertence ao servidor ERP embutido"},
        {"missing schema file of an older folder",
         [&](const QString& f) {
             makePerSchemaFolder(f, 1);
             QFile::remove(f + QStringLiteral("/KORVA_MAT.db"));
         },
         "Falta o arquivo \"KORVA_MAT.db\""},
        {"newer",
         [&](const QString& f) {
             migrated(f);
             auto opened = server::ErpServer::open(optionsFor(f));
             // In the merged layout ERP_VERSAO_ESQUEMA has an ESQUEMA column, one table for all
             // schemas, unlike the per-schema tables of the older layout. Both servers opened in
             // this case are destroyed when the lambda returns, before the snapshot is taken.
             server::SqlExec(opened.value()->handle())
                 .execute(QStringLiteral("INSERT INTO ERP_VERSAO_ESQUEMA (ESQUEMA, VERSAO) VALUES "
                                         "('KORVA_PEC', 99)"));
         },
         "versão mais nova"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/pasta");
        // Every case starts from an existing, empty folder; makePerSchemaFolder's own mkpath then
        // has nothing to do.
        QDir().mkpath(folder);
        c.make(folder);
        const auto before = snapshot(folder);
        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_TRUE(opened.error().contains(QString::fromUtf8(c.expected)))
            << c.name << ": " << opened.error().toStdString();
        // Equality also rules out added files, except a -shm file or an empty -wal file, which
        // snapshot leaves out.
        EXPECT_TRUE(snapshot(folder) == before) << c.name;
    }
}
