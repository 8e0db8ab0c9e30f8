#include "host/HostCommands.h"

#include "host/ResultPrinter.h"
#include "host/ServerSession.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/system/Workstation.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace host {

namespace {

constexpr int kUsageError = 2;

const char* const kUsage =
    "usage: erp-host sql --data DIR [--user NAME] [--init-demo STATION] STATEMENT...\n"
    "       erp-host demo --data DIR [--station NAME]\n"
    "       erp-host run --data DIR [--user NAME] [--station NAME] [--language N] [--company N]\n"
    "                    [--non-modal] [--module PATH]\n";

// Options of the form "--name value" and the remaining positional arguments.
struct Parsed {
    std::map<QString, QString> options;
    QStringList positional;
    QString error;
};

Parsed parse(const QStringList& args, const QStringList& known) {
    Parsed p;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--")) {
            p.positional += args.mid(i + 1);
            break;
        }
        if (a.startsWith(QStringLiteral("--"))) {
            const QString name = a.mid(2);
            if (!known.contains(name)) {
                p.error = QStringLiteral("unknown option %1").arg(a);
                return p;
            }
            if (i + 1 >= args.size()) {
                p.error = QStringLiteral("option %1 needs a value").arg(a);
                return p;
            }
            p.options[name] = args[++i];
            continue;
        }
        p.positional << a;
    }
    return p;
}

int usage(QTextStream& err, const QString& problem) {
    err << "erp-host: " << problem << '\n' << kUsage;
    err.flush();
    return kUsageError;
}

}  // namespace

int runSqlCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Parsed p =
        parse(args, {QStringLiteral("data"), QStringLiteral("user"), QStringLiteral("init-demo")});
    if (!p.error.isEmpty()) {
        return usage(err, p.error);
    }
    if (!p.options.contains(QStringLiteral("data"))) {
        return usage(err, QStringLiteral("--data DIR is required"));
    }
    const QString station = p.options.contains(QStringLiteral("init-demo"))
                                ? p.options.at(QStringLiteral("init-demo"))
                                : QString();
    if (p.positional.isEmpty() && station.isEmpty()) {
        return usage(err, QStringLiteral("no statement given"));
    }
    const QString user = p.options.contains(QStringLiteral("user"))
                             ? p.options.at(QStringLiteral("user"))
                             : defaultUser();
    auto opened =
        server::ErpServer::open(serverOptions(p.options.at(QStringLiteral("data")), user));
    if (!opened.ok()) {
        err << opened.error() << '\n';
        err.flush();
        return 1;
    }
    server::ErpServer& erp = *opened.value();
    try {
        if (!station.isEmpty()) {
            server::seedDemoPlant(erp.connection(), station);
        }
        platform::db::Connection connection(QStringLiteral("ERP_HOST_CONSOLE"));
        connection.attach(erp.handle());
        for (const QString& statement : p.positional) {
            platform::db::Query query(connection);
            query.setSql(statement);
            query.open();
            if (query.fieldCount() > 0) {
                out << consoleTable(query);
            } else {
                out << query.rowsAffected() << '\n';
            }
            query.close();
            out.flush();
        }
        connection.detach();
    } catch (const std::exception& e) {
        out.flush();
        err << QString::fromUtf8(e.what()) << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

int runDemoCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Parsed p = parse(args, {QStringLiteral("data"), QStringLiteral("station")});
    if (!p.error.isEmpty()) {
        return usage(err, p.error);
    }
    if (!p.positional.isEmpty()) {
        return usage(err, QStringLiteral("unexpected argument %1").arg(p.positional.first()));
    }
    if (!p.options.contains(QStringLiteral("data"))) {
        return usage(err, QStringLiteral("--data DIR is required"));
    }
    const QString folder = QFileInfo(p.options.at(QStringLiteral("data"))).absoluteFilePath();
    const QString station = p.options.contains(QStringLiteral("station"))
                                ? p.options.at(QStringLiteral("station"))
                                : platform::system::workstationName();
    auto opened = server::ErpServer::open(serverOptions(folder, defaultUser()));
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

bool needsScreens(const QStringList& args) {
    return !args.isEmpty() && args.first() == QStringLiteral("run");
}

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
    if (command == QStringLiteral("--help") || command == QStringLiteral("help")) {
        out << kUsage;
        return 0;
    }
    return usage(err, QStringLiteral("unknown command %1").arg(command));
}

}  // namespace host
