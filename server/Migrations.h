#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

struct sqlite3;

namespace server {

// The six ERP schemas, in the order their migration scripts run. Their tables share one
// database file; a folder of an older release held one file per schema.
const QStringList& erpSchemas();

// Marker stored in the header of the database file (SQLite's application_id), so that a
// foreign SQLite file is never taken for one of ours. The older per-schema files carry it too.
constexpr int kApplicationId = 0x4B525641;  // "KRVA"

// One numbered migration step of one schema: `NNNN_<SCHEMA>.sql` in the resources. A new step
// is a new file; scripts name tables as `SCHEMA.TABLE` (see storedSchemaNames).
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
    bool perSchemaFiles = false;      // an older release's folder of one file per schema
    std::map<QString, int> versions;  // applied version per schema (older folders only)
    int version() const;              // the lowest of them (0 for a new folder)
};

// Looks at a data folder before the server opens it. Fails, with a text for the operator, for
// a folder that does not exist (unless `create`), that is not an embedded ERP server's
// (foreign files), holds a damaged file, lacks files, or was written by a newer version of the
// server. Busy files are waited for, never called foreign.
platform::Result<FolderInfo> inspectDataFolder(const QString& folder, bool create = true);

// The applied version of each schema in the database file `db` (0 when none).
std::map<QString, int> schemaVersions(sqlite3* db);

// Brings every schema in the database file `db` up to `targetVersion` (the latest when
// negative), all in one transaction that also records the versions reached. Writes nothing
// when the file is up to date; refuses, before writing anything, a folder whose files it may
// not write. Throws platform::db::DbError when a script fails; nothing is then changed.
void applyMigrations(sqlite3* db, const QString& folder, int targetVersion = -1);

// Runs the scripts that bring `schema` from `from` to `to` on `db`, recording each version,
// inside the caller's transaction.
void migrateSchema(sqlite3* db, const QString& schema, int from, int to);

}  // namespace server
