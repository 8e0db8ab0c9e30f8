// devsim: device simulators for trying the station without a plant.
//
//   devsim scale      a serial scale on a pseudo-terminal; prints the device path
//   devsim reader     a serial barcode reader on a pseudo-terminal; prints the device path
//   devsim tcp-scale  a scale served over TCP on the loopback interface; prints the port
//   devsim plc        the PLC of an "Asuan" line over Modbus TCP; prints its server name
//   devsim packer     the packing controller of an "Aplipack" line (TCP server); prints the port
//   devsim conveyor   the conveyor controller of a "Torfresma" line (TCP client of the station)
//   devsim printer    a label printer storing each job in a folder; prints the port
//   devsim demo       every line of a data folder and its printer, fed with a stream of boxes
//
// Run "devsim <command> --help" for the options of each.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

#include "sim/DemoCommand.h"
#include "sim/DevsimLines.h"
#include "sim/DevsimSupport.h"
#include "sim/ScaleFrames.h"
#include "sim/Simulators.h"

namespace {

using devsim::fail;
using devsim::unescape;

// One shared stream on standard output; Qt::endl flushes it, so a printed path or port reaches a
// reading script at once.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// The options shared by the serial and the TCP scale, with the defaults a run without options
// uses: one 12.5 kg weight, repeated every 100 ms.
struct ScaleCli {
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Frame format: positional, bracketed or sequence."),
                              QStringLiteral("name"), QStringLiteral("positional")};
    QCommandLineOption weights{
        QStringLiteral("weights"),
        QStringLiteral("Weights in kg, comma separated; a trailing u marks an unstable one."),
        QStringLiteral("list"), QStringLiteral("12.5")};
    QCommandLineOption framesPerWeight{QStringLiteral("frames-per-weight"),
                                       QStringLiteral("Frames written for each weight."),
                                       QStringLiteral("n"), QStringLiteral("1")};
    QCommandLineOption once{QStringLiteral("once"),
                            QStringLiteral("Write the weight list once instead of repeating it.")};
    QCommandLineOption interval{QStringLiteral("interval-ms"),
                                QStringLiteral("Pause between frames in milliseconds."),
                                QStringLiteral("ms"), QStringLiteral("100")};
    QCommandLineOption fieldWidth{QStringLiteral("field-width"),
                                  QStringLiteral("Digits of the weight field."),
                                  QStringLiteral("n"), QStringLiteral("6")};
    QCommandLineOption decimals{QStringLiteral("decimals"),
                                QStringLiteral("Implied decimals of the weight field."),
                                QStringLiteral("n"), QStringLiteral("3")};
    QCommandLineOption stableChar{QStringLiteral("stable-char"),
                                  QStringLiteral("Character of a stable weight."),
                                  QStringLiteral("c"), QStringLiteral("E")};
    QCommandLineOption unstableChar{QStringLiteral("unstable-char"),
                                    QStringLiteral("Character of an unstable weight."),
                                    QStringLiteral("c"), QStringLiteral("O")};
    QCommandLineOption start{QStringLiteral("start-code"),
                             QStringLiteral("Character code before each frame, 0 for none."),
                             QStringLiteral("code"), QStringLiteral("2")};
    QCommandLineOption end{QStringLiteral("end-code"),
                           QStringLiteral("Character code after each frame, 0 for none."),
                           QStringLiteral("code"), QStringLiteral("13")};
    QCommandLineOption length{QStringLiteral("length"),
                              QStringLiteral("Pad or cut each frame to this many characters."),
                              QStringLiteral("n"), QStringLiteral("0")};

    void addTo(QCommandLineParser& parser) {
        parser.addOptions({format, weights, framesPerWeight, once, interval, fieldWidth, decimals,
                           stableChar, unstableChar, start, end, length});
    }

    // Checks every number against its range before any is used: --field-width 20 fails because the
    // field takes 1 to 18 digits.
    platform::Result<sim::ScaleOptions> read(const QCommandLineParser& parser) {
        using R = platform::Result<sim::ScaleOptions>;
        sim::ScaleOptions o;
        auto f = sim::parseScaleFormat(parser.value(format));
        if (!f) {
            return R::failure(f.error());
        }
        o.format = f.value();
        auto w = sim::parseWeightList(parser.value(weights));
        if (!w) {
            return R::failure(w.error());
        }
        o.weights = std::move(w).value();
        o.repeat = !parser.isSet(once);
        const auto frames = devsim::number(parser, framesPerWeight, 1, 1000000);
        const auto pause = devsim::number(parser, interval, 1, 3600000);
        const auto width = devsim::number(parser, fieldWidth, 1, 18);
        const auto places = devsim::number(parser, decimals, 0, 9);
        const auto startCode = devsim::number(parser, start, 0, 255);
        const auto endCode = devsim::number(parser, end, 0, 255);
        const auto size = devsim::number(parser, length, 0, 4096);
        // Reports the first failing option in this order, so only one error is shown per run.
        for (const auto* n : {&frames, &pause, &width, &places, &startCode, &endCode, &size}) {
            if (!*n) {
                return R::failure(n->error());
            }
        }
        // Each state character must be exactly one character, since the frame has a single
        // position for it.
        for (const auto* c : {&stableChar, &unstableChar}) {
            if (parser.value(*c).size() != 1) {
                return R::failure(
                    QStringLiteral("--%1 must be one character").arg(c->names().constFirst()));
            }
        }
        o.framesPerWeight = static_cast<int>(frames.value());
        o.intervalMs = static_cast<int>(pause.value());
        o.fieldWidth = static_cast<int>(width.value());
        o.decimals = static_cast<int>(places.value());
        o.stableChar = parser.value(stableChar).at(0);
        o.unstableChar = parser.value(unstableChar).at(0);
        o.startCode = static_cast<int>(startCode.value());
        o.endCode = static_cast<int>(endCode.value());
        o.length = static_cast<int>(size.value());
        // A last check of the options taken together, after each one has passed its own range.
        if (auto checked = sim::checkScaleOptions(o); !checked) {
            return R::failure(checked.error());
        }
        return o;
    }
};

// Serves both the serial scale and, with tcp set, the TCP scale; only the TCP form gets the --port
// option.
int runScale(QCoreApplication& app, const QStringList& args, bool tcp) {
    QCommandLineParser parser;
    parser.setApplicationDescription(tcp ? QStringLiteral("A scale served over TCP.")
                                         : QStringLiteral("A scale on a serial pseudo-terminal."));
    parser.addHelpOption();
    ScaleCli cli;
    cli.addTo(parser);
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("TCP port to listen on (0 picks a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    if (tcp) {
        parser.addOption(port);
    }
    // QCommandLineParser::process() ends the program for --help and for unknown options, so the
    // code below sees only accepted options.
    parser.process(args);
    auto options = cli.read(parser);
    if (!options) {
        return fail(options.error());
    }
    if (tcp) {
        // The port is checked after the scale options, so a bad scale option is reported first.
        const auto portNumber = devsim::number(parser, port, 0, 65535);
        if (!portNumber) {
            return fail(portNumber.error());
        }
        auto scale = sim::TcpScaleSimulator::create(options.value(),
                                                    static_cast<quint16>(portNumber.value()));
        if (!scale) {
            return fail(scale.error());
        }
        // The port is printed before the event loop starts, so a caller can read it and connect.
        out() << scale.value()->port() << Qt::endl;
        return app.exec();
    }
    auto scale = sim::SerialScaleSimulator::create(options.value());
    if (!scale) {
        return fail(scale.error());
    }
    out() << scale.value()->devicePath() << Qt::endl;
    // At the end of a list written once the terminal stays open until devsim is stopped, so
    // that the program under test does not lose its port.
    scale.value()->start();
    return app.exec();
}

// Builds the reader's packet list from --codes and --pre-labels, then writes further packets from
// standard input and the control port while the event loop runs.
int runReader(QCoreApplication& app, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A barcode reader on a serial pseudo-terminal. Codes are written between the start and\n"
        "stop texts; a station reads 25-character codes (see --pre-labels). Each line of\n"
        "standard input (or of the control port) is written at once: a pre-label id (digits\n"
        "only) as a 25-character code with --product and --pieces, anything else as it stands."));
    parser.addHelpOption();
    const QCommandLineOption codes(QStringLiteral("codes"),
                                   QStringLiteral("Codes to write, comma separated."),
                                   QStringLiteral("list"));
    const QCommandLineOption preLabels(
        QStringLiteral("pre-labels"),
        QStringLiteral("Pre-label ids, comma separated, written as 25-character codes."),
        QStringLiteral("list"));
    const QCommandLineOption product(QStringLiteral("product"),
                                     QStringLiteral("Product code of --pre-labels codes."),
                                     QStringLiteral("code"), QStringLiteral("0"));
    const QCommandLineOption pieces(QStringLiteral("pieces"),
                                    QStringLiteral("Piece count of --pre-labels codes."),
                                    QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption startText(QStringLiteral("start"),
                                       QStringLiteral("Start text (\\xNN escapes allowed)."),
                                       QStringLiteral("text"), QStringLiteral("\\x02"));
    const QCommandLineOption stopText(QStringLiteral("stop"),
                                      QStringLiteral("Stop text (\\xNN escapes allowed)."),
                                      QStringLiteral("text"), QStringLiteral("\\x03"));
    const QCommandLineOption interval(QStringLiteral("interval-ms"),
                                      QStringLiteral("Pause between codes in milliseconds."),
                                      QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("Start the list again at its end."));
    const QCommandLineOption controlPort = devsim::controlPortOption();
    parser.addOptions(
        {codes, preLabels, product, pieces, startText, stopText, interval, repeat, controlPort});
    parser.process(args);

    sim::ReaderOptions o;
    // \xNN escapes are turned into their characters, so the default "\x02" becomes the single
    // character with code 2.
    o.startText = unescape(parser.value(startText));
    o.stopText = unescape(parser.value(stopText));
    if (o.stopText.isEmpty()) {
        return fail(
            QStringLiteral("--stop must not be empty: the station finds the end of a "
                           "code by it"));
    }
    // Empty parts are dropped, so "A,,B" gives two codes.
    o.codes = parser.value(codes).split(u',', Qt::SkipEmptyParts);
    const auto productCode = devsim::number(parser, product, 0, 999999999);
    const auto pieceCount = devsim::number(parser, pieces, 0, 999);
    const auto pause = devsim::number(parser, interval, 1, 3600000);
    for (const auto* n : {&productCode, &pieceCount, &pause}) {
        if (!*n) {
            return fail(n->error());
        }
    }
    // Pre-label codes follow the --codes entries in the list; each id may have up to ten digits.
    for (const QString& id : parser.value(preLabels).split(u',', Qt::SkipEmptyParts)) {
        const auto preLabel = devsim::number(QStringLiteral("a pre-label id"), id, 0, 9999999999LL);
        if (!preLabel) {
            return fail(preLabel.error());
        }
        o.codes << sim::readerPacket(productCode.value(), preLabel.value(), u'R', u'1',
                                     static_cast<int>(pieceCount.value()));
    }
    o.intervalMs = static_cast<int>(pause.value());
    o.repeat = parser.isSet(repeat);
    auto reader = sim::SerialReaderSimulator::create(o);
    if (!reader) {
        return fail(reader.error());
    }
    // A plain pointer is enough for the handlers below because the reader, held in `reader`, lives
    // until app.exec() returns.
    sim::SerialReaderSimulator* target = reader.value().get();
    devsim::say(target->devicePath());
    QObject::connect(target, &sim::SerialReaderSimulator::packetSent,
                     [](const QString& code) { devsim::say(QStringLiteral("sent ") + code); });
    // Lines typed by a person arrive on another thread and are written on the reader's own.
    const devsim::LineHandler write =
        [target, productCode = productCode.value(),
         pieceCount = static_cast<int>(pieceCount.value())](const QString& line) {
            const QString text = line.trimmed();
            if (text.isEmpty()) {
                return QString();
            }
            // A line of at most ten ASCII digits is taken as a pre-label id: "12345" becomes a
            // 25-character code, while "ABC" or an eleven-digit line is written as it stands. The
            // check below 128 keeps out digits of other scripts that isDigit() accepts.
            bool digits = text.size() <= 10;
            for (const QChar c : text) {
                digits = digits && c.isDigit() && c.unicode() < 128;
            }
            const QString code =
                digits ? sim::readerPacket(productCode, text.toLongLong(), u'R', u'1', pieceCount)
                       : text;
            // Queued to the reader's own thread, since the terminal is used only there.
            QMetaObject::invokeMethod(
                target,
                [target, code] {
                    if (!target->sendPacket(code)) {
                        devsim::complain(QStringLiteral("devsim: the terminal took nothing"));
                    }
                },
                Qt::QueuedConnection);
            return QString();
        };
    const auto control = devsim::startControlPort(parser, controlPort, write);
    if (!control) {
        return fail(control.error());
    }
    devsim::feedStandardInput(write);
    // At the end of its list the reader keeps its port open until devsim is stopped.
    if (!o.codes.isEmpty()) {
        target->start();
    }
    return app.exec();
}

}  // namespace

// Printed on standard output for help and on standard error for a missing or unknown command.
const char* const kUsage =
    "usage: devsim <command> [options]\n"
    "commands:\n"
    "  scale      a serial scale on a pseudo-terminal (prints the device path)\n"
    "  reader     a serial barcode reader on a pseudo-terminal (prints the device path)\n"
    "  tcp-scale  a scale served over TCP on 127.0.0.1 (prints the port)\n"
    "  plc        the PLC of an \"Asuan\" line over Modbus TCP (prints modbus://host:port)\n"
    "  packer     the packing controller of an \"Aplipack\" line, a TCP server (prints the "
    "port)\n"
    "  conveyor   the conveyor controller of a \"Torfresma\" line, a TCP client of the "
    "station\n"
    "  printer    a label printer storing each job in a folder (prints the port)\n"
    "  demo       every line of a data folder and its printer, fed with a stream of boxes\n"
    "Run devsim <command> --help for its options. Every command runs until it is stopped\n"
    "(Ctrl+C).";

int main(int argc, char** argv) {
    // The printer draws its labels with fonts, which need a Qt Gui application; devsim shows
    // no window, so Qt's offscreen platform serves it without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication instead of a core one, because the printer's labels need fonts.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devsim"));
    QStringList args = QCoreApplication::arguments();
    // value() gives an empty string when no command was given, which ends below with the usage
    // text and code 2.
    const QString command = args.value(1);
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        devsim::say(QString::fromLatin1(kUsage));
        return 0;
    }
    if (command.isEmpty()) {
        devsim::complain(QString::fromLatin1(kUsage));
        return 2;
    }
    // The command is removed so that each command's parser sees the program name and then its own
    // options.
    args.removeAt(1);
    if (command == QStringLiteral("scale")) {
        return runScale(app, args, false);
    }
    if (command == QStringLiteral("tcp-scale")) {
        return runScale(app, args, true);
    }
    if (command == QStringLiteral("reader")) {
        return runReader(app, args);
    }
    if (command == QStringLiteral("plc")) {
        return devsim::runPlc(args);
    }
    if (command == QStringLiteral("packer")) {
        return devsim::runPacker(args);
    }
    if (command == QStringLiteral("conveyor")) {
        return devsim::runConveyor(args);
    }
    if (command == QStringLiteral("printer")) {
        return devsim::runPrinter(args);
    }
    if (command == QStringLiteral("demo")) {
        return devsim::runDemo(args);
    }
    // An unknown command gets exit code 2, like a missing one.
    devsim::complain(QStringLiteral("devsim: unknown command \"%1\"").arg(command));
    devsim::complain(QString::fromLatin1(kUsage));
    return 2;
}
