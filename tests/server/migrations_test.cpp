#include "server/Migrations.h"
#include "platform/db/DbError.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace {

server::ErpServerOptions optionsFor(const QString& folder, int targetVersion = -1) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    options.targetVersion = targetVersion;
    return options;
}

// Every file under a folder with a digest of its content.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files[path] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

bool hasTable(server::ErpServer& erp, const QString& schema, const QString& table) {
    return server::SqlExec(erp.handle())
               .scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name = ?")
                           .arg(schema),
                       {platform::db::Value::fromString(table)})
               .asInteger() > 0;
}

}  // namespace

TEST(Migrations, ANewFolderGetsSixSchemaFilesAtTheLatestVersion) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/novo");
    auto opened = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    EXPECT_EQ(opened.value()->schemaVersion(), server::latestSchemaVersion());
    for (const QString& schema : server::erpSchemas()) {
        EXPECT_TRUE(QFile::exists(folder + u'/' + schema + QStringLiteral(".db")))
            << schema.toStdString();
    }
    EXPECT_TRUE(hasTable(*opened.value(), QStringLiteral("KORVA_PCP"),
                         QStringLiteral("PRODUCAO_AUTOMATICA")));
    EXPECT_TRUE(
        hasTable(*opened.value(), QStringLiteral("KORVA"), QStringLiteral("EMPRESAS_PERMITIDAS")));
}

TEST(Migrations, AnOlderFolderIsBroughtUpToDateKeepingItsData) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/antigo");
    {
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

TEST(Migrations, ForeignOrNewerFoldersAreRefusedUntouched) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make;
        const char* expected;
    };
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
         [&](const QString& f) {
             migrated(f);
             writeFile(f + QStringLiteral("/KORVA_VEN.db"), QByteArray(4096, 'z'));
         },
         "não pertence a ele"},
        {"foreign sqlite",
         [&](const QString& f) {
             migrated(f);
             QFile::remove(f + QStringLiteral("/KORVA.db"));
             sqlite3* db = nullptr;
             sqlite3_open((f + QStringLiteral("/KORVA.db")).toUtf8().constData(), &db);
             sqlite3_exec(db, "CREATE TABLE T (A)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         "não pertence a ele"},
        {"missing schema file",
         [&](const QString& f) {
             migrated(f);
             QFile::remove(f + QStringLiteral("/KORVA_MAT.db"));
         },
         "falta o arquivo KORVA_MAT.db"},
        {"newer",
         [&](const QString& f) {
             migrated(f);
             auto opened = server::ErpServer::open(optionsFor(f));
             server::SqlExec(opened.value()->handle())
                 .execute(QStringLiteral(
                     "INSERT INTO KORVA_PEC.ERP_VERSAO_ESQUEMA (VERSAO) VALUES (99)"));
         },
         "versão mais nova"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/pasta");
        QDir().mkpath(folder);
        c.make(folder);
        const auto before = snapshot(folder);
        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_TRUE(opened.error().contains(QString::fromUtf8(c.expected)))
            << c.name << ": " << opened.error().toStdString();
        EXPECT_EQ(snapshot(folder), before) << c.name;
    }
}
