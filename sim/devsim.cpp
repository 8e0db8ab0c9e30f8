// devsim: device simulators for trying the station without a plant.
//
//   devsim scale      a serial scale on a pseudo-terminal; prints the device path
//   devsim reader     a serial barcode reader on a pseudo-terminal; prints the device path
//   devsim tcp-scale  a scale served over TCP on the loopback interface; prints the port
//
// Run "devsim <command> --help" for the options of each.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

#include "sim/ScaleFrames.h"
#include "sim/Simulators.h"

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

int fail(const QString& message) {
    err() << "devsim: " << message << Qt::endl;
    return 2;
}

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
        o.framesPerWeight = parser.value(framesPerWeight).toInt();
        o.repeat = !parser.isSet(once);
        o.intervalMs = parser.value(interval).toInt();
        o.fieldWidth = parser.value(fieldWidth).toInt();
        o.decimals = parser.value(decimals).toInt();
        o.stableChar =
            parser.value(stableChar).isEmpty() ? QChar(u'E') : parser.value(stableChar).at(0);
        o.unstableChar =
            parser.value(unstableChar).isEmpty() ? QChar(u'O') : parser.value(unstableChar).at(0);
        o.startCode = parser.value(start).toInt();
        o.endCode = parser.value(end).toInt();
        o.length = parser.value(length).toInt();
        if (o.intervalMs <= 0 || o.framesPerWeight <= 0) {
            return R::failure(
                QStringLiteral("--interval-ms and --frames-per-weight must be positive"));
        }
        return o;
    }
};

QString unescape(const QString& text) {
    // "\x02" style escapes let control characters be given on the command line.
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                result += QChar(code);
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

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
    parser.process(args);
    auto options = cli.read(parser);
    if (!options) {
        return fail(options.error());
    }
    if (tcp) {
        auto scale = sim::TcpScaleSimulator::create(
            options.value(), static_cast<quint16>(parser.value(port).toUInt()));
        if (!scale) {
            return fail(scale.error());
        }
        out() << scale.value()->port() << Qt::endl;
        return app.exec();
    }
    auto scale = sim::SerialScaleSimulator::create(options.value());
    if (!scale) {
        return fail(scale.error());
    }
    out() << scale.value()->devicePath() << Qt::endl;
    QObject::connect(scale.value().get(), &sim::SerialScaleSimulator::finished, &app,
                     &QCoreApplication::quit);
    scale.value()->start();
    return app.exec();
}

int runReader(QCoreApplication& app, const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A barcode reader on a serial pseudo-terminal. Codes are written between the start and "
        "stop texts; a station reads 25-character codes (see --pre-labels)."));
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
    parser.addOptions({codes, preLabels, product, pieces, startText, stopText, interval, repeat});
    parser.process(args);

    sim::ReaderOptions o;
    o.startText = unescape(parser.value(startText));
    o.stopText = unescape(parser.value(stopText));
    o.codes = parser.value(codes).split(u',', Qt::SkipEmptyParts);
    for (const QString& id : parser.value(preLabels).split(u',', Qt::SkipEmptyParts)) {
        o.codes << sim::readerPacket(parser.value(product).toLongLong(), id.trimmed().toLongLong(),
                                     u'R', u'1', parser.value(pieces).toInt());
    }
    o.intervalMs = parser.value(interval).toInt();
    o.repeat = parser.isSet(repeat);
    if (o.intervalMs <= 0) {
        return fail(QStringLiteral("--interval-ms must be positive"));
    }
    auto reader = sim::SerialReaderSimulator::create(o);
    if (!reader) {
        return fail(reader.error());
    }
    out() << reader.value()->devicePath() << Qt::endl;
    if (!o.codes.isEmpty()) {
        if (!o.repeat) {
            QObject::connect(reader.value().get(), &sim::SerialReaderSimulator::finished, &app,
                             &QCoreApplication::quit);
        }
        reader.value()->start();
    }
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devsim"));
    QStringList args = QCoreApplication::arguments();
    const QString command = args.value(1);
    if (command.isEmpty() || command == QStringLiteral("--help") ||
        command == QStringLiteral("-h")) {
        out() << "usage: devsim scale|reader|tcp-scale [options]\n"
                 "  scale      a serial scale on a pseudo-terminal (prints the device path)\n"
                 "  reader     a serial barcode reader on a pseudo-terminal (prints the path)\n"
                 "  tcp-scale  a scale served over TCP on 127.0.0.1 (prints the port)\n"
                 "Run devsim <command> --help for its options."
              << Qt::endl;
        return command.isEmpty() ? 2 : 0;
    }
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
    return fail(QStringLiteral("unknown command \"%1\"").arg(command));
}
