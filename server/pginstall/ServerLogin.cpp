/*
 * Checks an operator-given server name with libpq's own connection-string parser before building a
 * PgLogin. A name libpq cannot parse, or one that sets a password, is refused; the refusal text
 * uses displayName's form of the name, not the raw input. Otherwise the login holds the trimmed
 * name and user and the password as given.
 */
#include "server/pginstall/ServerLogin.h"

#include "server/pg/PgName.h"

#include <libpq-fe.h>

namespace server::pginstall {

platform::Result<server::pg::PgLogin> operatorLogin(const QString& serverName, const QString& user,
                                                    const QString& password) {
    using R = platform::Result<server::pg::PgLogin>;
    const QString shown = server::pg::displayName(serverName);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(serverName.trimmed().toUtf8().constData(), &error);
    // libpq may return an error message here; it is freed unread, since the refusal text is built
    // from the shown name.
    PQfreemem(error);
    if (!options) {
        return R::failure(QStringLiteral("the server name is not a PostgreSQL URI or connection "
                                         "string (postgresql://HOST:PORT/DATABASE) (%1)")
                              .arg(shown));
    }
    bool carriesPassword = false;
    // The option array ends with an entry whose keyword is null; a password keyword with any value
    // set refuses the name.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val && QByteArray(o->keyword) == "password") {
            carriesPassword = true;
        }
    }
    PQconninfoFree(options);
    if (carriesPassword) {
        return R::failure(QStringLiteral("the server name %1 carries a password; give the "
                                         "password in the settings file or in libpq's password "
                                         "file, never on the command line")
                              .arg(shown));
    }
    server::pg::PgLogin login;
    login.serverName = serverName.trimmed();
    login.user = user.trimmed();
    login.password = password;
    return login;
}

}  // namespace server::pginstall
