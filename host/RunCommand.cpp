/*
 * Implements the "run" command: it opens the ERP data, either a local folder or a server, prepares
 * the session and starts the station module inside a Qt screen application. parseRun turns the
 * arguments into RunOptions and checks them. checkRunArguments only validates and opens nothing.
 * runRunCommand calls checkRunArguments first, parses again, opens the link and restores left-over
 * line overrides. It then seeds the demo plant on an embedded server, checks the company, hands
 * the session over, and loads and opens the module. Argument problems return 2, failures at run
 * time 1 and success 0.
 */
#include "host/Arguments.h"
#include "host/HandOver.h"
#include "host/HostCommands.h"
#include "host/LineCommandOverrides.h"
#include "host/ServerSession.h"
#include "host/StationModule.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/Workstation.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/pg/PgSession.h"
#include "sim/ErpLink.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <map>
#include <memory>

namespace host {

namespace {

// Exactly one of folder and serverUri is filled. language and company keep "1" when not given.
struct RunOptions {
    QString folder;
    QString serverUri;
    QString user;
    QString station;
    QString language = QStringLiteral("1");
    QString company = QStringLiteral("1");
    bool modal = true;
    QString module;
};

bool parseRun(const QStringList& args, RunOptions& o, QString& problem) {
    const Arguments p =
        parseArguments(args,
                       {QStringLiteral("data"), QStringLiteral("server"), QStringLiteral("user"),
                        QStringLiteral("station"), QStringLiteral("language"),
                        QStringLiteral("company"), QStringLiteral("module")},
                       {QStringLiteral("non-modal")});
    if (!p.error.isEmpty()) {
        problem = p.error;
        return false;
    }
    if (!p.positional.isEmpty()) {
        problem = QStringLiteral("unknown argument %1").arg(p.positional.first());
        return false;
    }
    // Equal answers mean both options are present or both are absent. The message tells the user
    // which of the two it was.
    if (p.has(QStringLiteral("data")) == p.has(QStringLiteral("server"))) {
        problem = p.has(QStringLiteral("data"))
                      ? QStringLiteral("--data and --server exclude each other")
                      : QStringLiteral("--data DIR is required (or --server URI)");
        return false;
    }
    if (p.has(QStringLiteral("data"))) {
        // Made absolute from the current directory, so the folder printed and used later is the
        // full path.
        o.folder = QFileInfo(p.value(QStringLiteral("data"))).absoluteFilePath();
    }
    o.serverUri = p.value(QStringLiteral("server")).trimmed();
    o.user = p.value(QStringLiteral("user"));
    o.station = p.value(QStringLiteral("station"));
    o.language = p.value(QStringLiteral("language"), o.language).trimmed();
    o.company = p.value(QStringLiteral("company"), o.company).trimmed();
    o.modal = !p.flag(QStringLiteral("non-modal"));
    o.module = p.value(QStringLiteral("module"));
    // The module would take any other language number for Portuguese without a word.
    if (o.language != QStringLiteral("1") && o.language != QStringLiteral("2") &&
        o.language != QStringLiteral("3")) {
        problem =
            QStringLiteral("language %1 is not one of 1 (Portuguese), 2 (Spanish), 3 (English)")
                .arg(o.language);
        return false;
    }
    bool number = false;
    // The code is stored back in canonical form: " 007" is trimmed to "007", read as 7 and kept as
    // "7". A zero, a negative number or a text that is not a number is refused.
    const qlonglong company = o.company.toLongLong(&number);
    if (!number || company <= 0) {
        problem = QStringLiteral("company %1 is not a company code").arg(o.company);
        return false;
    }
    o.company = QString::number(company);
    return true;
}

// Exit code 2 marks a usage error; the problem comes first, followed by the full usage text.
int runUsage(QTextStream& err, const QString& problem) {
    err << "erp-host: " << problem << '\n' << usageText();
    err.flush();
    return 2;
}

// Whether the company is registered in the data folder.
bool companyRegistered(platform::db::Connection& connection, const QString& company) {
    platform::db::Query q(connection);
    q.setSql(QStringLiteral(
        "SELECT COUNT(*) N FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :codigo_empresa"));
    // The company code is bound as a floating-point number and the count is read the same way; "7"
    // is bound as 7.0, and any count above 0 means the company is registered.
    q.setFloat(QStringLiteral("codigo_empresa"), company.toDouble());
    q.open();
    const bool found = q.field(0).asFloat() > 0;
    q.close();
    return found;
}

}  // namespace

// Returns the exit code when the command must end now: 0 after help is shown, 2 after bad
// arguments. Returns nullopt when the run may go on.
std::optional<int> checkRunArguments(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (asksForHelp(args)) {
        out << usageText();
        out.flush();
        return 0;
    }
    RunOptions o;
    QString problem;
    if (!parseRun(args, o, problem)) {
        return runUsage(err, problem);
    }
    return std::nullopt;
}

int runRunCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (const auto code = checkRunArguments(args, out, err)) {
        return *code;
    }
    RunOptions o;
    QString problem;
    // The result is not checked because checkRunArguments has just accepted the same arguments.
    parseRun(args, o, problem);
    // Only a QApplication, not a plain QCoreApplication, can show the module's screens; without
    // one the command fails with 1.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        err << "erp-host run needs a screen application\n";
        err.flush();
        return 1;
    }
    // The given user, or the default user, is trimmed and upper-cased; " demo " becomes "DEMO".
    const QString user = (o.user.isEmpty() ? defaultUser() : o.user).trimmed().toUpper();
    // The module finds its station by the remote-desktop client's name, as on a terminal
    // server; a station chosen here is passed to it that way.
    if (!o.station.isEmpty()) {
        qputenv("ClientName", o.station.toUtf8());
    }
    // The station that is printed: the workstation's own name when none was given, otherwise the
    // given name, trimmed and upper-cased.
    const QString station =
        o.station.isEmpty() ? platform::system::workstationName() : o.station.trimmed().toUpper();

    const sim::ErpPlace place{o.folder, o.serverUri};
    // The demo's road: a new folder is seeded with the demo plant.
    auto opened = sim::ErpLink::open({place, user, true});
    if (!opened.ok()) {
        err << (place.onServer() ? "erp-host: cannot use the server: " : "") << opened.error()
            << '\n';
        err.flush();
        return 1;
    }
    // module is declared after link, so it is destroyed before the link, while the link still
    // exists.
    const std::unique_ptr<sim::ErpLink> link = std::move(opened).value();
    StationModule module;
    try {
        // A line runner that was killed may have left its run's ports in the settings.
        QString leftOver;
        line::restoreLeftOverrides(*link, line::journalFolder(place), &leftOver);
        // Whatever the restore reports is passed on to the error stream before anything else is
        // printed.
        err << leftOver;
        // Only an embedded link gets the demo plant seeded for the station. Any other link prints
        // the server's name instead of a data folder.
        if (server::ErpServer* erp = link->embedded()) {
            const server::DemoSeedResult seeded = server::seedDemoPlant(erp->connection(), station);
            out << "Pasta de dados do servidor ERP: " << QDir::toNativeSeparators(o.folder) << '\n';
            if (seeded.plantSeeded) {
                out << "Planta de demonstração criada.\n";
            }
        } else {
            out << "Servidor ERP: " << link->postgres()->serverName() << '\n';
        }
        out << "Estação de trabalho: " << station << '\n';
        out.flush();

        // The company is checked before handOver and before the module is loaded, so an unknown
        // code stops the run before any screen opens.
        if (!companyRegistered(link->connection(), o.company)) {
            err << "erp-host: company " << o.company << " is not registered in "
                << (place.onServer() ? link->postgres()->serverName()
                                     : QDir::toNativeSeparators(o.folder))
                << '\n';
            err.flush();
            return 1;
        }
        handOver(link->connection(), place.name(), link->login(), o.company, o.language);

        const QString path = o.module.isEmpty() ? defaultModulePath() : o.module;
        const platform::Result<bool> loaded = module.load(path);
        if (!loaded) {
            err << "erp-host: cannot load the station module: " << loaded.error() << '\n';
            err.flush();
            return 1;
        }
        module.open(link->handle(), o.modal);
        // With --non-modal, the Qt event loop runs here until it ends. module.exit() follows in
        // both cases.
        if (!o.modal) {
            QApplication::exec();
        }
        module.exit();
    } catch (const std::exception& e) {
        err << QString::fromUtf8(e.what()) << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

}  // namespace host
