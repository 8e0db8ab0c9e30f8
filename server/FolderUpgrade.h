#pragma once

#include "platform/Result.h"
#include "server/Migrations.h"

#include <QString>

namespace server {

// Brings a data folder of an older release (one SQLite file per schema) into the one-file form:
// a new database file is built beside the old files, complete and on disk, and only then put in
// place under its final name. A crash at any moment leaves either the old folder, still usable
// and upgraded again at the next open, or the new one. The old per-schema files stay as they
// were. Every file is checked for write access before anything is written.
platform::Result<bool> upgradePerSchemaFolder(const QString& folder, const FolderInfo& info);

}  // namespace server
