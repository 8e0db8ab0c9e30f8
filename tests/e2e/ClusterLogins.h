#pragma once

// The logins of a private cluster as a station's computer holds them: the demo plant's operator
// as a login of its own, and every login's password in libpq's password file.

#include "PgCluster.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgExec.h"

#include <QFile>

// Writes a password file for every login of the cluster and points libpq at it (PGPASSFILE).
inline bool useClusterPasswordFile(const PgCluster& cluster, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    f.write(
        QStringLiteral("*:%1:*:*:%2\n").arg(cluster.port()).arg(PgCluster::password()).toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(path));
    return true;
}

// The demo plant's operator as a login with the cluster's password: the ERP's user on
// PostgreSQL is the session's login, and the line runner books as the operator. The login
// belongs to the role that owns the ERP's objects, so it may read and write them without being
// a superuser. The password reaches the server as a parameter, never in a statement's text.
inline void createOperatorLogin(server::pg::PgSession& owner) {
    const server::pginstall::PgExec pg(owner);
    pg.script(QStringLiteral(
        "DO $$ BEGIN CREATE ROLE operador LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; "
        "END $$"));
    pg.query(QStringLiteral("SELECT set_config('korva.senha_login', $1, false)"),
             {server::pginstall::textParam(PgCluster::password())});
    pg.script(QStringLiteral(
        "DO $$ BEGIN EXECUTE format('ALTER ROLE operador PASSWORD %L', "
        "current_setting('korva.senha_login')); END $$; "
        "SELECT set_config('korva.senha_login', '', false); GRANT korva TO operador"));
}
