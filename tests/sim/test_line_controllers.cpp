/*
 * Tests the conveyor and packer simulators against a local TCP peer that plays the station. For
 * the conveyor, a StationServer listens on a free loopback port and the simulator connects to it.
 * The test reads what the simulator sent and writes answers back, and answer bytes that arrive
 * within the answer gap are recorded as one answer. For the packer, the simulator listens itself.
 * Texts queued before the station connects wait for it, then leave one by one after the gap, each
 * followed by CRLF. The fixed-position box text is checked row by row, refused inputs included.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>
#include <memory>

#include "sim/ConveyorSimulator.h"
#include "sim/PackerSimulator.h"

namespace {

using namespace sim;

// Reads `want` bytes from a blocking socket (fewer when nothing more arrives).
QByteArray readBytes(QTcpSocket& socket, qsizetype want) {
    // TCP may hand the bytes over in several reads, so this loops until `want` bytes are buffered
    // or 3 s pass with nothing new; a short result then fails the comparison instead of hanging
    // the test.
    while (socket.bytesAvailable() < want && socket.waitForReadyRead(3000)) {
    }
    // read(want) takes at most `want` bytes and leaves later ones buffered, so two texts that
    // arrive together can still be read apart by consecutive calls.
    return socket.read(want);
}

// The station's side of a "Torfresma" line: its server and the conveyor's connection.
struct StationServer {
    QTcpServer server;
    std::unique_ptr<QTcpSocket> client;

    // listen() without a port picks a free one, which serverPort() then reports to the simulator.
    StationServer() { server.listen(QHostAddress::LocalHost); }
    bool accept() {
        if (!server.waitForNewConnection(3000)) {
            return false;
        }
        // Replacing the held socket means that after a reconnect, answer() and readBytes go to the
        // new connection.
        client.reset(server.nextPendingConnection());
        return client != nullptr;
    }
    void answer(const QString& text) {
        // Each character of these answers, ç and ã included, is one Latin-1 byte, so the bytes on
        // the wire match the QString compared later.
        client->write(text.toLatin1());
        client->waitForBytesWritten(1000);
    }
};

TEST(ConveyorSimulator, SendsTextsAndRecordsEachAnswer) {
    StationServer station;
    // A pause long enough that the two pieces of an answer below never fall apart on a busy
    // machine.
    ConveyorOptions options;
    options.answerGapMs = 300;
    auto conveyor = ConveyorSimulator::connect(QStringLiteral("127.0.0.1"),
                                               station.server.serverPort(), 3000, options);
    ASSERT_TRUE(conveyor.ok()) << conveyor.error().toStdString();
    ASSERT_TRUE(station.accept());
    ConveyorSimulator& c = *conveyor.value();

    const QString reading = QStringLiteral("0000012340000000987R1012%12340g");
    ASSERT_TRUE(c.send(reading));
    // One Latin-1 byte per character makes reading.size() the byte count to expect.
    EXPECT_EQ(readBytes(*station.client, reading.size()), reading.toLatin1());
    station.answer(QStringLiteral("200: Transação OK"));
    ASSERT_TRUE(c.waitForAnswers(1, 3000));
    EXPECT_EQ(c.answers().value(0), QStringLiteral("200: Transação OK"));

    ASSERT_TRUE(c.send(QStringLiteral("ERRO2")));
    EXPECT_EQ(readBytes(*station.client, 5), QByteArray("ERRO2"));
    // An answer that arrives in pieces within the pause is still one answer.
    station.answer(QStringLiteral("400: ERROR_"));
    station.answer(QStringLiteral("0025"));
    ASSERT_TRUE(c.waitForAnswers(2, 3000));
    // "400: ERROR_" and "0025" both land within the 300 ms gap, so they are joined into "400:
    // ERROR_0025" instead of being recorded as two answers.
    EXPECT_EQ(c.answers().value(1), QStringLiteral("400: ERROR_0025"));
    // sent() keeps the bytes of each send in order, one entry per call.
    EXPECT_EQ(c.sent(), (QList<QByteArray>{reading.toLatin1(), "ERRO2"}));

    // A station that drops the line: nothing can be sent until the conveyor connects again.
    station.client->close();
    // Waiting for the drop first makes the next send meet a closed line instead of racing the
    // close.
    ASSERT_TRUE(c.waitForDisconnected(3000));
    EXPECT_FALSE(c.send(QStringLiteral("ERRO1")));
    ASSERT_TRUE(c.reconnect().ok());
    ASSERT_TRUE(station.accept());
    // The explicit length 5 keeps the NUL at index 2 in the array, and sendRaw passes it through
    // unchanged.
    ASSERT_TRUE(c.sendRaw(QByteArray("ab\0cd", 5)));
    EXPECT_EQ(readBytes(*station.client, 5), QByteArray("ab\0cd", 5));
}

TEST(ConveyorSimulator, SendsPiecesApartAndDropsTheLineAfterThem) {
    StationServer station;
    ConveyorOptions options;
    options.gapMs = 30;
    auto conveyor = ConveyorSimulator::connect(QStringLiteral("127.0.0.1"),
                                               station.server.serverPort(), 3000, options);
    ASSERT_TRUE(conveyor.ok()) << conveyor.error().toStdString();
    ASSERT_TRUE(station.accept());
    ConveyorSimulator& c = *conveyor.value();
    ASSERT_TRUE(c.sendRaw("0000012340"));
    ASSERT_TRUE(c.sendRaw("000000987R1012%12340g"));
    // Disconnecting right after the two sends still lets both pieces, 10 + 21 = 31 bytes, reach
    // the station before the line closes.
    c.disconnect();
    EXPECT_EQ(readBytes(*station.client, 31), QByteArray("0000012340000000987R1012%12340g"));
    ASSERT_TRUE(c.waitForDisconnected(3000));
    EXPECT_EQ(c.sent().size(), 2);
}

TEST(ConveyorSimulator, ReportsAStationThatIsNotListening) {
    quint16 port = 0;
    {
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        // The port comes from a server that is destroyed at the end of this block, so nothing
        // listens on it afterwards.
        port = gone.serverPort();
    }
    const auto conveyor = ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), port, 500);
    ASSERT_FALSE(conveyor.ok());
    // The error text names the port so a failed connect can be traced.
    EXPECT_TRUE(conveyor.error().contains(QString::number(port))) << conveyor.error().toStdString();
}

struct BoxCase {
    const char* code;
    qint64 product;
    int pieces;
    double kilograms;
    const char* text;  // nullptr: refused
};

TEST(PackerSimulator, FixedPositionTexts) {
    // Accepted rows show the layout "01", the 7-character code, ";", the product in 6 digits and
    // the pieces in 3, ";", then the kilograms as 5 characters with two decimals. For example,
    // 1234 and 12 give "001234012", and 5.2 gives "05.20", for 2+7+1+9+1+5 = 25 characters. Rows
    // are refused for a code that is not 7 letters or digits, a product above 999999, pieces
    // outside 0..999, kilograms of 100 or more, negative kilograms, or NaN.
    const BoxCase cases[] = {
        {"AB12345", 1234, 12, 12.34, "01AB12345;001234012;12.34"},
        {"0000001", 0, 0, 5.2, "010000001;000000000;05.20"},
        {"ZZZZZZZ", 999999, 999, 99.99, "01ZZZZZZZ;999999999;99.99"},
        {"AB1234", 1, 1, 1, nullptr},
        {"AB-1234", 1, 1, 1, nullptr},
        {"AB12345", 1000000, 1, 1, nullptr},
        {"AB12345", 1, 1000, 1, nullptr},
        {"AB12345", 1, -1, 1, nullptr},
        {"AB12345", 1, 1, 100, nullptr},
        {"AB12345", 1, 1, -0.5, nullptr},
        {"AB12345", 1, 1, std::nan(""), nullptr},
    };
    for (const BoxCase& c : cases) {
        const auto text =
            PackerSimulator::boxText(QString::fromLatin1(c.code), c.product, c.pieces, c.kilograms);
        if (c.text == nullptr) {
            EXPECT_FALSE(text.ok()) << c.code << " " << c.product << " " << c.pieces;
            continue;
        }
        ASSERT_TRUE(text.ok()) << text.error().toStdString();
        EXPECT_EQ(text.value(), QString::fromLatin1(c.text));
        EXPECT_EQ(text.value().size(), 25);
    }
    // The no-read text has the same 25-character width as a box text.
    EXPECT_EQ(PackerSimulator::noReadText().size(), 25);
    EXPECT_TRUE(PackerSimulator::noReadText().contains(QStringLiteral("NO LEIDO")));
}

TEST(PackerSimulator, TextsWaitForTheStationAndArriveOneByOne) {
    PackerOptions options;
    options.gapMs = 40;
    auto packer = PackerSimulator::start(options);
    ASSERT_TRUE(packer.ok()) << packer.error().toStdString();
    PackerSimulator& p = *packer.value();
    ASSERT_TRUE(p.feedBox(QStringLiteral("AB12345"), 1234, 12, 12.34).ok());
    p.feedNoRead();
    EXPECT_FALSE(p.feedBox(QStringLiteral("short"), 1, 1, 1).ok());
    // The refused "short" code is not queued, so only the box and the no-read text wait.
    EXPECT_EQ(p.pending(), 2);

    QTcpSocket station;
    station.connectToHost(QStringLiteral("127.0.0.1"), p.port());
    ASSERT_TRUE(station.waitForConnected(3000));
    ASSERT_TRUE(p.waitForSent(1, 3000));
    // The second text follows after the gap, so the first arrives alone.
    EXPECT_EQ(readBytes(station, 27), QByteArray("01AB12345;001234012;12.34\r\n"));
    ASSERT_TRUE(p.waitForSent(2, 3000));
    EXPECT_EQ(readBytes(station, 27), PackerSimulator::noReadText().toLatin1() + "\r\n");
    EXPECT_EQ(p.clientCount(), 1);

    // A packer that restarts in the middle of a text.
    p.feedRaw("01AB1");
    // Bytes already queued are still delivered before the clients are dropped, and afterwards
    // nothing is left pending.
    p.dropClients();
    EXPECT_EQ(readBytes(station, 5), QByteArray("01AB1"));
    // The drop may already be complete by now, and waitForDisconnected returns false on a socket
    // that is already unconnected.
    if (station.state() == QAbstractSocket::ConnectedState) {
        EXPECT_TRUE(station.waitForDisconnected(3000));
    }
    EXPECT_EQ(p.pending(), 0);
}

}  // namespace
