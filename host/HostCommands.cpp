/*
 * Dispatches the erp-host command line: runHost picks a subcommand by its first word and hands the
 * remaining arguments to that command's runner. The demo command is handled here: it parses its
 * options, requires exactly one of --data or --server, and either seeds the demo plant into an
 * embedded server's data folder or installs the ERP and demo plant on a PostgreSQL database.
 * Command-line problems print the usage text to the error stream and return 2; failures of the
 * work itself return 1; success returns 0.
 */
#include "host/HostCommands.h"
#include "host/LabelCommand.h"
#include "host/LineCommand.h"
#include "host/StorageCommands.h"

#include "host/Arguments.h"
#include "host/PgConsole.h"
#include "host/ServerSession.h"
#include "platform/system/Secrets.h"
#include "platform/system/Workstation.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgDemoStation.h"
#include "server/pginstall/PgExec.h"
#include "server/pginstall/PgInstall.h"

#include <QDir>
#include <QFileInfo>

namespace host {

namespace {

// Exit code for a malformed command line, kept apart from 1, which the shown commands return when
// the work itself fails.
constexpr int kUsageError = 2;

const char* const kUsage =
    "usage: erp-host sql --data DIR [--user NAME] [--init-demo STATION] [--create] [--autocommit]\n"
    "                    [--stop-on-error] [-f FILE] [STATEMENT...]\n"
    "       erp-host sql --server URI [--user LOGIN] [--init-demo STATION] [--autocommit]\n"
    "                    [--stop-on-error] [-f FILE] [STATEMENT...]\n"
    "       erp-host demo --data DIR [--station NAME]\n"
    "       erp-host demo --server URI [--station NAME]\n"
    "       erp-host run --data DIR [--user NAME] [--station NAME] [--language N] [--company N]\n"
    "                    [--non-modal] [--module PATH]\n"
    "       erp-host run --server URI [--user LOGIN] [--station NAME] ...\n"
    "       erp-host line --data DIR --line ID --boxes N [--seed S] [--printer-port P] ...\n"
    "       erp-host line --server URI --line ID --boxes N [--seed S] ...\n"
    "       erp-host label FILE.prn [--dpi N] [-o FILE.png]\n"
    "       erp-host label --data DIR --layout ID --box NUMBER [--station NAME] [-o FILE.png]\n"
    "       erp-host check --data DIR\n"
    "       erp-host repair-sequences --data DIR\n"
    "       erp-host --help\n"
    "\n"
    "  sql    SQL console on the embedded ERP server in DIR. Statements given as arguments run\n"
    "         first, then the script FILE (\"-\" for standard input); with neither it reads\n"
    "         standard input, with a prompt when that is a terminal. The work since the last\n"
    "         COMMIT is one transaction: ROLLBACK undoes it, a normal end commits it.\n"
    "         With --server, the same console on the ERP on a PostgreSQL server\n"
    "         (postgresql://HOST:PORT/DATABASE); the login's password comes from the setting\n"
    "         database/server_password or libpq's password file, never from the URI.\n"
    "         --init-demo installs the ERP and the demo plant on an empty database.\n"
    "  demo   creates the demo plant in DIR (once) for the station NAME; with --server,\n"
    "         installs the ERP and the demo plant on an empty PostgreSQL database (as the\n"
    "         URI's login) and refuses a database that holds something else.\n"
    "  run    plays the ERP and opens the station (needs a display). Language N: 1 Portuguese\n"
    "         (default), 2 Spanish, 3 English. Company N: a registered company (default 1).\n"
    "         With --server the station books on the PostgreSQL server as the login named\n"
    "         like the ERP user (default operador), password as for sql --server.\n"
    "  line   runs the station headless on one line with its simulators and feeds it boxes\n"
    "         (erp-host line --help).\n"
    "  label  draws ZPL labels as PNG pictures: a printer file, or a booked box's label\n"
    "         composed from its layout as the station would, without printing\n"
    "         (erp-host label --help).\n";

// Prints the problem, then the full usage text, and returns kUsageError so callers can return its
// result directly.
int usage(QTextStream& err, const QString& problem) {
    err << "erp-host: " << problem << '\n' << kUsage;
    err.flush();
    return kUsageError;
}

// The demo plant on a PostgreSQL server: installed once on an empty database; a database that
// holds the demo plant already is left as it was, one that holds anything else is refused.
int demoOnServer(const QString& uri, const QString& station, QTextStream& out, QTextStream& err) {
    // Every failure in this function goes through this lambda: one prefixed line on the error
    // stream and exit code 1.
    const auto failed = [&err](const QString& text) {
        err << "erp-host: " << text << '\n';
        err.flush();
        return 1;
    };
    auto connected = connectServer(uri, QString());
    if (!connected.ok()) {
        return failed(QStringLiteral("cannot use the server: ") + connected.error());
    }
    server::pg::PgSession& session = *connected.value();
    try {
        // With no installed versions the count query becomes SELECT 0, so plants reads "0"; a
        // query without a result gives an empty text, which is not "0".
        const bool installed = !server::pginstall::installedVersions(session).empty();
        const QString plants =
            server::pginstall::PgExec(session)
                .scalar(installed ? QStringLiteral("SELECT count(*) FROM korva_fis.empresa")
                                  : QStringLiteral("SELECT 0"))
                .value_or(QString());
        out << "Servidor ERP: " << session.serverName() << '\n';
        // added records whether this station's peripheral parameters were newly created; it only
        // changes the station line printed below.
        bool added = false;
        // Only an installed ERP whose company count is not "0" counts as an existing plant: "3"
        // updates the installation and keeps the data, "0" installs from scratch.
        if (installed && plants != QStringLiteral("0")) {
            // Bring an older installation up to date; the plant stays as it is.
            server::pginstall::InstallOptions options;
            options.rolePassword = platform::system::rolePassword();
            const auto updated = server::pginstall::installErp(session, options);
            if (!updated.ok()) {
                return failed(updated.error());
            }
            out << "Planta de demonstração já existente; mantida como estava.\n";
            // Another station on the same plant gets the first station's parameters.
            added = server::pginstall::addDemoStation(session, station);
        } else {
            // The new plant gets the trimmed, upper-case station name, the same form printed
            // below.
            const auto done = installDemo(session, station.trimmed().toUpper(), out);
            if (!done.ok()) {
                return failed(done.error());
            }
            out << "Planta de demonstração criada.\n";
            added = true;
        }
        out << "Estação de trabalho: " << station.trimmed().toUpper()
            << (added ? " (parâmetros de periféricos criados)" : "") << '\n';
        // The PostgreSQL login is the demo operator's name in lower case.
        out << "Usuário do operador: " << server::kDemoOperator
            << " (login do PostgreSQL: " << QString::fromLatin1(server::kDemoOperator).toLower()
            << ")\n";
        out.flush();
    } catch (const std::exception& e) {
        // Exceptions from the queries or installers become exit code 1 with their message.
        return failed(QString::fromUtf8(e.what()));
    }
    return 0;
}

}  // namespace

const char* usageText() {
    return kUsage;
}

int runDemoCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Help is checked before parsing, so "--help" wins even beside an unknown option; it goes to
    // standard output with code 0.
    if (asksForHelp(args)) {
        out << kUsage;
        return 0;
    }
    // No flags are passed, so any option not in this list, --create included, is reported as
    // unknown.
    const Arguments p = parseArguments(
        args, {QStringLiteral("data"), QStringLiteral("server"), QStringLiteral("station")});
    if (!p.error.isEmpty()) {
        return usage(err, p.error);
    }
    if (!p.positional.isEmpty()) {
        return usage(err, QStringLiteral("unexpected argument %1").arg(p.positional.first()));
    }
    // Equal answers mean both or neither were given: "--data d --server s" is refused as
    // exclusive, no option at all as missing.
    if (p.has(QStringLiteral("data")) == p.has(QStringLiteral("server"))) {
        return usage(err, p.has(QStringLiteral("data"))
                              ? QStringLiteral("--data and --server exclude each other")
                              : QStringLiteral("--data DIR is required (or --server URI)"));
    }
    // Without --station the workstation's name is used.
    const QString station = p.value(QStringLiteral("station"), platform::system::workstationName());
    if (p.has(QStringLiteral("server"))) {
        return demoOnServer(p.value(QStringLiteral("server")), station, out, err);
    }
    // A relative DIR is made absolute against the current directory, so the printed path is the
    // full one.
    const QString folder = QFileInfo(p.value(QStringLiteral("data"))).absoluteFilePath();
    server::ErpServerOptions options = serverOptions(folder, defaultUser());
    // seedDemoPlant reports through plantSeeded and stationAdded what it added, so a second run on
    // the same folder only prints that the plant was kept.
    options.create = true;
    auto opened = server::ErpServer::open(options);
    // Open failures print the server's message as is, without the "erp-host:" prefix, and return
    // 1.
    if (!opened.ok()) {
        err << opened.error() << '\n';
        err.flush();
        return 1;
    }
    try {
        const server::DemoSeedResult seeded =
            server::seedDemoPlant(opened.value()->connection(), station);
        out << "Pasta de dados do servidor ERP: " << QDir::toNativeSeparators(folder) << '\n';
        if (seeded.plantSeeded) {
            out << "Planta de demonstração criada.\n";
        } else {
            out << "Planta de demonstração já existente; mantida como estava.\n";
        }
        out << "Estação de trabalho: " << station.trimmed().toUpper()
            << (seeded.stationAdded ? " (parâmetros de periféricos criados)" : "") << '\n';
        out << "Usuário do operador: " << opened.value()->options().user << '\n';
        out.flush();
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

// Only the run command needs a display; any other first word, or none, gives false.
bool needsScreens(const QStringList& args) {
    return !args.isEmpty() && args.first() == QStringLiteral("run");
}

// Each subcommand gets the arguments after its name: "sql -f x.sql" passes "-f x.sql" to
// runSqlCommand.
int runHost(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) {
        return usage(err, QStringLiteral("no command given"));
    }
    const QString command = args.first();
    if (command == QStringLiteral("sql")) {
        return runSqlCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("demo")) {
        return runDemoCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("run")) {
        return runRunCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("line")) {
        return runLineCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("label")) {
        return runLabelCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("check")) {
        return runCheckCommand(args.mid(1), out, err);
    }
    if (command == QStringLiteral("repair-sequences")) {
        return runRepairSequencesCommand(args.mid(1), out, err);
    }
    // Help is accepted here only as the first word; "sql --help" goes to the sql command's own
    // handling.
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        out << kUsage;
        return 0;
    }
    // Any other first word, an option such as --data included, is an unknown command with code 2.
    return usage(err, QStringLiteral("unknown command %1").arg(command));
}

}  // namespace host
