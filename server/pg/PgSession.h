#pragma once

#include "platform/Result.h"
#include "platform/db/Backend.h"
#include "platform/db/StatementCache.h"

#include <QHash>
#include <QString>

#include <list>
#include <memory>

#include <pthread.h>

struct pg_conn;
struct pg_result;

namespace server::pg {

class PgCatalog;

// What the owner of a PostgreSQL session lends across the module boundary in place of the bare
// connection: plain data only, recognised by its marker, with the lock that orders the owner's
// statements and the borrower's on the one connection.
struct PgLentSession {
    char marker[16];
    pg_conn* conn;
    pthread_mutex_t lock;  // recursive
    // Counts the times the connection was made again: server-side statements prepared under
    // an earlier count are gone with the server session they belonged to.
    unsigned long long generation;
    // Set while a connection made again could not be prepared for the ERP.
    bool unprepared;
};

// How a session reaches its server. The password comes from the settings or libpq's password
// file, never from the server name shown or logged.
struct PgLogin {
    QString serverName;  // a "postgresql://" URI or libpq's "key=value" form
    QString user;        // when empty, the one in the server name or libpq's default
    QString password;    // when empty, the one in the server name or libpq's password file
    int connectTimeoutSeconds = 10;
    // The session (and every connection borrowing it) takes PostgreSQL's own SQL instead of
    // the ERP's Oracle SQL: for the server's installer and the backend's own tests.
    bool nativeSql = false;
};

// A client session on a PostgreSQL server. Statements are prepared once per session and run
// with their binds as parameters; a failing statement inside a transaction undoes only itself,
// as Oracle's do.
class PgSession : public platform::db::SessionBackend {
public:
    // Connects and prepares the session as a session of the ERP; the error text names the
    // server and never holds the password.
    static platform::Result<std::shared_ptr<PgSession>> connect(const PgLogin& login);
    // A session over a handle lent by another session's owner: null when the handle is not a
    // lent PostgreSQL session; DbError when it is one, but no ERP server prepared it.
    static std::shared_ptr<PgSession> adopt(void* handle);
    ~PgSession() override;
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    void* handle() const override { return lent_; }
    QString serverName() const override { return serverName_; }
    void lock() override;
    void unlock() override;
    // Oracle SQL, translated for PostgreSQL with the session's catalog (PostgreSQL's own SQL
    // on a session opened for it).
    std::shared_ptr<platform::db::StatementBackend> prepare(const QString& sql) override;
    std::shared_ptr<platform::db::StatementBackend> prepareUncached(const QString& sql) override;
    // PostgreSQL's own SQL with `:name` parameters, for the server's installer.
    std::shared_ptr<platform::db::StatementBackend> prepareNative(const QString& sql);
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    bool lost() const override;
    // Resets the lent connection itself, so that the owner and every borrower go on with the
    // new server session; it is prepared for the ERP as at connect.
    void reconnect() override;

    pg_conn* conn() const { return lent_->conn; }
    // The connection's count of new server sessions (see PgLentSession). Read locked.
    unsigned long long generation() const { return lent_->generation; }
    // The ERP's names and tables as the translator sees them on this session.
    PgCatalog& catalog() const { return *catalog_; }
    // Runs a command without parameters; DbError with an Oracle-style text on failure.
    void command(const char* sql, const QString& reported);
    // A name for a server-side prepared statement, unique in the process.
    QByteArray nextStatementName();
    // Raises the DbError for a failed result (or a lost connection when `result` is null).
    [[noreturn]] void raise(const pg_result* result, const QString& statement) const;

private:
    PgSession(PgLentSession* lent, bool owner, QString serverName, bool nativeSql);

    PgLentSession* lent_;
    bool owner_;
    QString serverName_;
    bool nativeSql_;
    quint64 statements_ = 0;
    std::unique_ptr<PgCatalog> catalog_;

    platform::db::StatementCache cache_;
};

// Makes lent PostgreSQL sessions usable by platform::db::Connection::attach in this process,
// and registers the backend "postgresql" for connections that open themselves on a
// PostgreSQL server name (user "USER NAME", password "PASSWORD" of the parameter list, or
// libpq's password file). Idempotent.
void registerPgBackend();

}  // namespace server::pg
