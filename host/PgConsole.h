#pragma once

#include "host/ConsoleSession.h"
#include "platform/Result.h"

#include <QString>
#include <QTextStream>

#include <memory>

namespace host {

// How the console reaches a PostgreSQL server.
struct PgConsoleOptions {
    QString serverName;   // a "postgresql://" URI or libpq's "key=value" form, without password
    QString user;         // the login; empty for the one in the server name or libpq's default
    QString demoStation;  // when set: install the ERP and the demo plant for this station
};

// Connects to the server (the password from the setting "database/server_password", else
// libpq's password file) and, when asked, installs the ERP with the demo plant on the database,
// reporting on `out` what it did. The text of a failure names the server, never the password.
platform::Result<std::unique_ptr<ConsoleServer>> openPgConsole(const PgConsoleOptions& options,
                                                               QTextStream& out);

}  // namespace host
