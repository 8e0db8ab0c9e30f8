#include "server/Migrations.h"

#include "platform/db/DbError.h"
#include "server/SqlExec.h"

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

struct ReadOnlyDb {
    sqlite3* db = nullptr;
    ~ReadOnlyDb() { sqlite3_close(db); }
};

// The application id in the header of a SQLite file, or nullopt for a file that is not one.
std::optional<quint32> headerApplicationId(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        return std::nullopt;
    }
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<uchar>(header[i])); };
    return (byte(68) << 24) | (byte(69) << 16) | (byte(70) << 8) | byte(71);
}

// The applied version of one schema file opened on its own, or an error text. The file is
// read without leaving anything behind: a database without a write-ahead log is opened as
// immutable, since a plain read-only open would create the log files beside it.
platform::Result<int> fileVersion(const QString& path, const QString& folder) {
    const QString notOurs =
        QStringLiteral(
            "A pasta \"%1\" não é uma pasta de dados do servidor ERP embutido: o "
            "arquivo \"%2\" não pertence a ele.")
            .arg(folder, QFileInfo(path).fileName());
    const std::optional<quint32> applicationId = headerApplicationId(path);
    if (!applicationId || *applicationId != static_cast<quint32>(kApplicationId)) {
        return platform::Result<int>::failure(notOurs);
    }
    const bool hasLog = QFileInfo::exists(path + QStringLiteral("-wal"));
    QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    uri.setQuery(hasLog ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
    ReadOnlyDb file;
    if (sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &file.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        return platform::Result<int>::failure(notOurs);
    }
    try {
        const SqlExec sql(file.db);
        if (sql.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ?"),
                       {Value::fromString(kVersionTable)})
                .asInteger() == 0) {
            return 0;
        }
        const Value v = sql.scalar(QStringLiteral("SELECT max(VERSAO) FROM %1").arg(kVersionTable));
        return v.isNull() ? 0 : static_cast<int>(v.asInteger());
    } catch (const DbError&) {
        return platform::Result<int>::failure(notOurs);
    }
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

platform::Result<FolderInfo> inspectDataFolder(const QString& folder) {
    using R = platform::Result<FolderInfo>;
    FolderInfo info;
    const QFileInfo where(folder);
    if (!where.exists()) {
        return info;
    }
    if (!where.isDir()) {
        return R::failure(QStringLiteral("\"%1\" não é uma pasta.").arg(folder));
    }
    const QDir dir(folder);
    if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        return info;
    }
    if (!dir.exists(QStringLiteral("KORVA.db"))) {
        return R::failure(
            QStringLiteral("A pasta \"%1\" não é uma pasta de dados do servidor ERP embutido "
                           "(não contém o arquivo KORVA.db) e não está vazia.")
                .arg(folder));
    }
    info.isNew = false;
    for (const QString& schema : erpSchemas()) {
        const QString file = schema + QStringLiteral(".db");
        if (!dir.exists(file)) {
            return R::failure(
                QStringLiteral("A pasta de dados \"%1\" está incompleta: falta o arquivo %2.")
                    .arg(folder, file));
        }
        const platform::Result<int> v = fileVersion(dir.filePath(file), folder);
        if (!v.ok()) {
            return R::failure(v.error());
        }
        if (v.value() > latestSchemaVersion()) {
            return R::failure(
                QStringLiteral("A pasta de dados \"%1\" foi gravada por uma versão mais nova do "
                               "servidor ERP (esquema %2 na versão %3; esta versão conhece até a "
                               "%4). Atualize o programa antes de abri-la.")
                    .arg(folder, schema)
                    .arg(v.value())
                    .arg(latestSchemaVersion()));
        }
        info.versions[schema] = v.value();
    }
    return info;
}

void applyMigrations(sqlite3* db, int targetVersion) {
    const int target = targetVersion < 0 ? latestSchemaVersion() : targetVersion;
    const SqlExec sql(db);
    for (const QString& schema : erpSchemas()) {
        // The write lock taken at BEGIN IMMEDIATE makes the version read below hold until the
        // commit, so two servers opening the same folder never run a script twice.
        inTransaction(sql, true, [&] {
            sql.script(QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2 (VERSAO NUMBER NOT NULL "
                                      "PRIMARY KEY, DATA_APLICACAO DATE)")
                           .arg(schema, kVersionTable));
            const Value applied = sql.scalar(
                QStringLiteral("SELECT max(VERSAO) FROM %1.%2").arg(schema, kVersionTable));
            const int current = applied.isNull() ? 0 : static_cast<int>(applied.asInteger());
            if (current > latestSchemaVersion()) {
                throw DbError(QStringLiteral("O esquema %1 foi gravado por uma versão mais nova do "
                                             "servidor ERP (versão %2).")
                                  .arg(schema)
                                  .arg(current));
            }
            // Every version up to the target is recorded, also one that brings nothing for
            // this file, so that all files of an up-to-date folder carry the same version.
            for (int version = current + 1; version <= target; ++version) {
                for (const MigrationScript& s : migrationScripts()) {
                    if (s.schema == schema && s.version == version) {
                        sql.script(s.sql);
                    }
                }
                sql.execute(QStringLiteral("INSERT INTO %1.%2 (VERSAO, DATA_APLICACAO) VALUES (?, "
                                           "julianday('now', 'localtime') - 2415018.5)")
                                .arg(schema, kVersionTable),
                            {Value::fromInteger(version)});
            }
            sql.script(
                QStringLiteral("PRAGMA %1.application_id = %2").arg(schema).arg(kApplicationId));
        });
    }
}

}  // namespace server
