#pragma once

#include "platform/db/Backend.h"
#include "platform/db/StatementCache.h"
#include "server/dialect/Translation.h"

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

namespace server::engine {

// The catalog of names the session's server knows besides tables.
class SessionCatalog : public server::dialect::Catalog {
public:
    bool lookup(const QString& fullName, Kind* kind) const override;
    // Read from the session's schema, so it must be called with the session locked.
    bool columns(const QString& tableSql, std::vector<Column>* out) const override;
    QHash<QString, Kind> names;
    sqlite3* db = nullptr;
};

// A client session on a connection that the embedded server prepared: the handle, its lock,
// its catalog and its statement cache. Oracle statements are translated for SQLite here.
class EmbeddedSession : public platform::db::SessionBackend {
public:
    // Adopts `db`; `closer`, when given, closes it when the session ends (a session that opened
    // its own connection), otherwise its owner keeps it.
    EmbeddedSession(sqlite3* db, QString serverName, std::function<void()> closer = {});
    ~EmbeddedSession() override;
    EmbeddedSession(const EmbeddedSession&) = delete;
    EmbeddedSession& operator=(const EmbeddedSession&) = delete;

    void* handle() const override;
    QString serverName() const override { return serverName_; }
    void lock() override;
    void unlock() override;
    std::shared_ptr<platform::db::StatementBackend> prepare(const QString& sql) override;
    std::shared_ptr<platform::db::StatementBackend> prepareUncached(const QString& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    sqlite3* db() const { return db_; }
    // Reads the server's catalog; raises DbError when the handle is not a prepared session.
    void loadCatalog();

    // Nesting depth of running anonymous blocks, for their savepoint names. Called locked.
    int nextBlockDepth() { return ++blockDepth_; }
    void leaveBlock() { --blockDepth_; }

private:
    int blockDepth_ = 0;
    sqlite3* db_;
    QString serverName_;
    std::function<void()> closer_;
    sqlite3_mutex* dbMutex_;
    std::recursive_mutex ownMutex_;
    SessionCatalog catalog_;

    platform::db::StatementCache cache_;
};

// Makes lent handles of the embedded server usable by platform::db::Connection::attach in
// this process. Idempotent.
void registerEmbeddedHandles();

// Raises the DbError for the session's last failure.
[[noreturn]] void raiseSessionError(sqlite3* db, int code, const QString& statement);

// Runs a plain statement on a locked session; DbError with an Oracle-style text on failure.
void runPlain(sqlite3* db, const char* sql, const QString& reported);

}  // namespace server::engine
