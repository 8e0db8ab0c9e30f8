/*
 * Opens the engine's SQLite connection as an empty in-memory main database and attaches one file
 * per schema from the data folder. Each schema file is put in WAL mode with full sync. The
 * connection then gets the temp objects, the sequence store and the SQL functions. The resulting
 * EngineConnection owns an EngineState shared with the function registrars. The add* methods put
 * units, sequences and package variables into that state and record each name in temp.ORA_CATALOG.
 * Open failures come back as a Result, while registration failures throw DbError.
 */
#include "platform/db/engine/Engine.h"

#include "platform/db/DbError.h"
#include "platform/db/dialect/Errors.h"
#include "platform/db/engine/EngineImpl.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace platform::db::engine {

// Impl adds nothing, so the connection's private state is exactly the EngineState that the
// register*Functions calls receive.
struct EngineConnection::Impl : EngineState {};

namespace {

using OpenResult = platform::Result<std::unique_ptr<EngineConnection>>;

// Turns a SQLite result code and the connection's latest message into Oracle-style text. It serves
// open()'s failure results and catalog()'s exceptions.
QString lastError(sqlite3* db, int rc) {
    return dialect::oracleErrorText(rc, QString::fromUtf8(sqlite3_errmsg(db)));
}

// Runs SQL of the engine's own; throws DbError with Oracle's text on failure.
void exec(sqlite3* db, const QString& sql) {
    // sqlite3_exec allocates `error` itself, so it is freed before throwing; when SQLite gave no
    // message, the connection's last message is used instead.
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

// Run as one script by exec(), once per connection, because temp objects belong to a single
// connection. The one DUAL row is inserted before the triggers exist, since they would block that
// insert too.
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

// Copies the session's separators and date format into the cached Nls on every call, so a change
// to the session is seen on the next call. The clock is copied only once, from the options. The
// returned reference points at the cache and stays valid as long as this state.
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
        // Without an injected clock, nls_.clock keeps whatever default Nls gives it.
        if (options.clock) {
            nls_.clock = options.clock;
        }
    }
    return nls_;
}

QDateTime EngineState::now() const {
    // Tests can fix the time through options.clock; otherwise the local system time is used.
    return options.clock ? options.clock() : QDateTime::currentDateTime();
}

// Upserts the name with its kind, so registering a name again replaces its kind: a name added as
// FUNCTION and then as PROCEDURE ends up as PROCEDURE. `kind` is bound without a copy and must
// outlive the step; string literals are passed.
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
    // rc holds either the failing prepare code or the step's result; only DONE means the row was
    // written.
    if (rc != SQLITE_DONE) {
        throw DbError(lastError(db, rc));
    }
}

OpenResult EngineConnection::open(const OpenOptions& options) {
    if (options.dataFolder.isEmpty()) {
        return OpenResult::failure(QStringLiteral("The embedded server needs a data folder."));
    }
    // Schema names become SQL identifiers of ATTACH; only plain names are taken.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]*$"));
    // All names are checked before any file is touched. For example "erp" or "A_1$" passes, while
    // "1X" or "A-B" fails.
    for (const auto& schema : options.schemas) {
        if (!plainName.match(schema).hasMatch()) {
            return OpenResult::failure(QStringLiteral("Invalid schema name: %1").arg(schema));
        }
    }
    const QDir folder(options.dataFolder);
    if (!folder.exists()) {
        // A missing folder is created only when the options ask for creation.
        if (!options.create || !QDir().mkpath(options.dataFolder)) {
            return OpenResult::failure(
                QStringLiteral("ORA-01157: cannot identify/lock data file (folder %1)")
                    .arg(options.dataFolder));
        }
    }

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->session.user = options.user.toUpper();

    // The main database holds nothing: the schemas are attached files and the session's own
    // tables live in temp.
    int rc = sqlite3_open_v2(":memory:", &impl->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        return OpenResult::failure(lastError(impl->db, rc));
    }
    sqlite3* db = impl->db;
    // Double quotes are identifiers only, as in Oracle; "X" never silently becomes the text X.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    // A file locked by another connection is retried for up to 10 seconds before the call fails
    // with a busy error.
    sqlite3_busy_timeout(db, 10000);

    try {
        for (const auto& schemaName : options.schemas) {
            // "erp" becomes ERP.db, attached under the identifier "ERP".
            const QString schema = schemaName.toUpper();
            const QString path = folder.filePath(schema + QStringLiteral(".db"));
            // Without `create`, a missing file is an error; ATTACH would otherwise create an empty
            // one.
            if (!options.create && !QFileInfo::exists(path)) {
                return OpenResult::failure(
                    QStringLiteral("ORA-01157: cannot identify/lock data file %1").arg(path));
            }
            sqlite3_stmt* attach = nullptr;
            // The path is a bound parameter, so any character in it is fine. The schema name is
            // pasted inside double quotes, which is why only plain names were let through above.
            const QString sql = QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(schema);
            rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &attach, nullptr);
            if (rc == SQLITE_OK) {
                const QByteArray file = path.toUtf8();
                sqlite3_bind_text(attach, 1, file.constData(), static_cast<int>(file.size()),
                                  SQLITE_TRANSIENT);
                rc = sqlite3_step(attach);
            }
            sqlite3_finalize(attach);
            if (rc != SQLITE_DONE) {
                return OpenResult::failure(lastError(db, rc) + QStringLiteral(": ") + path);
            }
            // A registered box must survive a power cut.
            const QString mode =
                pragmaText(db, QStringLiteral("PRAGMA \"%1\".journal_mode=WAL").arg(schema));
            // journal_mode answers with the mode actually in effect, so any reply other than "wal"
            // means the switch did not happen.
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                return OpenResult::failure(
                    QStringLiteral("Cannot switch %1 to the WAL journal.").arg(path));
            }
            exec(db, QStringLiteral("PRAGMA \"%1\".synchronous=FULL").arg(schema));
        }
        // This and case_sensitive_like are per connection, so they are set on every open.
        exec(db, QStringLiteral("PRAGMA foreign_keys=ON"));
        // Oracle's LIKE tells upper from lower case.
        exec(db, QStringLiteral("PRAGMA case_sensitive_like=ON"));
        exec(db, QString::fromLatin1(kTempObjects));

        // Sequences live in their own file and connection. Every stored name is entered in the
        // catalog so the session can see sequences defined before this open.
        auto sequences = SequenceStore::open(folder.filePath(QStringLiteral("ORA_SEQUENCE.db")));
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
    } catch (const DbError& e) {
        return OpenResult::failure(e.text());
    }

    std::unique_ptr<EngineConnection> connection(new EngineConnection(std::move(impl)));
    // The back-pointer can only be set once the connection object exists.
    connection->impl_->owner = connection.get();
    return OpenResult(std::move(connection));
}

EngineConnection::EngineConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

EngineConnection::~EngineConnection() = default;

sqlite3* EngineConnection::handle() const {
    return impl_->db;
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

// The name is trimmed and upper-cased, so " pkg.f " and "PKG.F" are one key and a later add
// replaces the earlier unit.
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
    // The unit map is written under the connection's own mutex. With FULLMUTEX, SQLite holds that
    // mutex while it runs statements, so the write cannot interleave with one.
    sqlite3_mutex_enter(sqlite3_db_mutex(impl_->db));
    impl_->units[unit->name.toUtf8().toStdString()] = unit;
    sqlite3_mutex_leave(sqlite3_db_mutex(impl_->db));
    // catalog() runs its own statement and is called after the mutex is released.
    impl_->catalog(unit->name, "FUNCTION");
}

void EngineConnection::addProcedure(const QString& fullName, int minArgs, int maxArgs,
                                    UnitBody body) {
    auto unit = makeUnit(fullName, true, minArgs, maxArgs, std::move(body));
    sqlite3_mutex_enter(sqlite3_db_mutex(impl_->db));
    impl_->units[unit->name.toUtf8().toStdString()] = unit;
    sqlite3_mutex_leave(sqlite3_db_mutex(impl_->db));
    impl_->catalog(unit->name, "PROCEDURE");
}

void EngineConnection::addSequence(const QString& fullName, double startWith, double incrementBy) {
    const QString name = fullName.trimmed().toUpper();
    // For a name already stored, define() keeps the old start, increment and position, yet the
    // name is still entered in the catalog.
    impl_->sequences->define(name, startWith, incrementBy);
    impl_->catalog(name, "SEQUENCE");
}

void EngineConnection::addPackageVariable(const QString& fullName, const Value& initial) {
    const QString name = fullName.trimmed().toUpper();
    sqlite3_mutex_enter(sqlite3_db_mutex(impl_->db));
    // Replaces any current value of a variable with the same name in this session.
    impl_->session.packageVariables[name] = initial;
    sqlite3_mutex_leave(sqlite3_db_mutex(impl_->db));
    impl_->catalog(name, "VARIABLE");
}

}  // namespace platform::db::engine
