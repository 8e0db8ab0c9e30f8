#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>

// The commands of erp-host. Each takes the arguments that follow the command's name, writes
// its results to `out` and its failures to `err`, and returns the process exit code: 0 for
// success, 1 for a failure, 2 for a command line that is not understood.
namespace host {

// erp-host sql --data DIR [--user NAME] [--init-demo STATION] [--autocommit] [--stop-on-error]
//              [-f FILE] [STATEMENT...]
// erp-host sql --server URI [--user LOGIN] [--init-demo STATION] ... (the ERP on PostgreSQL;
//              --init-demo installs it with the demo plant on an empty database)
// The SQL console: runs the statements given, then the script FILE ("-" for standard input);
// with neither (and no --init-demo) it reads standard input, with a prompt when that is a
// terminal. See ConsoleSession for its transactions.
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

// What the station's command answers before any screen exists: its usage for --help, and the
// refusal of a command line it does not accept (a missing --data, a language other than 1, 2
// or 3, a company that is not a positive number). The exit code when the process is to end
// now; nothing when the station may be opened.
std::optional<int> checkRunArguments(const QStringList& args, QTextStream& out, QTextStream& err);

// Whether the command line runs a command that shows screens.
bool needsScreens(const QStringList& args);

// The whole command line (without the program name).
int runHost(const QStringList& args, QTextStream& out, QTextStream& err);

// The usage text of every command.
const char* usageText();

}  // namespace host
