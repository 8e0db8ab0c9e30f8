#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of erp-host that look after a data folder's files.
namespace host {

// erp-host check --data DIR
// Runs SQLite's integrity check on every file of the folder and reports by file; exits 1 when
// any file fails.
int runCheckCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// erp-host repair-sequences --data DIR
// Rebuilds a lost, emptied or damaged sequence file above the values in use and prints what
// it set for each sequence.
int runRepairSequencesCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace host
