#pragma once

#include "platform/Result.h"

#include <QString>

#include <vector>

namespace server {

// The verdict on one file of a data folder.
struct FileCheck {
    QString file;  // the file's name
    bool ok = false;
    QString detail;  // what is wrong, or "ok"
};

// Runs SQLite's integrity check on every file of the data folder (the database file, the
// sequence file with the check values of its rows, and the per-schema files of an older
// release) and reports by file. Changes no data.
std::vector<FileCheck> checkDataFolder(const QString& folder);

// One sequence as the repair left it.
struct SequenceRepair {
    QString name;
    double nextValue = 0;  // the value the sequence hands out next
    QString basis;         // where that value comes from, for the operator
};

// Rebuilds the sequence file of a data folder whose sequence file is missing, emptied or
// damaged: every sequence the database file lists, and every sequence of the ERP, restarts
// above the highest value in use in the tables that draw from it (and above the value the old
// file still holds, when its row is intact). The old file is kept beside the new one as
// ORA_SEQUENCE.db.danificado. Fails, changing nothing, when the database file cannot be read.
platform::Result<std::vector<SequenceRepair>> repairSequences(const QString& folder);

}  // namespace server
