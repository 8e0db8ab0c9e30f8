#pragma once

#include "host/ConsoleSession.h"
#include "platform/Result.h"

#include <QString>
#include <QTextStream>

#include <memory>

namespace server::pg {
class PgSession;
}

namespace host {

// How the console reaches a PostgreSQL server.
struct PgConsoleOptions {
    QString serverName;   // a "postgresql://" URI or libpq's "key=value" form, without password
    QString user;         // the login; empty for the one in the server name or libpq's default
    QString demoStation;  // when set: install the ERP and the demo plant for this station
};

// A session on the server as `login` (empty: the one the server name or libpq's defaults
// name), with the password from the setting "database/server_password", else libpq's password
// file. The text of a failure names the server, never the password.
platform::Result<std::shared_ptr<server::pg::PgSession>> connectServer(const QString& serverName,
                                                                       const QString& login);

// Installs the ERP with the demo plant of `station` on the session's empty database, reporting
// on `out` what it did; a database that holds something else is refused.
platform::Result<bool> installDemo(server::pg::PgSession& session, const QString& station,
                                   QTextStream& out);

// Connects to the server (the password from the setting "database/server_password", else
// libpq's password file) and, when asked, installs the ERP with the demo plant on the database,
// reporting on `out` what it did. The text of a failure names the server, never the password.
platform::Result<std::unique_ptr<ConsoleServer>> openPgConsole(const PgConsoleOptions& options,
                                                               QTextStream& out);

}  // namespace host
