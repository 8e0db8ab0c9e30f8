#pragma once

#include "platform/Result.h"
#include "server/pg/PgSession.h"

#include <QString>

namespace server::pginstall {

// The login with which a program an operator starts reaches a PostgreSQL server named on its
// command line. The password never comes from the command line, where logs and process lists
// show it: it is `password` (from the settings file) or, when that is empty, libpq's password
// file. A server name that carries a password is refused, with a text that does not repeat it.
platform::Result<server::pg::PgLogin> operatorLogin(const QString& serverName, const QString& user,
                                                    const QString& password);

}  // namespace server::pginstall
