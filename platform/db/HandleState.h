#pragma once

#include "platform/db/Value.h"
#include "platform/db/dialect/Translation.h"

#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_mutex;

namespace platform::db {

// One prepared SQLite statement of a translation, with the parameter slot of each of its
// bind positions (an index into Translation::parameters).
struct PreparedStep {
    dialect::Step::Kind kind = dialect::Step::Kind::Sql;
    sqlite3_stmt* stmt = nullptr;
    std::vector<int> paramSlots;
};

// A statement text translated and prepared once for a session. Only one statement runs at a
// time on a session (the session lock), and `inUse` keeps a statement that runs a nested
// statement of the same text from reusing these prepared steps.
struct CachedStatement {
    CachedStatement() = default;
    ~CachedStatement();
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    dialect::Translation translation;
    std::vector<PreparedStep> body;
    std::vector<PreparedStep> handler;
    bool inUse = false;
    // Column names and declared types of a single statement, worked out at its first run.
    bool columnsKnown = false;
    std::vector<QString> columnNames;
    std::vector<FieldType> declaredTypes;
};

// The catalog of names the session's server knows besides tables.
class SessionCatalog : public dialect::Catalog {
public:
    bool lookup(const QString& fullName, Kind* kind) const override;
    // Read from the session's schema, so it must be called with the session locked.
    bool columns(const QString& tableSql, std::vector<Column>* out) const override;
    QHash<QString, Kind> names;
    sqlite3* db = nullptr;
};

// A live database session: the handle, its lock, its catalog and its statement cache. A
// connection holds one while it is connected; statements hold it while they run, so a detach
// never pulls a handle from under a running statement.
class HandleState {
public:
    HandleState(sqlite3* db, bool owned, std::function<void()> closer);
    ~HandleState();
    HandleState(const HandleState&) = delete;
    HandleState& operator=(const HandleState&) = delete;

    sqlite3* db() const { return db_; }
    const SessionCatalog& catalog() const { return catalog_; }
    // Reads the server's catalog; raises DbError when the handle is not a prepared session.
    void loadCatalog();

    void lock();
    void unlock();

    // The cached statement for a text, translated and prepared on first use. Must be called
    // with the session locked.
    std::shared_ptr<CachedStatement> statement(const QString& sql);
    // A statement for a text that is not kept in the cache. Must be called locked.
    std::shared_ptr<CachedStatement> uncachedStatement(const QString& sql);
    void clearCache();

    // Nesting depth of running anonymous blocks, for their savepoint names. Called locked.
    int nextBlockDepth() { return ++blockDepth_; }
    void leaveBlock() { --blockDepth_; }

private:
    int blockDepth_ = 0;
    sqlite3* db_;
    bool owned_;
    std::function<void()> closer_;
    sqlite3_mutex* dbMutex_;
    std::recursive_mutex ownMutex_;
    SessionCatalog catalog_;

    static constexpr int kCapacity = 256;
    struct Entry {
        QString sql;
        std::shared_ptr<CachedStatement> statement;
    };
    std::list<Entry> lru_;
    QHash<QString, std::list<Entry>::iterator> index_;
};

// Holds a session's lock for a scope.
class SessionLock {
public:
    explicit SessionLock(HandleState& state) : state_(state) { state_.lock(); }
    ~SessionLock() { state_.unlock(); }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    HandleState& state_;
};

// Raises the DbError for the session's last failure.
[[noreturn]] void raiseSessionError(sqlite3* db, int code, const QString& statement);

// The statement text as it may appear in an error: a role password is never shown.
QString redactedStatement(const QString& sql);

}  // namespace platform::db
