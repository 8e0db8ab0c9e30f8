/*
 * Keeps sequence state in its own SQLite file, reached through a connection separate from the
 * session's. Every public call takes the mutex, prepares one statement and steps it to completion.
 * The Statement guard finalizes the statement even when a step throws. Failures become DbError
 * carrying Oracle-style text.
 */
#include "platform/db/engine/SequenceStore.h"

#include "platform/db/DbError.h"
#include "platform/db/dialect/Errors.h"

#include <sqlite3.h>

namespace platform::db::engine {

namespace {

// Finalizes a statement when the scope ends, also when a step throws.
struct Statement {
    // Holds at most one statement; finalizing a null one does nothing.
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Reads the connection's current error code and message, so it must be called right after the
// failing call.
[[noreturn]] void raise(sqlite3* db) {
    throw DbError(
        dialect::oracleErrorText(sqlite3_errcode(db), QString::fromUtf8(sqlite3_errmsg(db))));
}

void bindName(sqlite3_stmt* stmt, int index, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    // The UTF-8 buffer is local, so SQLite is told to copy it.
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

}  // namespace

platform::Result<std::unique_ptr<SequenceStore>> SequenceStore::open(const QString& path) {
    using R = platform::Result<std::unique_ptr<SequenceStore>>;
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc = sqlite3_open_v2(file.constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // The handle can be set even when opening fails, and it is closed either way.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close_v2(db);
        return R::failure(dialect::oracleErrorText(rc, message) + QStringLiteral(": ") + path);
    }
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    // One script sets WAL and full sync on this file and creates the table the first time.
    rc = sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL;"
                      "PRAGMA synchronous=FULL;"
                      "CREATE TABLE IF NOT EXISTS ORA_SEQUENCE ("
                      " NAME TEXT PRIMARY KEY,"
                      " START_WITH REAL NOT NULL,"
                      " INCREMENT_BY REAL NOT NULL,"
                      " LAST_VALUE REAL)",
                      nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close_v2(db);
        return R::failure(dialect::oracleErrorText(rc, message) + QStringLiteral(": ") + path);
    }
    return R(std::unique_ptr<SequenceStore>(new SequenceStore(db)));
}

SequenceStore::~SequenceStore() {
    sqlite3_close_v2(db_);
}

// Never returns null; a failed prepare is finalized and thrown.
sqlite3_stmt* SequenceStore::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raise(db_);
    }
    return stmt;
}

bool SequenceStore::define(const QString& name, double startWith, double incrementBy) {
    std::lock_guard lock(mutex_);
    Statement s{prepare(
        "INSERT OR IGNORE INTO ORA_SEQUENCE (NAME, START_WITH, INCREMENT_BY) VALUES (?, ?, ?)")};
    bindName(s.stmt, 1, name);
    sqlite3_bind_double(s.stmt, 2, startWith);
    sqlite3_bind_double(s.stmt, 3, incrementBy);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        raise(db_);
    }
    // Under the mutex, the last change count belongs to this insert: 1 when the row is new, 0 when
    // it was ignored.
    return sqlite3_changes(db_) > 0;
}

bool SequenceStore::exists(const QString& name) {
    std::lock_guard lock(mutex_);
    Statement s{prepare("SELECT 1 FROM ORA_SEQUENCE WHERE NAME = ?")};
    bindName(s.stmt, 1, name);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        raise(db_);
    }
    return rc == SQLITE_ROW;
}

// Starting at 1 with increment 1, the first call finds LAST_VALUE null and yields 1, then 2, 3 and
// so on. Starting at 100 with increment 10, it yields 100, then 110. An unknown name updates no
// row and yields nothing.
std::optional<double> SequenceStore::next(const QString& name) {
    std::lock_guard lock(mutex_);
    // One statement in its own transaction: the value is durable before anyone sees it.
    Statement s{prepare(
        "UPDATE ORA_SEQUENCE SET LAST_VALUE = COALESCE(LAST_VALUE + INCREMENT_BY, START_WITH) "
        "WHERE NAME = ? RETURNING LAST_VALUE")};
    bindName(s.stmt, 1, name);
    std::optional<double> value;
    int rc;
    // The statement is stepped until DONE so the update finishes and commits before the value is
    // returned.
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        value = sqlite3_column_double(s.stmt, 0);
    }
    if (rc != SQLITE_DONE) {
        raise(db_);
    }
    return value;
}

QStringList SequenceStore::names() {
    std::lock_guard lock(mutex_);
    // Sorted by name, which fixes the order in which open() catalogs them.
    Statement s{prepare("SELECT NAME FROM ORA_SEQUENCE ORDER BY NAME")};
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0)));
    }
    if (rc != SQLITE_DONE) {
        raise(db_);
    }
    return out;
}

}  // namespace platform::db::engine
