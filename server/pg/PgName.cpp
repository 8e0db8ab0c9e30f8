/*
 * Recognises a PostgreSQL server name and turns it into text that can be shown. A URI or a libpq
 * keyword string counts as PostgreSQL. For display, the name is parsed with libpq and only host,
 * port and database are kept, so a password in the name never reaches the result.
 */
#include "server/pg/PgName.h"

#include <QRegularExpression>

#include <libpq-fe.h>

namespace server::pg {

bool isPostgresName(const QString& serverName) {
    const QString name = serverName.trimmed();
    if (name.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive) ||
        name.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive)) {
        return true;
    }
    // A folder may well hold '=' in its name; only a libpq keyword before it makes a
    // connection string.
    static const QRegularExpression keyword(
        QStringLiteral(R"(^\s*(host|hostaddr|port|dbname|user|service|sslmode)\s*=)"));
    // Anchored at the start, so "host=db1 dbname=korva" matches while a folder such as "/data/a=b"
    // does not.
    return keyword.match(name).hasMatch();
}

QString displayName(const QString& serverName) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(serverName.trimmed().toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options) {
        return QStringLiteral("PostgreSQL");
    }
    QString host, port, dbname;
    // libpq ends the option array with a null keyword and leaves unset options with a null value.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) {
            continue;
        }
        const QByteArray key(o->keyword);
        // A host overwrites an earlier hostaddr, but a hostaddr never replaces a host already
        // read.
        if (key == "host" || (key == "hostaddr" && host.isEmpty())) {
            host = QString::fromUtf8(o->val);
        } else if (key == "port") {
            port = QString::fromUtf8(o->val);
        } else if (key == "dbname") {
            dbname = QString::fromUtf8(o->val);
        }
    }
    PQconninfoFree(options);
    if (host.isEmpty()) {
        host = QStringLiteral("localhost");
    }
    // "host=db1 port=5433 dbname=korva" gives "PostgreSQL db1:5433/korva"; a name with no host or
    // port gives "PostgreSQL localhost".
    QString out = QStringLiteral("PostgreSQL %1").arg(host);
    if (!port.isEmpty()) {
        out += QLatin1Char(':') + port;
    }
    if (!dbname.isEmpty()) {
        out += QLatin1Char('/') + dbname;
    }
    return out;
}

}  // namespace server::pg
