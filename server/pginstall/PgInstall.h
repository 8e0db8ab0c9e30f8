#pragma once

#include "platform/Result.h"

#include <QString>

#include <functional>
#include <map>

namespace server::pg {
class PgSession;
}

namespace server::pginstall {

struct InstallOptions {
    // The password of the role KORVA_USER (the installation's setting); only its salted hash is
    // stored. Never logged or shown.
    QString rolePassword;
    // Fills the new schema inside the installation's transaction (the demo plant's copy); a
    // failure there undoes the whole installation. Throws platform::db::DbError on failure.
    std::function<void(server::pg::PgSession&)> fill;
    // The schema version to bring the database to; the latest when negative. Tests use it to
    // build a database as an older release left it.
    int targetVersion = -1;
};

struct InstallOutcome {
    int fromVersion = 0;  // the schema version found; 0 for an empty database
    int toVersion = 0;    // the schema version reached
};

// Installs the ERP on a PostgreSQL database, or brings an installation of an older version up
// to date: the six schemas with their tables, indexes and views (the migration scripts,
// translated for PostgreSQL), the Oracle support schema korva_ora, the sequences, the stored
// units, their catalog rows and package variables, and the salted hash of the role password.
// Everything runs in one transaction: on failure nothing is left behind. A database that holds
// something else (tables the ERP did not install, or another application's), or that a newer
// version installed, is refused with a text for the operator and left untouched. Installing
// on an up-to-date database changes no table and no row.
platform::Result<InstallOutcome> installErp(server::pg::PgSession& session,
                                            const InstallOptions& options);

// The applied schema version of each of the ERP's schemas on the session's database; empty
// when the ERP is not installed there. Throws platform::db::DbError on failure.
std::map<QString, int> installedVersions(server::pg::PgSession& session);

}  // namespace server::pginstall
