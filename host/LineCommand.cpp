/*
 * Implements the command-line side of `erp-host line`. runLineCommand checks the arguments, fills
 * LineRunOptions and hands them to runLine, then prints the result with printSummary and derives
 * the exit code from it. number validates each numeric option against an inclusive range and
 * leaves the caller's default when the option is absent. percentile and ms shape the timing line
 * of the summary, and stationNameProblem refuses a workstation name the station would replace.
 * Command-line problems return 2, a run that could not be made returns 1, and 0 needs one result
 * per requested box with none unexpected.
 */
#include "host/LineCommand.h"

#include "host/Arguments.h"

#include "platform/system/Workstation.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

const char* const kLineUsage =
    "usage: erp-host line --data DIR --line ID --boxes N [--seed S] [--printer-port P]\n"
    "       erp-host line --server URI --line ID --boxes N [--seed S] ...\n"
    "                     [--station NAME] [--labels DIR] [--module PATH] [--weighing-ms MS]\n"
    "                     [--label-pause-ms MS] [--box-timeout-ms MS] [--free-ports]\n"
    "                     [--print-pre-labels] [--good-only] [--create]\n"
    "  Runs the station headless (Qt's offscreen platform) on line ID with the line's\n"
    "  simulators and a label printer simulator in this process, feeds N boxes from the line's\n"
    "  pre-labels (mostly good ones, now and then a reused or unknown pre-label, a weight out of\n"
    "  range, a sample, a controller error; the same seed gives the same boxes), one after\n"
    "  another, and prints what came out. The printer listens on the station's printer port\n"
    "  unless P is given (0: a free one); --free-ports takes free controller ports too. Settings\n"
    "  changed for the run (ports, --weighing-ms) are put back afterwards, and by the next run\n"
    "  or station start when the run was killed. --labels stores each label job in DIR.\n"
    "  --print-pre-labels prints more pre-labels when the line runs out. DIR must be a data\n"
    "  folder; --create makes a new one with the demo plant. --server runs the station on the\n"
    "  ERP on a PostgreSQL server (postgresql://HOST:PORT/DATABASE, with the demo plant\n"
    "  installed by erp-host demo --server) as the login operador, whose password comes from\n"
    "  the setting database/server_password or libpq's password file. NAME (default: this\n"
    "  computer's name) has at least 4 characters. Exit code 0 when every box was fed and\n"
    "  came out as expected.\n";

// Returns 2, the exit code for a command line that is not understood, after the problem and the
// whole usage text.
int lineUsage(QTextStream& err, const QString& problem) {
    err << "erp-host: " << problem << '\n' << kLineUsage;
    err.flush();
    return 2;
}

// An absent option returns true and leaves `value` untouched, so the caller's starting value is
// the default. A non-number or an out-of-range value sets `problem` and returns false; for example
// "--boxes 0" gives "--boxes takes a whole number from 1 to 10000000".
bool number(const Arguments& p, const QString& name, qint64 low, qint64 high, qint64& value,
            QString& problem) {
    if (!p.has(name)) {
        return true;
    }
    bool ok = false;
    const qint64 n = p.value(name).toLongLong(&ok);
    if (!ok || n < low || n > high) {
        problem =
            QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(low).arg(high);
        return false;
    }
    value = n;
    return true;
}

// Always one decimal: 12.345 becomes "12.3 ms".
QString ms(double v) {
    return QString::number(v, 'f', 1) + QStringLiteral(" ms");
}

}  // namespace

// Nearest rank on a sorted copy: rank = ceil(fraction × n), and the value taken is at rank − 1.
// For 10 values, 0.5 gives rank 5, the 5th smallest, and 0.99 gives ceil(9.9) = 10, the largest. A
// fraction of 0 takes the smallest value, and the index is clamped to the last element.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void printSummary(const LineRunSummary& s, QTextStream& out) {
    out << "line " << s.line << " " << s.description << " (" << sim::lineKindName(s.kind)
        << "): " << s.boxes.size() << " boxes\n";
    out << "  booked: " << s.booked << '\n';
    int rejected = 0;
    // The total is summed first so that it prints before the per-code lines. Those lines follow
    // the map's order, sorted by error code.
    for (const auto& [code, count] : s.rejected) {
        rejected += count;
    }
    out << "  rejected: " << rejected << '\n';
    for (const auto& [code, count] : s.rejected) {
        out << "    " << code << ": " << count << '\n';
    }
    out << "  outcomes not as expected: " << s.unexpected << '\n';
    out << "  labels received: " << s.labels << " (expected " << s.expectedLabels << ")\n";
    if (s.kind == sim::LineKind::Conveyor) {
        // Answers are grouped by their first three characters, so "200 OK" counts as 200. Only 200
        // and 400 are shown apart, while the total counts every answer. operator[] reads a missing
        // code as 0.
        std::map<QString, int> answers;
        for (const QString& a : s.answers) {
            ++answers[a.left(3)];
        }
        out << "  controller answers: " << s.answers.size() << " (200: " << answers["200"]
            << ", 400: " << answers["400"] << ")\n";
    }
    if (s.kind == sim::LineKind::Plc) {
        int presented = 0;
        int taken = 0;
        // Events are counted by their leading word. An event that starts with neither word is
        // ignored.
        for (const QString& e : s.handshake) {
            presented += e.startsWith(QStringLiteral("presented")) ? 1 : 0;
            taken += e.startsWith(QStringLiteral("taken")) ? 1 : 0;
        }
        out << "  PLC handshake: " << presented << " presented, " << taken << " taken\n";
    }
    // Built from the per-box records, so with no records both lists are empty and every figure
    // prints as 0.0 ms. The weighing window is named only for serial lines.
    std::vector<double> wall;
    std::vector<double> overhead;
    for (const BoxResult& b : s.boxes) {
        wall.push_back(b.wallMs);
        overhead.push_back(b.overheadMs);
    }
    out << "  per box: median " << ms(percentile(wall, 0.5)) << ", p99 "
        << ms(percentile(wall, 0.99)) << "; without the imposed waits (label pause "
        << s.labelPauseMs << " ms"
        << (s.kind == sim::LineKind::Serial
                ? QStringLiteral(", weighing window %1 ms").arg(s.weighingMs)
                : QString())
        << "): median " << ms(percentile(overhead, 0.5)) << ", p99 "
        << ms(percentile(overhead, 0.99)) << '\n';
    // A negative share means idle time was not measured. A share of 0.0123 prints as "1.23% of a
    // core".
    if (s.idleCpuShare >= 0) {
        out << "  idle: " << QString::number(s.idleCpuShare * 100, 'f', 2) << "% of a core\n";
    }
    for (const QString& d : s.dialogs) {
        out << "  dialog closed: " << d << '\n';
    }
    out.flush();
}

QString stationNameProblem(const QString& name) {
    // The station takes a workstation name it cannot use for none and uses the computer's
    // name instead: a run under another name than the one asked for would read the wrong
    // peripheral parameters.
    if (platform::system::workstationNameFrom(name, QString()).isEmpty()) {
        return QStringLiteral(
                   "--station \"%1\" is not a workstation name the station takes (it "
                   "needs at least 4 characters, no \"?\", not \"Console\"): the "
                   "station would use this computer's name instead")
            .arg(name);
    }
    return QString();
}

// Looks only at the first word of the command line.
bool isLineCommand(const QStringList& args) {
    return !args.isEmpty() && args.first() == QStringLiteral("line");
}

int runLineCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (asksForHelp(args)) {
        out << kLineUsage;
        out.flush();
        return 0;
    }
    // The second list names the options that are flags and take no value.
    const Arguments p = parseArguments(
        args,
        {QStringLiteral("data"), QStringLiteral("server"), QStringLiteral("line"),
         QStringLiteral("boxes"), QStringLiteral("seed"), QStringLiteral("printer-port"),
         QStringLiteral("station"), QStringLiteral("labels"), QStringLiteral("module"),
         QStringLiteral("weighing-ms"), QStringLiteral("label-pause-ms"),
         QStringLiteral("box-timeout-ms")},
        {QStringLiteral("free-ports"), QStringLiteral("print-pre-labels"),
         QStringLiteral("good-only"), QStringLiteral("create")});
    if (!p.error.isEmpty()) {
        return lineUsage(err, p.error);
    }
    if (!p.positional.isEmpty()) {
        return lineUsage(err, QStringLiteral("unexpected argument %1").arg(p.positional.first()));
    }
    const bool onServer = p.has(QStringLiteral("server"));
    // Equality catches both wrong cases at once: both options given, or neither.
    if (onServer == p.has(QStringLiteral("data"))) {
        return lineUsage(err, onServer ? QStringLiteral("--data and --server exclude each other")
                                       : QStringLiteral("--data is required (or --server URI)"));
    }
    if (onServer && p.flag(QStringLiteral("create"))) {
        return lineUsage(err, QStringLiteral("--create is for a data folder; erp-host demo "
                                             "--server installs the demo plant on a server"));
    }
    // Checked here because number() accepts an absent option.
    for (const char* required : {"line", "boxes"}) {
        if (!p.has(QString::fromLatin1(required))) {
            return lineUsage(err, QStringLiteral("--%1 is required").arg(required));
        }
    }
    LineRunOptions o;
    if (onServer) {
        o.serverUri = p.value(QStringLiteral("server")).trimmed();
    } else {
        o.folder = QFileInfo(p.value(QStringLiteral("data"))).absoluteFilePath();
    }
    o.create = p.flag(QStringLiteral("create"));
    o.station = p.value(QStringLiteral("station"));
    // Only a given name is checked. An empty station leaves the choice to the station, which uses
    // this computer's name.
    if (p.has(QStringLiteral("station"))) {
        if (const QString why = stationNameProblem(o.station); !why.isEmpty()) {
            return lineUsage(err, why);
        }
    }
    o.module = p.value(QStringLiteral("module"));
    o.labelsFolder = p.value(QStringLiteral("labels"));
    o.freePorts = p.flag(QStringLiteral("free-ports"));
    o.stream.printPreLabels = p.flag(QStringLiteral("print-pre-labels"));
    // Without --good-only the stream keeps the default mix of its options.
    if (p.flag(QStringLiteral("good-only"))) {
        o.stream.mix = sim::BoxMix::onlyGood();
    }
    // The starting values are the defaults. -1 keeps the port, weighing window or pause of the
    // station or line, as LineRunOptions describes. timeout starts from LineRunOptions' 30000 ms,
    // so it stays when the option is absent.
    qint64 line = 0;
    qint64 boxes = 0;
    qint64 seed = 1;
    qint64 printer = -1;
    qint64 weighing = -1;
    qint64 pause = -1;
    qint64 timeout = o.boxTimeoutMs;
    QString problem;
    // The checks stop at the first bad option, and only that one is reported.
    if (!number(p, QStringLiteral("line"), 1, 999999, line, problem) ||
        !number(p, QStringLiteral("boxes"), 1, 10000000, boxes, problem) ||
        !number(p, QStringLiteral("seed"), 0, 999999999, seed, problem) ||
        !number(p, QStringLiteral("printer-port"), 0, 65535, printer, problem) ||
        !number(p, QStringLiteral("weighing-ms"), 0, 600000, weighing, problem) ||
        !number(p, QStringLiteral("label-pause-ms"), 0, 600000, pause, problem) ||
        !number(p, QStringLiteral("box-timeout-ms"), 100, 3600000, timeout, problem)) {
        return lineUsage(err, problem);
    }
    // Every accepted range fits in an int, so the casts keep the values.
    o.line = static_cast<int>(line);
    o.boxes = static_cast<int>(boxes);
    o.stream.seed = static_cast<quint64>(seed);
    o.printerPort = static_cast<int>(printer);
    o.weighingMs = static_cast<int>(weighing);
    o.labelPauseMs = static_cast<int>(pause);
    o.boxTimeoutMs = static_cast<int>(timeout);

    // Progress during the run goes to `out`, the same stream the summary is printed on.
    const auto summary = runLine(o, out);
    if (!summary) {
        err << "erp-host: " << summary.error() << '\n';
        err.flush();
        return 1;
    }
    printSummary(summary.value(), out);
    // An early stop is told on `err` after the summary. The exit code is still 1, because fewer
    // boxes were recorded than asked for.
    if (!summary.value().stoppedEarly.isEmpty()) {
        err << "erp-host: the stream stopped after " << summary.value().boxes.size() << " of "
            << o.boxes << " boxes: " << summary.value().stoppedEarly << '\n';
        err.flush();
    }
    // 0 only when no outcome was unexpected and the summary holds one result per requested box.
    return summary.value().unexpected == 0 &&
                   static_cast<int>(summary.value().boxes.size()) == o.boxes
               ? 0
               : 1;
}

}  // namespace host
