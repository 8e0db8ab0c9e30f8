#include "server/engine/Engine.h"

#include "platform/db/DbError.h"
#include "server/dialect/Errors.h"
#include "server/engine/EmbeddedSession.h"
#include "server/engine/EngineImpl.h"
#include "server/engine/StorageFiles.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace server::engine {

using platform::db::DbError;
using platform::db::Value;
namespace dialect = server::dialect;

struct EngineConnection::Impl : EngineState {};

namespace {

using OpenResult = platform::Result<std::unique_ptr<EngineConnection>>;

QString lastError(sqlite3* db, int rc) {
    return dialect::oracleErrorText(rc, QString::fromUtf8(sqlite3_errmsg(db)));
}

// Runs SQL of the engine's own; throws DbError with Oracle's text on failure.
void exec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(dialect::oracleErrorText(rc, message), sql);
    }
}

// The first column of the first row of a PRAGMA, as text.
QString pragmaText(sqlite3* db, const QString& sql) {
    sqlite3_stmt* stmt = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    return out;
}

const char* const kTempObjects =
    // Oracle's one-row table. Nobody may change it: a second row would double every
    // SELECT ... FROM DUAL, a missing row would empty it.
    "CREATE TEMP TABLE DUAL (DUMMY VARCHAR2(1));"
    "INSERT INTO temp.DUAL (DUMMY) VALUES ('X');"
    "CREATE TEMP TRIGGER ORA_DUAL_NO_INSERT BEFORE INSERT ON DUAL "
    "BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;"
    "CREATE TEMP TRIGGER ORA_DUAL_NO_UPDATE BEFORE UPDATE ON DUAL "
    "BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;"
    "CREATE TEMP TRIGGER ORA_DUAL_NO_DELETE BEFORE DELETE ON DUAL "
    "BEGIN SELECT RAISE(ABORT, 'ORA-01031: insufficient privileges'); END;"
    // The names that are not tables; clients recognise a prepared connection by this table.
    "CREATE TEMP TABLE ORA_CATALOG (NAME TEXT PRIMARY KEY, KIND TEXT NOT NULL);";

}  // namespace

EngineState::~EngineState() {
    if (db) {
        // Statements a client still holds keep the handle alive until they are finalized.
        sqlite3_close_v2(db);
    }
}

const dialect::Nls& EngineState::nls() {
    if (nls_.decimal != session.decimalSeparator) {
        nls_.decimal = session.decimalSeparator;
    }
    if (nls_.group != session.groupSeparator) {
        nls_.group = session.groupSeparator;
    }
    if (nls_.dateFormat != session.dateFormat) {
        nls_.dateFormat = session.dateFormat;
    }
    if (!nlsClockSet_) {
        nlsClockSet_ = true;
        if (options.clock) {
            nls_.clock = options.clock;
        }
    }
    return nls_;
}

QDateTime EngineState::now() const {
    return options.clock ? options.clock() : QDateTime::currentDateTime();
}

void EngineState::catalog(const QString& fullName, const char* kind) {
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO temp.ORA_CATALOG (NAME, KIND) VALUES (?, ?)",
                           -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray name = fullName.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, kind, -1, SQLITE_STATIC);
        rc = sqlite3_step(stmt);
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        throw DbError(lastError(db, rc));
    }
}

namespace {

QStringList recordedSequences(sqlite3* db) {
    QStringList names;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT NOME FROM main.ERP_SEQUENCIA", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    sqlite3_finalize(stmt);
    return names;
}

bool hasTable(sqlite3* db, const char* name) {
    sqlite3_stmt* stmt = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM main.sqlite_schema WHERE name = ?", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(stmt) == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    return found;
}

// Prepares a new database file: WAL journal, marker and internal tables in one transaction.
// A second process creating the same folder at once waits for the first and finds it done.
void createDatabaseFile(sqlite3* db) {
    if (switchToWal(db) != SQLITE_OK) {
        throw DbError(lastError(db, sqlite3_errcode(db)));
    }
    exec(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        exec(db, QString::fromLatin1(kInternalTablesSql));
        exec(db, QStringLiteral("PRAGMA main.application_id = %1").arg(kDatabaseApplicationId));
        exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

OpenResult EngineConnection::open(const OpenOptions& options) {
    // Clients in this process attach to the handles the engine lends through its backend.
    registerEmbeddedHandles();
    if (options.dataFolder.isEmpty()) {
        return OpenResult::failure(QStringLiteral("The embedded server needs a data folder."));
    }
    const QDir folder(options.dataFolder);
    if (!folder.exists()) {
        if (!options.create || !QDir().mkpath(options.dataFolder)) {
            return OpenResult::failure(
                QStringLiteral("ORA-01157: cannot identify/lock data file (folder %1)")
                    .arg(options.dataFolder));
        }
    }
    const QString path = folder.filePath(QString::fromLatin1(kDatabaseFileName));
    const FileVerdict verdict = judgeFileHeader(path, kDatabaseApplicationId);
    switch (verdict.state) {
        case FileState::Missing:
            if (!options.create) {
                return OpenResult::failure(missingFileText(path));
            }
            break;
        case FileState::Foreign:
            return OpenResult::failure(foreignFileText(path));
        case FileState::Damaged:
            return OpenResult::failure(damagedFileText(path, verdict.detail));
        case FileState::Blank:
        case FileState::Unmarked:
        case FileState::Ours:
            break;
    }

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->session.user = options.user.toUpper();

    auto file = openStorageFile(path, options.create);
    if (!file.ok()) {
        return OpenResult::failure(file.error());
    }
    impl->db = file.value().db;
    impl->readOnly = file.value().readOnly;
    sqlite3* db = impl->db;
    sqlite3_busy_timeout(db, options.busyTimeoutMs);
    // Double quotes are identifiers only, as in Oracle; "X" never silently becomes the text X.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);

    try {
        // The header on disk lags behind while the write-ahead log holds page 1; SQLite's own
        // view of the marker is the one that counts. The marker and the tables are read in one
        // snapshot, since another process creating the file commits them together.
        exec(db, QStringLiteral("BEGIN"));
        const bool marked = verdict.state == FileState::Ours ||
                            pragmaText(db, QStringLiteral("PRAGMA main.application_id")) ==
                                QString::number(kDatabaseApplicationId);
        const bool ownTables = !marked && hasTable(db, "ERP_SEQUENCIA");
        const bool empty = !marked && !ownTables &&
                           pragmaText(db, QStringLiteral("SELECT count(*) FROM sqlite_schema")) ==
                               QLatin1String("0");
        exec(db, QStringLiteral("COMMIT"));
        if (!marked) {
            // Unmarked: being created by another process right now, or not ours at all.
            if (!empty && !ownTables) {
                return OpenResult::failure(foreignFileText(path));
            }
            if (impl->readOnly) {
                return OpenResult::failure(
                    QStringLiteral("O arquivo \"%1\" precisa ser preparado, mas não pode ser "
                                   "gravado.")
                        .arg(QDir::toNativeSeparators(path)));
            }
            if (!options.create && empty) {
                // Another process may be creating the file right now: once its write lock is
                // released the file is either ready or still missing its content.
                exec(db, QStringLiteral("BEGIN IMMEDIATE"));
                const bool ready = pragmaText(db, QStringLiteral("PRAGMA main.application_id")) ==
                                   QString::number(kDatabaseApplicationId);
                exec(db, QStringLiteral("ROLLBACK"));
                if (!ready) {
                    return OpenResult::failure(missingFileText(path));
                }
            } else {
                createDatabaseFile(db);
            }
        }
        // A registered box must survive a power cut. Connection settings, nothing written.
        exec(db, QStringLiteral("PRAGMA synchronous=FULL"));
        exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
        // Oracle's LIKE tells upper from lower case.
        exec(db, QStringLiteral("PRAGMA case_sensitive_like=ON"));
        exec(db, QString::fromLatin1(kTempObjects));

        auto sequences =
            SequenceStore::open(folder.filePath(QString::fromLatin1(kSequenceFileName)),
                                recordedSequences(db), !impl->readOnly);
        if (!sequences.ok()) {
            return OpenResult::failure(sequences.error());
        }
        impl->sequences = std::move(sequences).value();
        for (const auto& name : impl->sequences->names()) {
            impl->catalog(name, "SEQUENCE");
        }

        registerScalarFunctions(*impl);
        registerNumericFunctions(*impl);
        registerSessionFunctions(*impl);
        registerStorageFunctions(*impl);
        registerColumnCheckFunctions(*impl);
        createDictionaryViews(db);
    } catch (const DbError& e) {
        return OpenResult::failure(e.text());
    }

    std::unique_ptr<EngineConnection> connection(new EngineConnection(std::move(impl)));
    connection->impl_->owner = connection.get();
    return OpenResult(std::move(connection));
}

EngineConnection::EngineConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

EngineConnection::~EngineConnection() = default;

sqlite3* EngineConnection::handle() const {
    return impl_->db;
}

bool EngineConnection::readOnly() const {
    return impl_->readOnly;
}

Session& EngineConnection::session() {
    return impl_->session;
}

const OpenOptions& EngineConnection::options() const {
    return impl_->options;
}

QDateTime EngineConnection::now() const {
    return impl_->now();
}

namespace {

std::shared_ptr<Unit> makeUnit(const QString& fullName, bool procedure, int minArgs, int maxArgs,
                               UnitBody body) {
    auto unit = std::make_shared<Unit>();
    unit->name = fullName.trimmed().toUpper();
    unit->procedure = procedure;
    unit->minArgs = minArgs;
    unit->maxArgs = maxArgs;
    unit->body = std::move(body);
    return unit;
}

}  // namespace

void EngineConnection::addFunction(const QString& fullName, int minArgs, int maxArgs,
                                   UnitBody body) {
    auto unit = makeUnit(fullName, false, minArgs, maxArgs, std::move(body));
    sqlite3_mutex_enter(sqlite3_db_mutex(impl_->db));
    impl_->units[unit->name.toUtf8().toStdString()] = unit;
    sqlite3_mutex_leave(sqlite3_db_mutex(impl_->db));
    impl_->catalog(unit->name, "FUNCTION");
}

void EngineConnection::addProcedure(const QString& fullName, int minArgs, int maxArgs,
                                    UnitBody body, Access access) {
    auto unit = makeUnit(fullName, true, minArgs, maxArgs, std::move(body));
    unit->writes = access == Access::Writes;
    sqlite3_mutex_enter(sqlite3_db_mutex(impl_->db));
    impl_->units[unit->name.toUtf8().toStdString()] = unit;
    sqlite3_mutex_leave(sqlite3_db_mutex(impl_->db));
    impl_->catalog(unit->name, "PROCEDURE");
}

void EngineConnection::addSequence(const QString& fullName, double startWith, double incrementBy) {
    const QString name = fullName.trimmed().toUpper();
    defineSequence(*impl_, name, startWith, incrementBy);
    impl_->catalog(name, "SEQUENCE");
}

void EngineConnection::addPackageVariable(const QString& fullName, const Value& initial) {
    const QString name = fullName.trimmed().toUpper();
    sqlite3_mutex_enter(sqlite3_db_mutex(impl_->db));
    impl_->session.packageVariables[name] = initial;
    sqlite3_mutex_leave(sqlite3_db_mutex(impl_->db));
    impl_->catalog(name, "VARIABLE");
}

}  // namespace server::engine
