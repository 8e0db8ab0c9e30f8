#pragma once

#include <QStringList>
#include <QTextStream>

// The commands of erp-host. Each takes the arguments that follow the command's name, writes
// its results to `out` and its failures to `err`, and returns the process exit code.
namespace host {

// erp-host sql --data DIR [--user NAME] [--init-demo STATION] STATEMENT...
int runSqlCommand(const QStringList& args, QTextStream& out, QTextStream& err);
// erp-host demo --data DIR [--station NAME]
int runDemoCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// The whole command line (without the program name).
int runHost(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace host
