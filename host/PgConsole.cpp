/*
 * Opens a PostgreSQL session for the SQL console and, when asked, installs the ERP with a demo
 * plant before handing the session over. openPgConsole connects through connectServer, then
 * optionally calls installDemo, then wraps the session in PgConsoleServer. That wrapper forwards
 * transaction control to the session and asks the server whether the open transaction has written
 * or locked anything. A failure at any step is returned as it is, and no console server is made.
 */
#include "host/PgConsole.h"

#include "platform/system/Secrets.h"
#include "platform/system/Settings.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgDemoCopy.h"
#include "server/pginstall/PgExec.h"
#include "server/pginstall/PgInstall.h"
#include "server/pginstall/ServerLogin.h"

namespace host {

namespace {

// A PostgreSQL session under the console. Whether a transaction holds work is whether the
// server gave it a transaction id: PostgreSQL assigns one at the first row a transaction
// writes or locks.
class PgConsoleServer : public ConsoleServer {
public:
    explicit PgConsoleServer(std::shared_ptr<server::pg::PgSession> session)
        : session_(std::move(session)) {}
    void* handle() const override { return session_->handle(); }
    bool inTransaction() const override { return session_->inTransaction(); }
    // Only the exact bytes "BEGIN" and "COMMIT" are matched; any other text, "ROLLBACK" included,
    // rolls back.
    void control(const char* sql) override {
        const QByteArray word(sql);
        if (word == "BEGIN") {
            session_->begin();
        } else if (word == "COMMIT") {
            session_->commit();
        } else {
            session_->rollback();
        }
    }
    // No bookkeeping is needed here, because holdsWork asks the server directly instead of
    // counting statements.
    void began() override {}
    // The query yields "t" or "f". A failed query gives an empty string through value_or, which
    // compares unequal, so the result is no work.
    bool holdsWork(bool) override {
        return server::pginstall::PgExec(*session_)
                   .scalar(QStringLiteral("SELECT pg_current_xact_id_if_assigned() IS NOT NULL"))
                   .value_or(QString()) == QStringLiteral("t");
    }

private:
    std::shared_ptr<server::pg::PgSession> session_;
};

}  // namespace

platform::Result<std::shared_ptr<server::pg::PgSession>> connectServer(const QString& serverName,
                                                                       const QString& user) {
    using R = platform::Result<std::shared_ptr<server::pg::PgSession>>;
    // The login's own password; the role password of the ERP is another one.
    const QString password =
        platform::system::settingValue(QStringLiteral("database/server_password"), QString());
    // A login that cannot be built returns its error unchanged, before any connection is tried.
    auto login = server::pginstall::operatorLogin(serverName, user, password);
    if (!login.ok()) {
        return R::failure(login.error());
    }
    server::pg::registerPgBackend();
    auto connected = server::pg::PgSession::connect(login.value());
    if (!connected.ok()) {
        return R::failure(connected.error());
    }
    return std::shared_ptr<server::pg::PgSession>(std::move(connected).value());
}

platform::Result<bool> installDemo(server::pg::PgSession& session, const QString& station,
                                   QTextStream& out) {
    server::pginstall::InstallOptions install;
    install.rolePassword = platform::system::rolePassword();
    server::pginstall::DemoCopyResult copied;
    // The callback captures copied by reference, so the counts reported below are those of the
    // copy installErp ran. If installErp never calls it, copied stays default-constructed.
    install.fill = [&](server::pg::PgSession& s) {
        copied = server::pginstall::copyDemoPlant(s, station);
    };
    const auto installed = server::pginstall::installErp(session, install);
    if (!installed.ok()) {
        return platform::Result<bool>::failure(installed.error());
    }
    // The report is written only after a successful install. The flush pushes it to the device at
    // once instead of leaving it in the stream's buffer.
    out << "ERP installed on " << session.serverName() << " (schema version "
        << installed.value().toVersion << "); demo plant for station " << station << ": "
        << copied.rows << " rows in " << copied.tables << " tables\n";
    out.flush();
    return true;
}

platform::Result<std::unique_ptr<ConsoleServer>> openPgConsole(const PgConsoleOptions& options,
                                                               QTextStream& out) {
    using R = platform::Result<std::unique_ptr<ConsoleServer>>;
    auto connected = connectServer(options.serverName, options.user);
    if (!connected.ok()) {
        return R::failure(connected.error());
    }
    std::shared_ptr<server::pg::PgSession> session = std::move(connected).value();
    // An empty demoStation skips the install. When the install fails, the session is released as
    // its last shared owner goes out of scope here.
    if (!options.demoStation.isEmpty()) {
        if (auto installed = installDemo(*session, options.demoStation, out); !installed.ok()) {
            return R::failure(installed.error());
        }
    }
    // The result holds a pointer to the base class, so the derived pointer is converted
    // explicitly.
    return std::unique_ptr<ConsoleServer>(std::make_unique<PgConsoleServer>(std::move(session)));
}

}  // namespace host
