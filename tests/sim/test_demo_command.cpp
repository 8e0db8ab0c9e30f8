// The live demo's simulators: devsim demo started on a demo plant's folder, each line fed only
// while a station reads it, and the serial line's reader and scale that keep no backlog.

#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "sim/DemoLines.h"
#include "sim/DemoSerialLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QString seededFolder(const QTemporaryDir& dir) {
    const QString folder = dir.filePath(QStringLiteral("dados"));
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QString::fromLatin1(server::kDemoOperator);
    auto opened = server::ErpServer::open(options);
    EXPECT_TRUE(opened.ok()) << opened.error().toStdString();
    if (opened) {
        server::seedDemoPlant(opened.value()->connection(), QStringLiteral("ESTACAO01"));
    }
    return folder;
}

// Reads from a device until `enough` holds for what was read, for at most five seconds.
QByteArray readUntil(QIODevice& device, const std::function<bool(const QByteArray&)>& enough) {
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (!enough(all) && clock.elapsed() < 5000) {
        if (device.bytesAvailable() == 0) {
            device.waitForReadyRead(100);
        }
        all += device.readAll();
    }
    return all;
}

// devsim demo as `./run demo` starts it; stopped at the end as the script stops it.
class DemoProcess {
public:
    explicit DemoProcess(const QStringList& args) {
        process_.start(QStringLiteral(KORVA_DEVSIM), QStringList{QStringLiteral("demo")} + args);
        process_.waitForStarted(10000);
    }
    ~DemoProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Lines of standard output up to "ready" (excluded); empty when it did not come.
    QStringList untilReady() {
        QStringList lines;
        for (QString l = line(); !l.isEmpty(); l = line()) {
            if (l == QStringLiteral("ready")) {
                return lines;
            }
            lines << l;
        }
        return {};
    }
    // The next line starting with `prefix`, or empty.
    QString lineStartingWith(const QString& prefix) {
        for (QString l = line(); !l.isEmpty(); l = line()) {
            if (l.startsWith(prefix)) {
                return l;
            }
        }
        return {};
    }
    QProcess& process() { return process_; }

private:
    QString line() {
        QElapsedTimer clock;
        clock.start();
        while (!process_.canReadLine() && clock.elapsed() < 10000 &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(100);
        }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    QProcess process_;
};

QString after(const QStringList& lines, const QString& prefix) {
    for (const QString& l : lines) {
        if (l.startsWith(prefix)) {
            return l.mid(prefix.size());
        }
    }
    return {};
}

TEST(DemoCommand, FeedsEveryKindOfLineStoresLabelsAndStopsOnRequest) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = seededFolder(dir);
    // The test plays the stations: the conveyor controller connects to this server.
    QTcpServer station;
    ASSERT_TRUE(station.listen(QHostAddress::LocalHost, 0));
    DemoProcess demo({QStringLiteral("--data"), folder, QStringLiteral("--interval"),
                      QStringLiteral("0.2"), QStringLiteral("--plc-port"), QStringLiteral("0"),
                      QStringLiteral("--packer-port"), QStringLiteral("0"),
                      QStringLiteral("--printer-port"), QStringLiteral("0"),
                      QStringLiteral("--conveyor-port"), QString::number(station.serverPort())});
    const QStringList where = demo.untilReady();
    ASSERT_FALSE(where.isEmpty()) << demo.process().readAllStandardError().toStdString();
    const QString labels = QDir(folder).filePath(QStringLiteral("labels"));
    EXPECT_TRUE(where.contains(QStringLiteral("line 1 (Asuan): PLC")));
    EXPECT_TRUE(
        where.contains(QStringLiteral("line 4 (Conexão Balança/Leitor Serial): "
                                      "reader and scale")));
    EXPECT_TRUE(after(where, QStringLiteral("PLC modbus://127.0.0.1:")).toInt() > 0);

    // Packing controller: a station that connects gets a box text.
    QTcpSocket packer;
    packer.connectToHost(QHostAddress::LocalHost,
                         after(where, QStringLiteral("packing controller 127.0.0.1:")).toUShort());
    ASSERT_TRUE(packer.waitForConnected(3000));
    const QByteArray packerText =
        readUntil(packer, [](const QByteArray& b) { return b.contains("\r\n"); });
    EXPECT_TRUE(packerText.startsWith("01")) << packerText.toStdString();
    EXPECT_EQ(packerText.indexOf("\r\n"), 25) << packerText.toStdString();

    // Conveyor controller: connects to the listening station and sends a reading or an error.
    ASSERT_TRUE(station.waitForNewConnection(5000));
    QTcpSocket* conveyor = station.nextPendingConnection();
    const QByteArray conveyorText =
        readUntil(*conveyor, [](const QByteArray& b) { return b.endsWith('g') || b.size() >= 5; });
    EXPECT_FALSE(conveyorText.isEmpty());

    // Serial line: a 25-character packet ended by CR on "COM4", frames of the demo plant's
    // scale layout on "COM3".
    QSerialPort reader(after(where, QStringLiteral("reader KORVA_SERIAL_COM4=")));
    ASSERT_TRUE(reader.open(QIODevice::ReadWrite)) << reader.errorString().toStdString();
    const QByteArray packet =
        readUntil(reader, [](const QByteArray& b) { return b.contains('\r'); });
    EXPECT_EQ(packet.indexOf('\r'), 25) << packet.toStdString();
    QSerialPort scale(after(where, QStringLiteral("scale KORVA_SERIAL_COM3=")));
    ASSERT_TRUE(scale.open(QIODevice::ReadWrite)) << scale.errorString().toStdString();
    const QByteArray frames = readUntil(scale, [](const QByteArray& b) { return b.size() >= 20; });
    EXPECT_TRUE(frames.contains(" E\r")) << frames.toStdString();
    // The box counts as taken once the station read it.
    EXPECT_FALSE(demo.lineStartingWith(QStringLiteral("line 4 box 1 ")).isEmpty());

    // Label printer: a job lands in the data folder's labels folder.
    QTcpSocket printer;
    printer.connectToHost(
        QHostAddress::LocalHost,
        after(where, QStringLiteral("printer 127.0.0.1:")).section(u' ', 0, 0).toUShort());
    ASSERT_TRUE(printer.waitForConnected(3000));
    printer.write("^XA^FDdemo^FS^XZ");
    printer.waitForBytesWritten(3000);
    printer.disconnectFromHost();
    EXPECT_FALSE(demo.lineStartingWith(QStringLiteral("printer: label 1")).isEmpty());
    // The label's file and its picture beside it.
    EXPECT_EQ(QDir(labels).entryList({QStringLiteral("*.prn")}, QDir::Files).size(), 1);
    EXPECT_EQ(QDir(labels).entryList({QStringLiteral("*.png")}, QDir::Files).size(), 1);

    demo.process().terminate();
    ASSERT_TRUE(demo.process().waitForFinished(5000));
    EXPECT_EQ(demo.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(demo.process().exitCode(), 0);
}

TEST(DemoCommand, APersonPutsBoxesOnALineThroughTheControlPort) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = seededFolder(dir);
    // Without a stream (interval 0) only the boxes given by hand reach the lines.
    DemoProcess demo({QStringLiteral("--data"), folder, QStringLiteral("--interval"),
                      QStringLiteral("0"), QStringLiteral("--lines"), QStringLiteral("1,2"),
                      QStringLiteral("--plc-port"), QStringLiteral("0"),
                      QStringLiteral("--packer-port"), QStringLiteral("0"),
                      QStringLiteral("--printer-port"), QStringLiteral("0"),
                      QStringLiteral("--control-port"), QStringLiteral("0")});
    const QStringList where = demo.untilReady();
    ASSERT_FALSE(where.isEmpty()) << demo.process().readAllStandardError().toStdString();
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost,
                          after(where, QStringLiteral("control 127.0.0.1:")).toUShort());
    ASSERT_TRUE(control.waitForConnected(3000));
    const auto ask = [&control](const QByteArray& line) {
        control.write(line + '\n');
        return QString::fromLatin1(
                   readUntil(control, [](const QByteArray& b) { return b.endsWith('\n'); }))
            .trimmed();
    };

    // No station reads either line: nothing is taken, nothing waits to be booked later.
    EXPECT_EQ(ask("2 P200005 1001 12 20.5"),
              QStringLiteral("error: line 2 took nothing: no station reads it (no station is "
                             "connected to the packing controller)"));
    EXPECT_TRUE(ask("1 box 1001 100005 20500 12")
                    .startsWith(QStringLiteral("error: line 1 took nothing: no station reads it")));

    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost,
                          after(where, QStringLiteral("packing controller 127.0.0.1:")).toUShort());
    ASSERT_TRUE(station.waitForConnected(3000));
    EXPECT_EQ(ask("2 P200005 1001 12 20.5"), QStringLiteral("ok"));
    EXPECT_EQ(readUntil(station, [](const QByteArray& b) { return b.size() >= 27; }),
              QByteArray("01P200005;001001012;20.50\r\n"));
    EXPECT_FALSE(demo.lineStartingWith(QStringLiteral("line 2 by hand: 01P200005")).isEmpty());
    // The same text again would be the same box for the station.
    EXPECT_TRUE(ask("2 P200005 1001 12 20.5")
                    .startsWith(QStringLiteral("error: line 2 took nothing: the same text")));
    EXPECT_TRUE(ask("3 box 1001 300005 20500").startsWith(QStringLiteral("error: line 3 is not")));
    EXPECT_TRUE(ask("1 box 1001").startsWith(QStringLiteral("error: usage: box")));
}

TEST(DemoCommand, RefusesAFolderThatIsNotThere) {
    QTemporaryDir dir;
    QProcess demo;
    demo.start(QStringLiteral(KORVA_DEVSIM),
               {QStringLiteral("demo"), QStringLiteral("--data"), dir.filePath("nada")});
    ASSERT_TRUE(demo.waitForFinished(10000));
    EXPECT_EQ(demo.exitCode(), 2);
    EXPECT_TRUE(demo.readAllStandardError().contains("--data"));
}

TEST(DemoLines, ControllersTakeABoxOnlyWhileAStationReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim::DemoPorts ports;
    ports.plc = ports.packer = ports.printer = 0;
    auto started = sim::DemoLines::start({sim::LineKind::Plc, sim::LineKind::Packer},
                                         dir.filePath(QStringLiteral("labels")), ports);
    ASSERT_TRUE(started.ok()) << started.error().toStdString();
    sim::DemoLines& demo = *started.value();
    const QString reading = QStringLiteral("0000010010000100005R1012%20500g");

    // The PLC takes a box only while a station is connected, and holds one box until the
    // station took it.
    EXPECT_FALSE(demo.ready(sim::LineKind::Plc));
    QTcpSocket plcStation;
    plcStation.connectToHost(QHostAddress::LocalHost, demo.plc()->port());
    ASSERT_TRUE(plcStation.waitForConnected(3000));
    QElapsedTimer clock;
    clock.start();
    while (demo.plc()->connectionCount() == 0 && clock.elapsed() < 3000) {
        QThread::msleep(10);
    }
    ASSERT_EQ(demo.refusal(sim::LineKind::Plc), QString());
    ASSERT_TRUE(demo.feed(sim::LineKind::Plc, reading));
    EXPECT_FALSE(demo.ready(sim::LineKind::Plc));
    EXPECT_EQ(demo.plc()->pending(), 1);

    // The packer takes nothing while no station is connected, then one box at a time.
    EXPECT_FALSE(demo.ready(sim::LineKind::Packer));
    EXPECT_FALSE(demo.feed(sim::LineKind::Packer, QStringLiteral("01P200001;001001012;20.50")));
    EXPECT_EQ(demo.packer()->pending(), 0);
    QTcpSocket station;
    station.connectToHost(QHostAddress::LocalHost, demo.packer()->port());
    ASSERT_TRUE(station.waitForConnected(3000));
    ASSERT_TRUE(demo.packer()->waitForClients(1, 3000));
    EXPECT_TRUE(demo.ready(sim::LineKind::Packer));
    EXPECT_TRUE(demo.feed(sim::LineKind::Packer, QStringLiteral("01P200001;001001012;20.50")));
    EXPECT_EQ(readUntil(station, [](const QByteArray& b) { return b.size() >= 27; }),
              QByteArray("01P200001;001001012;20.50\r\n"));
    // Kinds not started take nothing.
    EXPECT_FALSE(demo.ready(sim::LineKind::Serial));
    EXPECT_FALSE(demo.feed(sim::LineKind::Conveyor, reading));
}

TEST(DemoSerialLine, AnUnreadPacketIsWithdrawnAndTheScaleKeepsNoBacklog) {
    auto opened = sim::DemoSerialLine::open();
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    sim::DemoSerialLine& line = *opened.value();
    EXPECT_EQ(sim::DemoSerialLine::scaleFrame(20.07), QByteArray("\x02"
                                                                 "020070 E\r"));
    EXPECT_EQ(sim::DemoSerialLine::scaleFrame(0), QByteArray("\x02"
                                                             "000000 E\r"));

    // Nobody reads the reader's port: the packet is found unread and withdrawn.
    ASSERT_TRUE(line.sendPacket(QStringLiteral("OLD")));
    QSerialPort reader(line.readerPath());
    ASSERT_TRUE(line.sendPacket(QStringLiteral("STALE")));
    QElapsedTimer clock;
    clock.start();
    bool read = true;
    // The terminal hands written bytes to the device side a moment later.
    while ((read = line.packetRead()) && clock.elapsed() < 2000) {
        QThread::msleep(10);
        ASSERT_TRUE(line.sendPacket(QStringLiteral("STALE")));
    }
    EXPECT_FALSE(read);
    ASSERT_TRUE(reader.open(QIODevice::ReadWrite));
    ASSERT_TRUE(line.sendPacket(QStringLiteral("FRESH")));
    EXPECT_EQ(readUntil(reader, [](const QByteArray& b) { return b.contains('\r'); }),
              QByteArray("FRESH\r"));
    EXPECT_TRUE(line.packetRead());

    // Frames nobody read are replaced by the newest one (the scale writes every 100 ms).
    line.setWeight(1);
    for (int i = 0; i < 10; ++i) {
        line.tick();
        QThread::msleep(20);
    }
    line.setWeight(12.5);
    line.tick();
    QSerialPort scale(line.scalePath());
    ASSERT_TRUE(scale.open(QIODevice::ReadWrite));
    const QByteArray frames = readUntil(scale, [](const QByteArray& b) { return b.size() >= 10; });
    EXPECT_EQ(frames.left(10), QByteArray("\x02"
                                          "012500 E\r"));
}

}  // namespace
