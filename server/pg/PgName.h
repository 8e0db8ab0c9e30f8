#pragma once

#include <QString>

namespace server::pg {

// Whether a server name names a PostgreSQL server: a "postgresql://" (or "postgres://") URI, or
// libpq's "key=value" form ("host=db1 dbname=korva"). Anything else names a data folder.
bool isPostgresName(const QString& serverName);

// The server as it may be shown to an operator or written in a log: host, port and database,
// never a password. Falls back to "PostgreSQL" when the name cannot be read.
QString displayName(const QString& serverName);

}  // namespace server::pg
