#include "server/Migrations.h"

#include "platform/db/DbError.h"
#include "server/SqlExec.h"
#include "server/engine/StorageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <optional>

// The migration scripts travel inside the library as Qt resources.
static void initMigrationResources() {
    Q_INIT_RESOURCE(migrations);
}

namespace server {

using platform::db::DbError;
using platform::db::Value;

namespace {

const QString kVersionTable = QStringLiteral("ERP_VERSAO_ESQUEMA");

std::vector<MigrationScript> loadScripts() {
    initMigrationResources();
    static const QRegularExpression name(QStringLiteral("^(\\d{4})_([A-Z_]+)\\.sql$"));
    std::vector<MigrationScript> scripts;
    const QDir dir(QStringLiteral(":/server/migrations"));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch() || !erpSchemas().contains(m.captured(2))) {
            continue;
        }
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        scripts.push_back({m.captured(1).toInt(), m.captured(2), QString::fromUtf8(f.readAll())});
    }
    std::sort(scripts.begin(), scripts.end(), [](const auto& a, const auto& b) {
        if (a.version != b.version) {
            return a.version < b.version;
        }
        return erpSchemas().indexOf(a.schema) < erpSchemas().indexOf(b.schema);
    });
    return scripts;
}

// The applied version of one per-schema file of an older release, read without writing.
platform::Result<int> legacyFileVersion(const QString& path) {
    using server::engine::FileState;
    const auto verdict = server::engine::judgeFileHeader(path, kApplicationId);
    switch (verdict.state) {
        case FileState::Missing:
            return platform::Result<int>::failure(server::engine::missingFileText(path));
        case FileState::Damaged:
            return platform::Result<int>::failure(
                server::engine::damagedFileText(path, verdict.detail));
        case FileState::Ours:
            break;
        default:
            return platform::Result<int>::failure(server::engine::foreignFileText(path));
    }
    // Read without leaving anything behind: a file without a write-ahead log is read as
    // immutable, since a plain read-only open would create the log files beside it.
    const bool hasLog = QFileInfo::exists(path + QStringLiteral("-wal"));
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setQuery(hasLog ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
    struct Closer {
        sqlite3* db = nullptr;
        ~Closer() { sqlite3_close_v2(db); }
    } closer;
    if (sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &closer.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        return platform::Result<int>::failure(
            server::engine::damagedFileText(path, QString::fromUtf8(sqlite3_errmsg(closer.db))));
    }
    sqlite3_busy_timeout(closer.db, server::engine::kBusyTimeoutMs);
    try {
        const SqlExec sql(closer.db);
        if (sql.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"),
                       {Value::fromString(kVersionTable)})
                .asInteger() == 0) {
            return 0;
        }
        const Value v = sql.scalar(QStringLiteral("SELECT max(VERSAO) FROM %1").arg(kVersionTable));
        return v.isNull() ? 0 : static_cast<int>(v.asInteger());
    } catch (const DbError& e) {
        return platform::Result<int>::failure(server::engine::damagedFileText(path, e.text()));
    }
}

QString newerText(const QString& folder, const QString& schema, int version) {
    return QStringLiteral(
               "A pasta de dados \"%1\" foi gravada por uma versão mais nova do "
               "servidor ERP (esquema %2 na versão %3; esta versão conhece até a "
               "%4). Atualize o programa antes de abri-la.")
        .arg(folder, schema)
        .arg(version)
        .arg(latestSchemaVersion());
}

}  // namespace

const QStringList& erpSchemas() {
    static const QStringList schemas = {QStringLiteral("KORVA"),     QStringLiteral("KORVA_PCP"),
                                        QStringLiteral("KORVA_VEN"), QStringLiteral("KORVA_MAT"),
                                        QStringLiteral("KORVA_PEC"), QStringLiteral("KORVA_FIS")};
    return schemas;
}

const std::vector<MigrationScript>& migrationScripts() {
    static const std::vector<MigrationScript> scripts = loadScripts();
    return scripts;
}

int latestSchemaVersion() {
    int latest = 0;
    for (const MigrationScript& s : migrationScripts()) {
        latest = std::max(latest, s.version);
    }
    return latest;
}

int FolderInfo::version() const {
    if (versions.empty()) {
        return 0;
    }
    int lowest = INT_MAX;
    for (const auto& [schema, v] : versions) {
        lowest = std::min(lowest, v);
    }
    return lowest;
}

platform::Result<FolderInfo> inspectDataFolder(const QString& folder, bool create) {
    using R = platform::Result<FolderInfo>;
    FolderInfo info;
    const QFileInfo where(folder);
    if (!where.exists()) {
        if (!create) {
            return R::failure(
                QStringLiteral("A pasta de dados \"%1\" não existe. Confira o caminho; para criar "
                               "uma pasta nova, peça-o expressamente (por exemplo --init-demo).")
                    .arg(QDir::toNativeSeparators(folder)));
        }
        return info;
    }
    if (!where.isDir()) {
        return R::failure(QStringLiteral("\"%1\" não é uma pasta.").arg(folder));
    }
    const QDir dir(folder);
    const QString database = QString::fromLatin1(server::engine::kDatabaseFileName);
    // Emptiness is looked at before the database file: another process creating this folder
    // at this moment adds the database file first, so a folder found not empty either holds
    // that file by the time it is looked for, or holds something else entirely.
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (!create) {
            return R::failure(
                QStringLiteral("A pasta \"%1\" está vazia: não é uma pasta de dados do servidor "
                               "ERP embutido.")
                    .arg(QDir::toNativeSeparators(folder)));
        }
        return info;
    }
    if (dir.exists(database)) {
        // The engine judges the file itself when it opens it.
        info.isNew = false;
        return info;
    }
    if (!dir.exists(QStringLiteral("KORVA.db"))) {
        return R::failure(
            QStringLiteral("A pasta \"%1\" não é uma pasta de dados do servidor ERP embutido "
                           "(não contém o arquivo %2) e não está vazia.")
                .arg(folder, database));
    }
    // A folder of an older release: one file per schema, brought into one file on open.
    info.isNew = false;
    info.perSchemaFiles = true;
    for (const QString& schema : erpSchemas()) {
        const platform::Result<int> v =
            legacyFileVersion(dir.filePath(schema + QStringLiteral(".db")));
        if (!v.ok()) {
            return R::failure(v.error());
        }
        if (v.value() > latestSchemaVersion()) {
            return R::failure(newerText(folder, schema, v.value()));
        }
        info.versions[schema] = v.value();
    }
    return info;
}

std::map<QString, int> schemaVersions(sqlite3* db) {
    std::map<QString, int> versions;
    for (const QString& schema : erpSchemas()) {
        versions[schema] = 0;
    }
    const SqlExec sql(db);
    if (sql.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_schema WHERE name = ?"),
                   {Value::fromString(kVersionTable)})
            .asInteger() == 0) {
        return versions;
    }
    for (const Row& row : sql.query(QStringLiteral("SELECT ESQUEMA, max(VERSAO) FROM main.%1 "
                                                   "GROUP BY ESQUEMA")
                                        .arg(kVersionTable))) {
        versions[row[0].asString()] = static_cast<int>(row[1].asInteger());
    }
    return versions;
}

void migrateSchema(sqlite3* db, const QString& schema, int from, int to) {
    const SqlExec sql(db);
    // Every version up to the target is recorded, also one that brings nothing for this
    // schema, so that all schemas of an up-to-date folder carry the same version.
    for (int version = from + 1; version <= to; ++version) {
        for (const MigrationScript& s : migrationScripts()) {
            if (s.schema == schema && s.version == version) {
                sql.script(s.sql);
            }
        }
        sql.execute(QStringLiteral("INSERT INTO main.%1 (ESQUEMA, VERSAO, DATA_APLICACAO) VALUES "
                                   "(?, ?, julianday('now', 'localtime') - 2415018.5)")
                        .arg(kVersionTable),
                    {Value::fromString(schema), Value::fromInteger(version)});
    }
}

void applyMigrations(sqlite3* db, const QString& folder, int targetVersion) {
    const int target = targetVersion < 0 ? latestSchemaVersion() : targetVersion;
    const auto needsWork = [&](const std::map<QString, int>& versions) {
        bool behind = false;
        for (const auto& [schema, version] : versions) {
            if (version > latestSchemaVersion()) {
                throw DbError(newerText(folder, schema, version));
            }
            behind = behind || version < target;
        }
        return behind;
    };
    // Reading first: an up-to-date folder is opened without a write, and so also read-only.
    if (!needsWork(schemaVersions(db))) {
        return;
    }
    const QDir dir(folder);
    for (const QString& path :
         {dir.absolutePath(), dir.filePath(QString::fromLatin1(server::engine::kDatabaseFileName)),
          dir.filePath(QString::fromLatin1(server::engine::kDatabaseFileName)) +
              QStringLiteral("-wal"),
          dir.filePath(QString::fromLatin1(server::engine::kSequenceFileName))}) {
        if (QFileInfo::exists(path) && !server::engine::isWritable(path)) {
            throw DbError(
                QStringLiteral("a pasta precisa ser atualizada, mas \"%1\" não pode ser gravado")
                    .arg(QDir::toNativeSeparators(path)));
        }
    }
    const SqlExec sql(db);
    // The write lock taken at BEGIN IMMEDIATE makes the versions read again below hold until
    // the commit, so two servers opening the same folder never run a script twice; one
    // transaction for every schema, so a crash leaves the folder as it was.
    inTransaction(sql, true, [&] {
        sql.script(QStringLiteral("CREATE TABLE IF NOT EXISTS main.%1 (ESQUEMA TEXT NOT NULL, "
                                  "VERSAO NUMBER NOT NULL, DATA_APLICACAO DATE, "
                                  "PRIMARY KEY (ESQUEMA, VERSAO))")
                       .arg(kVersionTable));
        const std::map<QString, int> versions = schemaVersions(db);
        if (!needsWork(versions)) {
            return;
        }
        for (int version = 1; version <= target; ++version) {
            for (const QString& schema : erpSchemas()) {
                if (versions.at(schema) < version) {
                    migrateSchema(db, schema, version - 1, version);
                }
            }
        }
    });
}

}  // namespace server
