/*
 * Implements the "sql" console command. runSqlCommand parses the arguments and opens the script or
 * standard input before any server, so a bad name changes nothing. It then opens either a server
 * console through openPgConsole, or the embedded server on a data folder once folderRefusal
 * accepts the folder. Each positional argument is cut with ScriptSplitter::split and run, then the
 * input's lines go through runLines. Both feed one ConsoleSession, whose finish gives the exit
 * code. Usage errors return 2 and failures to open anything return 1.
 */
#include "host/Arguments.h"
#include "host/ConsoleSession.h"
#include "host/HostCommands.h"
#include "host/LineInput.h"
#include "host/PgConsole.h"
#include "host/ScriptSplitter.h"
#include "host/ServerSession.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace host {

namespace {

// Exit code 2 marks a usage error; the problem comes first, followed by the full usage text.
int usageError(QTextStream& err, const QString& problem) {
    err << "erp-host: " << problem << '\n' << usageText();
    err.flush();
    return 2;
}

// Feeds the lines of `input` through the splitter into the session. False once the session
// asked to end.
bool runLines(LineInput& input, ConsoleSession& session) {
    ScriptSplitter splitter;
    std::vector<ScriptUnit> units;
    QString line;
    // Runs the units collected so far in order and clears them. It stops at the first unit after
    // which the session asks to end.
    auto runUnits = [&] {
        for (const ScriptUnit& unit : units) {
            if (!session.run(unit)) {
                return false;
            }
        }
        units.clear();
        return true;
    };
    for (;;) {
        // While a unit is pending, the prompt shows the next line number, right-aligned in three
        // places: with two lines pending it is "  3  ". Otherwise it is "SQL> ".
        const QString prompt = splitter.pending()
                                   ? QStringLiteral("%1  ").arg(splitter.pendingLines() + 1, 3)
                                   : QStringLiteral("SQL> ");
        if (!input.readLine(prompt, line)) {
            break;
        }
        splitter.addLine(line, units);
        if (!runUnits()) {
            return false;
        }
    }
    // At the end of the input, an unfinished unit is completed and run, such as a last statement
    // written without ";".
    splitter.finish(units);
    return runUnits();
}

// Why the console refuses a data folder before the server looks at it, in the console's own
// words; empty when the server is to open it. A mistyped --data must never become a new folder.
QString folderRefusal(const QString& folder, bool create) {
    const QFileInfo where(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    // A folder that does not exist is accepted only when it is to be created.
    if (!where.exists()) {
        return create ? QString()
                      : QStringLiteral(
                            "the data folder \"%1\" does not exist. Check the path; "
                            "to create a new folder, ask for it (--create or "
                            "--init-demo).")
                            .arg(shown);
    }
    if (!where.isDir()) {
        return QStringLiteral("\"%1\" is not a folder.").arg(shown);
    }
    // Hidden and system entries count as content, so a folder holding only a dot file is not
    // empty. With create, an empty folder is accepted.
    if (!create && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                        QDir::System)) {
        return QStringLiteral(
                   "the folder \"%1\" is empty: it is no data folder of the embedded "
                   "ERP server (--create makes it one).")
            .arg(shown);
    }
    return QString();
}

std::unique_ptr<LineInput> standardInput() {
    // A terminal gets line editing with a history file. Any other standard input is read through a
    // QFile; nullptr tells the caller that opening it failed.
    if (standardInputIsTerminal()) {
        return std::make_unique<TerminalLineInput>(consoleHistoryFile());
    }
    auto in = std::make_unique<QFile>();
    if (!in->open(stdin, QIODevice::ReadOnly)) {
        return nullptr;
    }
    return std::make_unique<StreamLineInput>(std::move(in));
}

}  // namespace

int runSqlCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (asksForHelp(args)) {
        out << usageText();
        return 0;
    }
    const Arguments p = parseArguments(
        args,
        {QStringLiteral("data"), QStringLiteral("server"), QStringLiteral("user"),
         QStringLiteral("init-demo"), QStringLiteral("f"), QStringLiteral("file")},
        {QStringLiteral("autocommit"), QStringLiteral("stop-on-error"), QStringLiteral("create")});
    if (!p.error.isEmpty()) {
        return usageError(err, p.error);
    }
    const bool onServer = p.has(QStringLiteral("server"));
    if (onServer == p.has(QStringLiteral("data"))) {
        return usageError(err, onServer ? QStringLiteral("--data and --server exclude each other")
                                        : QStringLiteral("--data DIR or --server URI is required"));
    }
    if (onServer && p.flag(QStringLiteral("create"))) {
        return usageError(err, QStringLiteral("--create is for a data folder; --init-demo "
                                              "installs the ERP on a server"));
    }
    // -f wins over --file, because the value of --file is only the default for -f.
    const QString script = p.value(QStringLiteral("f"), p.value(QStringLiteral("file")));
    const QString station = p.value(QStringLiteral("init-demo"));
    // Standard input is read for "-f -", or when nothing else is given to run: no script, no
    // statement arguments and no --init-demo.
    const bool readStandardInput =
        script == QStringLiteral("-") ||
        (script.isEmpty() && p.positional.isEmpty() && station.isEmpty());

    // The script is opened before the server, so a mistyped name changes nothing.
    std::unique_ptr<LineInput> input;
    QString source;
    if (readStandardInput) {
        input = standardInput();
        // The source stays empty for an interactive terminal and is "<stdin>" otherwise; the
        // session receives it before the lines are run.
        source = input && input->interactive() ? QString() : QStringLiteral("<stdin>");
    } else if (!script.isEmpty()) {
        auto file = std::make_unique<QFile>(script);
        if (!file->open(QIODevice::ReadOnly | QIODevice::Text)) {
            err << "erp-host: cannot read the script " << script << ": " << file->errorString()
                << '\n';
            err.flush();
            return 1;
        }
        input = std::make_unique<StreamLineInput>(std::move(file));
        source = script;
    }
    // input is null here only when standardInput failed to open.
    if ((readStandardInput || !script.isEmpty()) && !input) {
        err << "erp-host: cannot read standard input\n";
        err.flush();
        return 1;
    }

    const ConsoleOptions consoleOptions{p.flag(QStringLiteral("autocommit")),
                                        p.flag(QStringLiteral("stop-on-error"))};
    std::unique_ptr<server::ErpServer> erp;
    std::unique_ptr<ConsoleServer> consoleServer;
    if (onServer) {
        auto opened = openPgConsole(
            {p.value(QStringLiteral("server")), p.value(QStringLiteral("user")), station}, out);
        if (!opened.ok()) {
            err << "erp-host: cannot use the server: " << opened.error() << '\n';
            err.flush();
            return 1;
        }
        consoleServer = std::move(opened).value();
    } else {
        const QString user = p.value(QStringLiteral("user"), defaultUser());
        const QString folder = p.value(QStringLiteral("data"));
        server::ErpServerOptions options = serverOptions(folder, user);
        // --init-demo implies creating the folder, so it can seed a new data folder.
        options.create = !station.isEmpty() || p.flag(QStringLiteral("create"));
        if (const QString refused = folderRefusal(folder, options.create); !refused.isEmpty()) {
            err << "erp-host: " << refused << '\n';
            err.flush();
            return 1;
        }
        auto opened = server::ErpServer::open(options);
        if (!opened.ok()) {
            // The server's own text follows, as its ORA- errors do.
            err << "erp-host: cannot open the data folder \"" << QDir::toNativeSeparators(folder)
                << "\": " << opened.error() << '\n';
            err.flush();
            return 1;
        }
        erp = std::move(opened).value();
    }
    try {
        if (erp) {
            if (!station.isEmpty()) {
                // The demo plant is seeded before the console server takes over the server's
                // handle.
                server::seedDemoPlant(erp->connection(), station);
            }
            consoleServer = embeddedConsoleServer(erp->handle());
        }
        // The session takes ownership of the console server; consoleServer is empty after this
        // line.
        ConsoleSession session(std::move(consoleServer), out, err, consoleOptions);
        bool goOn = true;
        // Each argument is a statement (or a few, cut as a script is cut), so a closing ";"
        // is accepted.
        for (const QString& argument : p.positional) {
            for (const ScriptUnit& unit : ScriptSplitter::split(argument)) {
                goOn = session.run(unit);
                if (!goOn) {
                    break;
                }
            }
            if (!goOn) {
                break;
            }
        }
        // Input is read only when no argument ended the session. runLines' answer is not needed,
        // since finish gives the exit code.
        if (goOn && input) {
            session.setSource(source);
            runLines(*input, session);
        }
        const int code = session.finish();
        out.flush();
        return code;
    } catch (const std::exception& e) {
        // Output is flushed before the error, so the results already printed come before the
        // message.
        out.flush();
        err << QString::fromUtf8(e.what()) << '\n';
        err.flush();
        return 1;
    }
}

}  // namespace host
