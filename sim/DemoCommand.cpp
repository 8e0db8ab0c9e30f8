// devsim demo: every automated line of a plant simulated at once, for the live demo. It starts
// the label printer and one simulator per kind of line, prints where each can be reached and
// then "ready", and every few seconds hands each line whose station reads the next box of the
// line's stream (mostly good boxes, now and then a reused or unknown pre-label, a weight out of
// range, a sample, a controller's error text). It runs until it is stopped (Ctrl+C, SIGTERM),
// and also stops when the process that started it ends.
#include "sim/DemoCommand.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/db/DbError.h"
#include "server/DemoPlant.h"
#include "sim/BoxStream.h"
#include "sim/DemoHandFeed.h"
#include "sim/DemoLines.h"
#include "sim/DevsimSupport.h"
#include "sim/LineFeeder.h"

namespace devsim {

namespace {

// One line of the plant with its stream and the box that waits for the line to take it.
struct DemoStream {
    std::unique_ptr<sim::BoxStream> stream;
    std::optional<sim::StreamBox> waiting;
    bool unconfirmed = false;  // `waiting` was fed and awaits the line's confirmation
    bool exhausted = false;
};

// The line's weighing window in milliseconds.
platform::Result<qint64> weighingWindowMs(const sim::ErpPlace& place, int line) {
    auto opened = sim::ErpLink::open({place, QString::fromLatin1(server::kDemoOperator), false});
    if (!opened) {
        return platform::Result<qint64>::failure(opened.error());
    }
    try {
        return static_cast<qint64>(
            opened.value()
                ->scalar(QStringLiteral("SELECT TIMEOUT_PESAGEM FROM KORVA_PCP.LINHA_PRODUCAO "
                                        "WHERE ID_LINHA_PRODUCAO = :linha"),
                         {{QStringLiteral("linha"), platform::db::Value::fromFloat(line)}})
                .asFloat());
    } catch (const platform::db::DbError& e) {
        return platform::Result<qint64>::failure(e.text());
    }
}

platform::Result<std::set<int>> lineList(const QString& text) {
    std::set<int> lines;
    for (const QString& item : text.split(u',', Qt::SkipEmptyParts)) {
        const auto line = number(QStringLiteral("a line number"), item.trimmed(), 1, 999999999);
        if (!line) {
            return platform::Result<std::set<int>>::failure(line.error());
        }
        lines.insert(static_cast<int>(line.value()));
    }
    return lines;
}

void boxTaken(DemoStream& line) {
    say(QStringLiteral("line %1 box %2").arg(line.stream->line()).arg(line.waiting->describe()));
    line.waiting.reset();
    line.unconfirmed = false;
}

// Between two turns: a box that awaits confirmation is confirmed as soon as it was read.
void watchLine(DemoStream& line, const sim::DemoLines& demo) {
    if (line.unconfirmed && demo.seenTaken(line.stream->kind())) {
        boxTaken(line);
    }
}

// Hands the line its next box when it can take one; a box the line refused waits for the
// next turn, so that no box of the stream is skipped.
void feedLine(DemoStream& line, sim::DemoLines& demo) {
    const sim::LineKind kind = line.stream->kind();
    if (line.unconfirmed) {
        if (!demo.taken(kind)) {
            line.unconfirmed = false;
            return;
        }
        boxTaken(line);
    }
    if (line.exhausted || !demo.ready(kind)) {
        return;
    }
    if (!line.waiting) {
        auto box = line.stream->next();
        if (!box) {
            complain(QStringLiteral("devsim: line %1: %2; its stream stops")
                         .arg(line.stream->line())
                         .arg(box.error()));
            line.exhausted = true;
            return;
        }
        line.waiting = std::move(box).value();
    }
    const auto text = sim::boxText(kind, *line.waiting);
    if (!text) {
        complain(QStringLiteral("devsim: line %1: %2").arg(line.stream->line()).arg(text.error()));
        line.waiting.reset();
        return;
    }
    if (demo.feed(kind, text.value(), static_cast<double>(line.waiting->grams) / 1000.0)) {
        if (sim::DemoLines::confirmsLater(kind)) {
            line.unconfirmed = true;
        } else {
            boxTaken(line);
        }
    }
}

}  // namespace

int runDemo(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Every automated line of a plant at once, for a live demo: the label printer and\n"
        "one simulator per kind of line (PLC, packing controller, conveyor controller, serial\n"
        "reader and scale), each fed with the next box of its line's stream every few seconds\n"
        "while a station reads the line. Prints where each simulator can be reached (the\n"
        "serial devices as KORVA_SERIAL_COM4= and KORVA_SERIAL_COM3=), then \"ready\", then a\n"
        "line per box and per event. With --control-port a person puts boxes on a line by hand:\n"
        "\"LINE TEXT\", TEXT as the line's own devsim command takes it (\"box PRODUCT PRELABEL\n"
        "GRAMS [PIECES]\" on every line but the packer's, \"CODE PRODUCT PIECES KG\" or\n"
        "\"noread\" there). Stops on Ctrl+C or SIGTERM, and when its parent ends."));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("The data folder of the plant (must exist)."),
                                  QStringLiteral("dir"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("The plant's PostgreSQL server (postgresql://HOST:PORT/DATABASE), in place "
                       "of --data; the password comes from the settings or libpq's password "
                       "file."),
        QStringLiteral("uri"));
    const QCommandLineOption interval(
        QStringLiteral("interval"),
        QStringLiteral("Seconds between two boxes of a line; 0 feeds no boxes."),
        QStringLiteral("seconds"), QStringLiteral("5"));
    const QCommandLineOption labels(QStringLiteral("labels"),
                                    QStringLiteral("Folder of the printed labels (default: "
                                                   "the folder labels in the data folder, or "
                                                   "in the current folder with --server)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption linesOption(QStringLiteral("lines"),
                                         QStringLiteral("The lines to simulate, comma separated."),
                                         QStringLiteral("list"), QStringLiteral("1,2,3,4"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the box streams."), QStringLiteral("n"),
                                  QStringLiteral("1"));
    const QCommandLineOption plcPort(QStringLiteral("plc-port"),
                                     QStringLiteral("Port of the PLC (0 picks a free one)."),
                                     QStringLiteral("port"), QStringLiteral("4840"));
    const QCommandLineOption packerPort(
        QStringLiteral("packer-port"),
        QStringLiteral("Port of the packing controller (0 picks a free one)."),
        QStringLiteral("port"), QStringLiteral("9101"));
    const QCommandLineOption conveyorPort(
        QStringLiteral("conveyor-port"),
        QStringLiteral("The station's port the conveyor controller connects to."),
        QStringLiteral("port"), QStringLiteral("9102"));
    const QCommandLineOption printerPort(
        QStringLiteral("printer-port"),
        QStringLiteral("Port of the label printer (0 picks a free one)."), QStringLiteral("port"),
        QStringLiteral("9100"));
    const QCommandLineOption controlPort = controlPortOption();
    parser.addOptions({data, server, interval, labels, linesOption, seed, plcPort, packerPort,
                       conveyorPort, printerPort, controlPort});
    parser.process(args);

    // The stop signals are waited for, also the one that comes when the parent ends; they
    // are blocked before any simulator starts a thread.
    const pid_t parent = ::getppid();
    blockStopSignals();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that has already gone sends no signal: the simulators stop now, and say why,
    // since whoever reads their log would otherwise find it empty.
    if (parent == 1 || ::getppid() != parent) {
        return fail(QStringLiteral(
            "the program that started the simulators has ended; they stop with it (start them "
            "from a shell or script that stays while they run, as ./run demo does)"));
    }

    if (parser.isSet(data) == parser.isSet(server)) {
        return fail(QStringLiteral("give either --data DIR or --server URI"));
    }
    if (parser.isSet(data) && !QFileInfo(parser.value(data)).isDir()) {
        return fail(QStringLiteral("--data must name an existing data folder"));
    }
    const sim::ErpPlace place{parser.isSet(data) ? parser.value(data) : QString(),
                              parser.value(server)};
    bool secondsOk = false;
    const double seconds = parser.value(interval).toDouble(&secondsOk);
    if (!secondsOk || seconds < 0 || seconds > 3600) {
        return fail(QStringLiteral("--interval must be from 0 to 3600 seconds"));
    }
    const auto lines = lineList(parser.value(linesOption));
    const auto seedValue = number(parser, seed, 0, std::numeric_limits<qint64>::max());
    if (!lines || !seedValue) {
        return fail(!lines ? lines.error() : seedValue.error());
    }
    sim::DemoPorts ports;
    for (const auto& [option, port, low] :
         {std::tuple{&plcPort, &ports.plc, 0}, std::tuple{&packerPort, &ports.packer, 0},
          std::tuple{&conveyorPort, &ports.conveyor, 1},
          std::tuple{&printerPort, &ports.printer, 0}}) {
        const auto value = number(parser, *option, low, 65535);
        if (!value) {
            return fail(value.error());
        }
        *port = static_cast<quint16>(value.value());
    }

    std::vector<DemoStream> streams;
    std::set<sim::LineKind> kinds;
    qint64 weighingPauseMs = 0;
    for (const int line : lines.value()) {
        sim::BoxStreamOptions options;
        options.seed = static_cast<quint64>(seedValue.value()) + static_cast<quint64>(line);
        options.printPreLabels = true;
        auto stream = sim::BoxStream::open(place, line, options);
        if (!stream) {
            return fail(QStringLiteral("line %1: %2").arg(line).arg(stream.error()));
        }
        if (!kinds.insert(stream.value()->kind()).second) {
            return fail(QStringLiteral("line %1: another line of kind %2 is simulated already")
                            .arg(line)
                            .arg(sim::lineKindName(stream.value()->kind())));
        }
        DemoStream demoStream{std::move(stream).value()};
        if (demoStream.stream->kind() == sim::LineKind::Serial) {
            const auto window = weighingWindowMs(place, line);
            if (!window) {
                return fail(QStringLiteral("line %1: %2").arg(line).arg(window.error()));
            }
            // The station keeps the last weight of the line's whole weighing window: the next
            // box comes only after the window closed.
            weighingPauseMs = window.value() + 1000;
        }
        streams.push_back(std::move(demoStream));
    }
    const QString labelFolder = parser.isSet(labels)
                                    ? parser.value(labels)
                                    : QDir(place.onServer() ? QDir::currentPath() : place.folder)
                                          .filePath(QStringLiteral("labels"));
    auto started =
        sim::DemoLines::start(kinds, labelFolder, ports, [](const QString& event) { say(event); });
    if (!started) {
        return fail(started.error());
    }
    std::unique_ptr<sim::DemoLines> demo = std::move(started).value();
    demo->setWeighingPauseMs(weighingPauseMs);
    for (const QString& where : demo->describe()) {
        say(where);
    }
    for (const DemoStream& line : streams) {
        say(QStringLiteral("line %1 (%2): %3")
                .arg(line.stream->line())
                .arg(line.stream->supplier(), sim::lineKindName(line.stream->kind())));
    }
    std::map<int, sim::LineKind> kindOfLine;
    for (const DemoStream& line : streams) {
        kindOfLine[line.stream->line()] = line.stream->kind();
    }
    DemoHandFeed byHand(kindOfLine);
    const auto control = startControlPort(
        parser, controlPort, [&byHand](const QString& input) { return byHand.take(input); });
    if (!control) {
        return fail(control.error());
    }
    say(QStringLiteral("ready"));

    // The scale writes every 100 ms; the lines are fed on the interval's beat.
    const qint64 beatMs = static_cast<qint64>(seconds * 1000);
    QElapsedTimer clock;
    clock.start();
    qint64 nextBeat = 0;
    while (!waitForStop(100)) {
        demo->tick();
        byHand.feed(*demo, clock.elapsed());
        for (DemoStream& line : streams) {
            watchLine(line, *demo);
        }
        if (beatMs > 0 && clock.elapsed() >= nextBeat) {
            for (DemoStream& line : streams) {
                feedLine(line, *demo);
            }
            nextBeat = clock.elapsed() + beatMs;
        }
    }
    byHand.close();
    say(QStringLiteral("stopped"));
    return 0;
}

}  // namespace devsim
