/*
 * Implements the check and repair-sequences commands. Each one passes its command line to
 * folderOf, which returns the --data folder or sets the exit code: 0 for help, 2 for a usage
 * problem, 1 for a folder that is not a directory. The command then hands the folder to the
 * server's storage maintenance and prints one line per result.
 */
#include "host/StorageCommands.h"

#include <optional>

#include "host/Arguments.h"
#include "server/StorageMaintenance.h"

#include <QDir>
#include <QFileInfo>

namespace host {

namespace {

// Exit code of a malformed command line, kept apart from 1, which these commands return when they
// ran and something failed.
constexpr int kUsageError = 2;

// The folder named by --data, or the exit code of a command line that does not name one.
std::optional<QString> folderOf(const QString& command, const QStringList& args, QTextStream& out,
                                QTextStream& err, int* code) {
    const QString usage = QStringLiteral("usage: erp-host %1 --data DIR\n").arg(command);
    if (asksForHelp(args)) {
        out << usage;
        *code = 0;
        return std::nullopt;
    }
    const Arguments a = parseArguments(args, {QStringLiteral("data")});
    QString problem = a.error;
    // Problems are checked in order and only the first is reported: a parse error, then a stray
    // positional argument, then a missing --data. For example, "check x" reports "unexpected
    // argument x" even when --data is also missing.
    if (problem.isEmpty() && !a.positional.isEmpty()) {
        problem = QStringLiteral("unexpected argument %1").arg(a.positional.first());
    }
    if (problem.isEmpty() && !a.has(QStringLiteral("data"))) {
        problem = QStringLiteral("--data DIR is required");
    }
    if (!problem.isEmpty()) {
        err << "erp-host: " << problem << '\n' << usage;
        *code = kUsageError;
        return std::nullopt;
    }
    const QString folder = a.value(QStringLiteral("data"));
    // A path that does not exist, or names a file, exits with 1 rather than the usage code.
    if (!QFileInfo(folder).isDir()) {
        err << "A pasta de dados \"" << QDir::toNativeSeparators(folder) << "\" não existe.\n";
        *code = 1;
        return std::nullopt;
    }
    return folder;
}

}  // namespace

int runCheckCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    int code = 0;
    const std::optional<QString> folder = folderOf(QStringLiteral("check"), args, out, err, &code);
    if (!folder) {
        return code;
    }
    bool allOk = true;
    for (const server::FileCheck& check : server::checkDataFolder(*folder)) {
        out << check.file << ": " << check.detail << '\n';
        // Every file is still printed after a failure; the result becomes 1 as soon as any check
        // fails.
        allOk = allOk && check.ok;
    }
    out.flush();
    return allOk ? 0 : 1;
}

int runRepairSequencesCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    int code = 0;
    const std::optional<QString> folder =
        folderOf(QStringLiteral("repair-sequences"), args, out, err, &code);
    if (!folder) {
        return code;
    }
    const auto repaired = server::repairSequences(*folder);
    if (!repaired.ok()) {
        err << repaired.error() << '\n';
        return 1;
    }
    for (const server::SequenceRepair& r : repaired.value()) {
        // nextValue is a double printed with no decimals, so 41.0 prints as "41".
        out << r.name << ": próximo valor " << QString::number(r.nextValue, 'f', 0) << " ("
            << r.basis << ")\n";
    }
    out.flush();
    return 0;
}

}  // namespace host
