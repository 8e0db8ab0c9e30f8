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

// erp-host run --data DIR [--user NAME] [--station NAME] [--language N] [--company N]
//              [--non-modal] [--module PATH]
// Plays the ERP for the station module: opens the embedded server (seeding the demo plant
// when the folder is new), hands the connection parameters over, loads the module, lends it
// the connection and opens the station; releases the module when the station closes. Needs a
// QApplication.
int runRunCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// Whether the command line runs a command that shows screens.
bool needsScreens(const QStringList& args);

// The whole command line (without the program name).
int runHost(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace host
