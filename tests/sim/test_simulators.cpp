/*
 * Each simulator is checked from the far end of its link: a Qt serial port opened on the device
 * path it reports, a TCP socket to its port, or the devsim program run as a child process.
 * readSome and the polling loops keep the event loop running while they wait, because simulators
 * created on the test thread only write when events run. Most checks compare exact bytes, while
 * the checks against devsim's serial output only look for one whole frame.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include "sim/Simulators.h"

namespace {

using namespace sim;

// Reads from a device until `want` bytes came or the time is up, running the event loop so
// that simulators living on this thread keep writing.
QByteArray readSome(QIODevice& device, int want, int timeoutMs = 3000) {
    // Bytes already buffered are taken first; the result may be short on timeout, or longer than
    // `want` if more arrived in the last read.
    QByteArray all = device.readAll();
    QElapsedTimer clock;
    clock.start();
    while (all.size() < want && clock.elapsed() < timeoutMs) {
        QTest::qWait(10);
        all += device.readAll();
    }
    return all;
}

// The simulator writes into its own end and the test reads from the slave path, then the reverse
// direction is checked.
TEST(PseudoTerminal, CarriesBytesBothWays) {
    auto terminal = PseudoTerminal::open();
    ASSERT_TRUE(terminal.ok()) << terminal.error().toStdString();
    QSerialPort port;
    port.setPortName(terminal.value()->slavePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    ASSERT_TRUE(
        terminal.value()->write("\x02"
                                "abc\r\n"));
    // One 0x02 byte plus "abc\r\n" makes the six bytes waited for.
    EXPECT_EQ(readSome(port, 6), QByteArray("\x02"
                                            "abc\r\n"));
    port.write("ack");
    ASSERT_TRUE(port.waitForBytesWritten(1000));
    QByteArray back;
    // At most 100 polls of 10 ms, about one second, for the three bytes to come back.
    for (int i = 0; i < 100 && back.size() < 3; ++i) {
        QTest::qWait(10);
        back += terminal.value()->readAvailable();
    }
    EXPECT_EQ(back, QByteArray("ack"));
}

TEST(SerialScaleSimulator, WritesFramesAtItsPace) {
    ScaleOptions o;
    // The expected frame below shows 12.5 written as the six digits 012500.
    o.weights = {{12.5, true}};
    o.intervalMs = 10;
    auto scale = SerialScaleSimulator::create(o);
    ASSERT_TRUE(scale.ok());
    QSerialPort port;
    port.setPortName(scale.value()->devicePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    scale.value()->start();
    QSignalSpy sent(scale.value().get(), &SerialScaleSimulator::frameSent);
    ASSERT_TRUE(sent.wait(2000));
    const QByteArray frame(
        "\x02"
        "E 012500 kg\r");
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    // Waits for three whole frames; a partial frame caught at the start of reading is not counted.
    while (got.count(frame) < 3 && clock.elapsed() < 3000) {
        QTest::qWait(20);
        got += port.readAll();
    }
    EXPECT_GE(got.count(frame), 3);
}

TEST(SerialReaderSimulator, WritesPacketsBetweenTexts) {
    ReaderOptions o;
    o.startText = QStringLiteral("#");
    o.stopText = QStringLiteral("\r\n");
    o.codes = {QStringLiteral("A1"), QStringLiteral("B2")};
    o.intervalMs = 5;
    auto reader = SerialReaderSimulator::create(o);
    ASSERT_TRUE(reader.ok());
    QSerialPort port;
    port.setPortName(reader.value()->devicePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    // The spy is made before start() so that a fast `finished` cannot be missed.
    QSignalSpy finished(reader.value().get(), &SerialReaderSimulator::finished);
    reader.value()->start();
    ASSERT_TRUE(finished.wait(2000));
    // Each code is wrapped in the start and stop texts: "#A1\r\n" is five bytes, two codes make
    // ten.
    EXPECT_EQ(readSome(port, 10), QByteArray("#A1\r\n#B2\r\n"));
}

TEST(TcpScaleSimulator, ServesEachClientFromTheStart) {
    ScaleOptions o;
    o.weights = {{1, true}, {2, true}};
    // With repeat off each weight is served once, and the loop below checks that a second client
    // again gets both weights from the first one.
    o.repeat = false;
    o.intervalMs = 5;
    o.length = 25;
    o.endCode = 0;
    auto scale = TcpScaleSimulator::create(o);
    ASSERT_TRUE(scale.ok()) << scale.error().toStdString();
    // Port 0 would mean the server is not listening.
    ASSERT_NE(scale.value()->port(), 0);
    for (int client = 0; client < 2; ++client) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), scale.value()->port());
        ASSERT_TRUE(socket.waitForConnected(2000));
        const QByteArray got = readSome(socket, 52);
        EXPECT_EQ(got, QByteArray("\x02"
                                  "E 001000 kg              ") +
                           QByteArray("\x02"
                                      "E 002000 kg              "));
    }
}

TEST(Devsim, PrintsDeviceAndServesFrames) {
    QProcess devsim;
    devsim.start(QStringLiteral(KORVA_DEVSIM),
                 {QStringLiteral("scale"), QStringLiteral("--format"), QStringLiteral("bracketed"),
                  QStringLiteral("--weights"), QStringLiteral("7.25u"),
                  QStringLiteral("--interval-ms"), QStringLiteral("10")});
    ASSERT_TRUE(devsim.waitForStarted(5000));
    // The first line devsim prints is the pseudo-terminal path.
    ASSERT_TRUE(devsim.waitForReadyRead(10000));
    const QString path = QString::fromLocal8Bit(devsim.readLine()).trimmed();
    EXPECT_TRUE(path.startsWith(QStringLiteral("/dev/"))) << path.toStdString();
    QSerialPort port;
    port.setPortName(path);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite));
    // Bytes queued before the port was opened are dropped, so `contains` is used because reading
    // may begin in the middle of a frame.
    port.clear();
    EXPECT_TRUE(readSome(port, 40).contains("\x02[U7.250]\r"));
    port.close();
    devsim.terminate();
    EXPECT_TRUE(devsim.waitForFinished(5000));
}

TEST(Devsim, TcpScalePrintsPortAndRefusesBadOptions) {
    QProcess devsim;
    devsim.start(QStringLiteral(KORVA_DEVSIM),
                 {QStringLiteral("tcp-scale"), QStringLiteral("--once")});
    ASSERT_TRUE(devsim.waitForReadyRead(10000));
    // tcp-scale prints its listening port as its first line; with no weights given it serves the
    // same 12.5 frame as the serial scale.
    const int port = devsim.readLine().trimmed().toInt();
    EXPECT_GT(port, 0);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    ASSERT_TRUE(socket.waitForConnected(2000));
    EXPECT_EQ(readSome(socket, 13), QByteArray("\x02"
                                               "E 012500 kg\r"));
    devsim.terminate();
    devsim.waitForFinished(5000);

    // A weight that cannot be parsed must end the program with a nonzero code and a message on
    // standard error.
    QProcess bad;
    bad.start(QStringLiteral(KORVA_DEVSIM),
              {QStringLiteral("scale"), QStringLiteral("--weights"), QStringLiteral("heavy")});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_NE(bad.exitCode(), 0);
    EXPECT_TRUE(bad.readAllStandardError().contains("not a weight"));
}

}  // namespace
