// The devsim commands of the line controllers and the label printer: plc, packer, conveyor and
// printer. Each prints where it can be reached as its first line, then one line per event,
// takes its input line by line from standard input (and from a control port with
// --control-port, for one started in the background), and runs until it is stopped (Ctrl+C,
// SIGTERM), also after its input ended.
#include "sim/DevsimLines.h"

#include <QCommandLineParser>

#include <memory>

#include "sim/ConveyorSimulator.h"
#include "sim/DevsimSupport.h"
#include "sim/PackerSimulator.h"
#include "sim/PlcSimulator.h"
#include "sim/PrinterSimulator.h"

namespace devsim {

namespace {

// Each command shares the "--port" option name and value name, but has its own default and help
// text.
QCommandLineOption portOption(const QString& defaultPort, const QString& what) {
    return QCommandLineOption(QStringLiteral("port"), what, QStringLiteral("port"), defaultPort);
}

}  // namespace

// Parses and checks the options, starts the PLC simulator, and prints its server name and tag map.
// It then queues the --boxes readings, opens the optional control port and reads standard input,
// all through the one `queue` handler.
int runPlc(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A programmable controller of an \"Asuan\" line, serving its tags as Modbus registers\n"
        "over Modbus TCP to libopcclient.so. Prints its server name (the station's tag server\n"
        "parameter) first, then the tag map the library needs for it. Each line of\n"
        "standard input is a reading to put on the line, or \"box PRODUCT PRELABEL GRAMS\n"
        "[PIECES]\" for one in the station's reading format; --control-port takes the same\n"
        "lines over TCP. The handshake is printed as it happens."));
    parser.addHelpOption();
    // A port of 0 is accepted, so the simulator may take a free port; the server name printed
    // below then shows the port it took.
    const QCommandLineOption port = portOption(
        QStringLiteral("4840"), QStringLiteral("TCP port on 127.0.0.1 (0 picks a free one)."));
    const QCommandLineOption ident(QStringLiteral("ident-tag"),
                                   QStringLiteral("Name of the identifier tag."),
                                   QStringLiteral("name"), QStringLiteral("Esteira.Identificador"));
    const QCommandLineOption write(QStringLiteral("write-tag"),
                                   QStringLiteral("Name of the write tag."), QStringLiteral("name"),
                                   QStringLiteral("Esteira.Pronto"));
    const QCommandLineOption read(QStringLiteral("read-tag"),
                                  QStringLiteral("Base name of the data tags (NAME[0], ...)."),
                                  QStringLiteral("name"), QStringLiteral("Esteira.Dados"));
    const QCommandLineOption dataTags(QStringLiteral("data-tags"),
                                      QStringLiteral("Number of data tags."), QStringLiteral("n"),
                                      QStringLiteral("32"));
    const QCommandLineOption noWait(
        QStringLiteral("no-wait-ready"),
        QStringLiteral("Show the next box without waiting for the station's \"1\"."));
    const QCommandLineOption boxes(QStringLiteral("boxes"),
                                   QStringLiteral("Readings to queue at start, comma separated."),
                                   QStringLiteral("list"));
    const QCommandLineOption controlPort = controlPortOption();
    parser.addOptions({port, ident, write, read, dataTags, noWait, boxes, controlPort});
    // QCommandLineParser::process() handles --help and ends the process on an unknown option, so
    // only valid option names reach the checks below.
    parser.process(args);

    const auto portNumber = number(parser, port, 0, 65535);
    const auto tags = number(parser, dataTags, 1, 1000);
    // Reports only the first failing option: the port is checked before the tag count.
    if (!portNumber || !tags) {
        return fail(!portNumber ? portNumber.error() : tags.error());
    }
    sim::PlcOptions options;
    options.identifierTag = parser.value(ident);
    options.writeTag = parser.value(write);
    options.readTag = parser.value(read);
    options.dataTags = static_cast<int>(tags.value());
    options.waitForReady = !parser.isSet(noWait);
    // Stop signals are blocked before the simulator starts its threads, which inherit the blocked
    // mask under POSIX.
    blockStopSignals();
    auto started = sim::PlcSimulator::start(options, static_cast<quint16>(portNumber.value()));
    if (!started) {
        return fail(started.error());
    }
    // Held by a shared pointer so that each copy of the handler, for the control port and for
    // standard input, keeps the simulator alive.
    std::shared_ptr<sim::PlcSimulator> plc = std::move(started).value();
    plc->setEventListener([](const sim::PlcEvent& e) { say(e.describe()); });
    say(plc->serverName());
    for (const QString& tag : plc->tagMap().split(u'\n', Qt::SkipEmptyParts)) {
        say(QStringLiteral("tag map: ") + tag);
    }
    // A blank line is ignored and answered with no error. Any other line is either a "box ..."
    // shorthand, turned into a reading, or taken as the reading itself.
    const LineHandler queue = [plc](const QString& line) {
        const QString text = line.trimmed();
        if (text.isEmpty()) {
            return QString();
        }
        // When boxShorthand() finds no shorthand, the text stands as the reading. When it finds a
        // malformed one, its failure flows into `fed` and its error is returned.
        auto reading = boxShorthand(text).value_or(platform::Result<QString>(text));
        auto fed =
            reading ? plc->feed(reading.value()) : platform::Result<bool>::failure(reading.error());
        if (!fed) {
            return fed.error();
        }
        say(QStringLiteral("queued ") + reading.value());
        return QString();
    };
    // The --boxes readings are queued before any other input. One bad reading ends the command
    // with a failure before the control port opens.
    for (const QString& box : parser.value(boxes).split(u',', Qt::SkipEmptyParts)) {
        if (const QString error = queue(box); !error.isEmpty()) {
            return fail(error);
        }
    }
    const auto control = startControlPort(parser, controlPort, queue);
    if (!control) {
        return fail(control.error());
    }
    feedStandardInput(queue);
    waitForStop();
    return 0;
}

int runPacker(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The packing controller of an \"Aplipack\" line: a TCP server on 127.0.0.1 that the\n"
        "station connects to. Prints its port first. Each line of standard input is a box\n"
        "\"CODE PRODUCT PIECES KG\" (CODE: the pre-label's 7-character code, KG like 12.34),\n"
        "\"noread\" for a box the packer could not read (\"NO LEIDO\"), or any other text, sent\n"
        "as it stands. --control-port takes the same lines over TCP."));
    parser.addHelpOption();
    // The demo plant's "Aplipack" line connects to port 9101.
    const QCommandLineOption port = portOption(
        QStringLiteral("9101"), QStringLiteral("TCP port on 127.0.0.1 (0 picks a free one)."));
    const QCommandLineOption gap(QStringLiteral("gap-ms"),
                                 QStringLiteral("Least pause between two texts."),
                                 QStringLiteral("ms"), QStringLiteral("100"));
    const QCommandLineOption terminator(QStringLiteral("terminator"),
                                        QStringLiteral("Sent after each text (\\r \\n \\xNN)."),
                                        QStringLiteral("text"), QStringLiteral("\\r\\n"));
    const QCommandLineOption controlPort = controlPortOption();
    parser.addOptions({port, gap, terminator, controlPort});
    parser.process(args);

    const auto portNumber = number(parser, port, 0, 65535);
    const auto gapMs = number(parser, gap, 0, 600000);
    if (!portNumber || !gapMs) {
        return fail(!portNumber ? portNumber.error() : gapMs.error());
    }
    sim::PackerOptions options;
    options.gapMs = static_cast<int>(gapMs.value());
    options.terminator = unescape(parser.value(terminator)).toLatin1();
    blockStopSignals();
    auto started = sim::PackerSimulator::start(options, static_cast<quint16>(portNumber.value()));
    if (!started) {
        return fail(started.error());
    }
    std::shared_ptr<sim::PackerSimulator> packer = std::move(started).value();
    packer->setEventListener([](const QString& e) { say(e); });
    say(QString::number(packer->port()));
    // A blank line is ignored. Otherwise "noread" is matched in any case first, then a four-field
    // box whose first field has 7 characters; every other line goes out as the text it is.
    const LineHandler feed = [packer](const QString& line) {
        const QString text = line.trimmed();
        const QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
        if (text.isEmpty()) {
            return QString();
        }
        if (text.compare(QStringLiteral("noread"), Qt::CaseInsensitive) == 0) {
            packer->feedNoRead();
            return QString();
        }
        // Example: "AB12345 12 6 12.34" feeds product 12, 6 pieces and 12.34 kg. A four-field line
        // with a 7-character first field but a bad number returns an error instead of being sent
        // as text.
        if (fields.size() == 4 && fields[0].size() == 7) {
            const auto product = number(QStringLiteral("the product code"), fields[1], 0, 999999);
            const auto pieces = number(QStringLiteral("the piece count"), fields[2], 0, 999);
            bool weightOk = false;
            const double kilograms = fields[3].toDouble(&weightOk);
            if (!product || !pieces) {
                return !product ? product.error() : pieces.error();
            }
            if (!weightOk) {
                return QStringLiteral("the weight \"%1\" is not a number").arg(fields[3]);
            }
            const auto fed = packer->feedBox(fields[0], product.value(),
                                             static_cast<int>(pieces.value()), kilograms);
            return fed ? QString() : fed.error();
        }
        // Sends the line untrimmed, so leading and trailing spaces reach the station.
        packer->feedText(line);
        return QString();
    };
    const auto control = startControlPort(parser, controlPort, feed);
    if (!control) {
        return fail(control.error());
    }
    feedStandardInput(feed);
    waitForStop();
    return 0;
}

// Waits until the station listens and can be stopped during that wait. It then sends the texts
// from the control port and standard input, reconnecting whenever the connection drops, until it
// is stopped.
int runConveyor(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The conveyor controller of a \"Torfresma\" line: connects to the station's server\n"
        "and sends each line of standard input as one text (a reading in the station's\n"
        "format, \"ERRO1\" to \"ERRO4\", or \"box PRODUCT PRELABEL GRAMS [PIECES]\"), and\n"
        "prints every answer. Connects again when the station drops the connection.\n"
        "--control-port takes the same lines over TCP."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("The station's host."),
                                  QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    // The demo plant's "Torfresma" line listens on port 9102.
    const QCommandLineOption port =
        portOption(QStringLiteral("9102"), QStringLiteral("The station's server port."));
    const QCommandLineOption terminator(QStringLiteral("terminator"),
                                        QStringLiteral("Sent after each text (\\r \\n \\xNN)."),
                                        QStringLiteral("text"), QString());
    const QCommandLineOption gap(QStringLiteral("answer-gap-ms"),
                                 QStringLiteral("Pause that ends an answer."), QStringLiteral("ms"),
                                 QStringLiteral("50"));
    const QCommandLineOption controlPort = controlPortOption();
    parser.addOptions({host, port, terminator, gap, controlPort});
    parser.process(args);

    // The port must be at least 1 here: the conveyor connects to the station, so it cannot ask for
    // a free port.
    const auto portNumber = number(parser, port, 1, 65535);
    const auto gapMs = number(parser, gap, 1, 60000);
    if (!portNumber || !gapMs) {
        return fail(!portNumber ? portNumber.error() : gapMs.error());
    }
    sim::ConveyorOptions options;
    // The default terminator is empty, so unless --terminator is given, texts are sent with
    // nothing after them.
    options.terminator = unescape(parser.value(terminator)).toLatin1();
    options.answerGapMs = static_cast<int>(gapMs.value());
    blockStopSignals();
    std::shared_ptr<sim::ConveyorSimulator> conveyor;
    bool told = false;
    // Each try is bounded by 1000. The failure is printed only once, and a stop signal is checked
    // every 500 between tries, so Ctrl+C during the wait returns 0.
    while (!conveyor) {
        auto connected = sim::ConveyorSimulator::connect(
            parser.value(host), static_cast<quint16>(portNumber.value()), 1000, options);
        if (connected) {
            conveyor = std::move(connected).value();
        } else if (!told) {
            complain(QStringLiteral("devsim: %1; trying again until the station listens")
                         .arg(connected.error()));
            told = true;
        }
        if (!conveyor && waitForStop(500)) {
            return 0;
        }
    }
    conveyor->setEventListener([](const QString& e) { say(e); });
    say(QStringLiteral("connected to %1:%2").arg(parser.value(host)).arg(portNumber.value()));
    // boxShorthand() gives nothing for a plain text, which is then sent untrimmed. It gives a
    // failure for a malformed shorthand, returned as the error, and a converted reading otherwise.
    const LineHandler send = [conveyor](const QString& line) {
        const auto box = boxShorthand(line.trimmed());
        if (box && !*box) {
            return box->error();
        }
        if (!conveyor->send(box ? box->value() : line)) {
            return QStringLiteral("not connected; the text was not sent");
        }
        return QString();
    };
    const auto control = startControlPort(parser, controlPort, send);
    if (!control) {
        return fail(control.error());
    }
    feedStandardInput(send);
    // Runs after standard input is done. Every 500 without a stop signal, a dropped connection is
    // tried again with the bound 1000.
    while (!waitForStop(500)) {
        if (!conveyor->connected() && conveyor->reconnect(1000)) {
            say(QStringLiteral("connected again"));
        }
    }
    return 0;
}

// Unlike the other commands, it has no control port and reads no standard input: it only takes
// print jobs, until it is stopped.
int runPrinter(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A label printer: stores each job it receives as a file in a folder and prints a line\n"
        "per job. Prints its TCP port first, then the pseudo-terminal's path with --pty."));
    parser.addHelpOption();
    const QCommandLineOption port = portOption(
        QStringLiteral("9100"), QStringLiteral("TCP port on 127.0.0.1 (0 picks a free one)."));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder of the job files."),
                                    QStringLiteral("dir"), QStringLiteral("labels"));
    const QCommandLineOption pty(QStringLiteral("pty"),
                                 QStringLiteral("Also take jobs on a pseudo-terminal."));
    const QCommandLineOption noTcp(QStringLiteral("no-tcp"), QStringLiteral("Do not listen."));
    const QCommandLineOption idle(QStringLiteral("idle-ms"),
                                  QStringLiteral("Pause that ends a job on the pseudo-terminal."),
                                  QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption png(QStringLiteral("png"),
                                 QStringLiteral("Also draw each label as a PNG beside its file."));
    const QCommandLineOption dpi(QStringLiteral("dpi"),
                                 QStringLiteral("Resolution of the PNG pictures: 203, 300 or 600."),
                                 QStringLiteral("dpi"), QStringLiteral("203"));
    parser.addOptions({port, folder, pty, noTcp, idle, png, dpi});
    parser.process(args);

    const auto portNumber = number(parser, port, 0, 65535);
    const auto idleMs = number(parser, idle, 1, 600000);
    if (!portNumber || !idleMs) {
        return fail(!portNumber ? portNumber.error() : idleMs.error());
    }
    // The resolution is checked as text, so "0203" or "300.0" is refused even though it reads as a
    // number.
    const QString dpiText = parser.value(dpi);
    if (dpiText != QStringLiteral("203") && dpiText != QStringLiteral("300") &&
        dpiText != QStringLiteral("600")) {
        return fail(QStringLiteral("--dpi must be 203, 300 or 600"));
    }
    if (parser.value(folder).isEmpty()) {
        return fail(QStringLiteral("--folder must name a folder"));
    }
    sim::PrinterOptions options;
    options.folder = parser.value(folder);
    options.tcp = !parser.isSet(noTcp);
    options.pseudoTerminal = parser.isSet(pty);
    options.idleMs = static_cast<int>(idleMs.value());
    // The --dpi value is used only with --png; without --png no picture is drawn and --dpi has no
    // effect beyond being checked.
    options.pictureDpi = parser.isSet(png) ? dpiText.toInt() : 0;
    blockStopSignals();
    auto printer = sim::PrinterSimulator::start(options, static_cast<quint16>(portNumber.value()));
    if (!printer) {
        return fail(printer.error());
    }
    // A job whose path is empty is shown as "(not stored)". The picture files, when drawn, follow
    // the path on the same line.
    printer.value()->setJobListener([](const sim::PrinterSimulator::Job& job) {
        say(QStringLiteral("job %1: %2 bytes from %3 -> %4%5")
                .arg(job.number)
                .arg(job.data.size())
                .arg(job.source, job.path.isEmpty() ? QStringLiteral("(not stored)") : job.path,
                     job.pictures.isEmpty() ? QString()
                                            : QStringLiteral(" ") + job.pictures.join(u' ')));
    });
    // With --no-tcp the port line is left out, so the pseudo-terminal's path becomes the first
    // line. With --no-tcp and no --pty, nothing is printed before the job lines.
    if (options.tcp) {
        say(QString::number(printer.value()->port()));
    }
    if (options.pseudoTerminal) {
        say(printer.value()->devicePath());
    }
    waitForStop();
    return 0;
}

}  // namespace devsim
