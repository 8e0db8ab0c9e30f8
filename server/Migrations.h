#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

struct sqlite3;

namespace server {

// The six schema files of a data folder, in the order they are attached and migrated.
const QStringList& erpSchemas();

// Marker stored in the header of every schema file the server creates (SQLite's
// application_id), so that a foreign SQLite file is never taken for one of ours.
constexpr int kApplicationId = 0x4B525641;  // "KRVA"

// One numbered migration step of one schema file: `NNNN_<SCHEMA>.sql` in the resources.
struct MigrationScript {
    int version = 0;
    QString schema;
    QString sql;
};

// Every migration script, ordered by version and then by schema.
const std::vector<MigrationScript>& migrationScripts();
// The schema version this build brings a data folder up to.
int latestSchemaVersion();

// What an existing data folder holds, read without changing anything.
struct FolderInfo {
    bool isNew = true;                // missing or empty: the server creates it
    std::map<QString, int> versions;  // applied version per schema file
    int version() const;              // the lowest of them (0 for a new folder)
};

// Looks at a data folder before the server opens it. Fails, with a text for the operator, for
// a folder that is not an embedded ERP server's (foreign files, a foreign or damaged SQLite
// file), that lacks schema files, or that was written by a newer version of the server.
platform::Result<FolderInfo> inspectDataFolder(const QString& folder);

// Brings every schema file attached to `db` up to `targetVersion` (the latest when negative),
// each file in a transaction of its own that also records the version reached. Throws
// platform::db::DbError when a script fails; that file then stays at its previous version.
void applyMigrations(sqlite3* db, int targetVersion = -1);

}  // namespace server
