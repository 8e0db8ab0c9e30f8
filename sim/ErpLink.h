#pragma once

#include "platform/Result.h"
#include "platform/db/Value.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace platform::db {
class Connection;
}

namespace server {
class ErpServer;
}

namespace server::pg {
class PgSession;
}

namespace sim {

// Which ERP server a program reaches: the embedded server's data folder or a PostgreSQL
// server named by a "postgresql://" URI or libpq's "key=value" form.
struct ErpPlace {
    QString folder;     // the embedded server's data folder
    QString serverUri;  // a PostgreSQL server; when set, the folder is not used

    bool onServer() const { return !serverUri.isEmpty(); }
    // The server's name as the hand-over and the operator know it (never with a password).
    QString name() const;
};

struct ErpLinkOptions {
    ErpPlace place;
    // The ERP user of the session. On PostgreSQL the ERP user is the login in upper case, so
    // the session logs in as this name in lower case; empty: the login the URI or libpq's
    // defaults name.
    QString user;
    // Whether a missing data folder is created (the embedded server only).
    bool create = false;
};

using Row = std::vector<platform::db::Value>;
using Binds = std::vector<std::pair<QString, platform::db::Value>>;

// A session on the ERP server, whichever engine serves it, with a connection of this process's
// client layer attached to it. Statements are the ERP's Oracle SQL with named parameters; each
// engine translates them. The handle can be lent to the station module, which then shares the
// session (its lock orders the statements of both).
class ErpLink {
public:
    // The password of a PostgreSQL login comes from the setting "database/server_password" or
    // libpq's password file; a failure names the server, never the password.
    static platform::Result<std::unique_ptr<ErpLink>> open(const ErpLinkOptions& options);
    ~ErpLink();
    ErpLink(const ErpLink&) = delete;
    ErpLink& operator=(const ErpLink&) = delete;

    const ErpPlace& place() const { return place_; }
    bool onServer() const { return place_.onServer(); }
    platform::db::Connection& connection() const { return *connection_; }
    // The session's handle, as the ERP lends it to the module.
    void* handle() const;
    // The embedded server (null on PostgreSQL).
    server::ErpServer* embedded() const { return embedded_.get(); }
    // The PostgreSQL session (null on the embedded server).
    server::pg::PgSession* postgres() const { return postgres_.get(); }
    // The name the session logged in with, as a connection of the module would log in again:
    // the ERP user on the embedded server, the login on PostgreSQL (empty when the server name
    // or libpq's defaults chose it).
    const QString& login() const { return login_; }

    // Runs a statement with its named parameters; DbError on failure.
    std::vector<Row> query(const QString& sql, const Binds& binds = {}) const;
    // The first column of the first row; null when there is no row.
    platform::db::Value scalar(const QString& sql, const Binds& binds = {}) const;
    int execute(const QString& sql, const Binds& binds = {}) const;
    // Runs `work` in one write transaction (the write lock where the server locks whole
    // databases); rolls back and rethrows on failure.
    template <typename Work>
    void inTransaction(Work&& work) const {
        begin();
        try {
            work();
        } catch (...) {
            rollback();
            throw;
        }
        commit();
    }

private:
    ErpLink(ErpPlace place, QString login, std::unique_ptr<server::ErpServer> embedded,
            std::shared_ptr<server::pg::PgSession> postgres);
    void begin() const;
    void commit() const;
    void rollback() const;

    ErpPlace place_;
    QString login_;
    std::unique_ptr<server::ErpServer> embedded_;
    std::shared_ptr<server::pg::PgSession> postgres_;
    std::unique_ptr<platform::db::Connection> connection_;
};

}  // namespace sim
