// The OPC client library over Modbus TCP against the simulated PLC of "devsim plc": the box
// handshake as the station drives it, the reading in one request, and a PLC that restarts.

#include <gtest/gtest.h>

#include <modbus.h>

#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sim/PlcSimulator.h"
#include "tests/support/OpcFunctions.h"

namespace {

using namespace sim;

// A station's view of the line: a connection, a group, the write tag, the identifier tag and
// the data tags registered as the station registers them.
struct Station {
    const OpcFunctions& opc;
    int32_t connection = -1;
    int32_t group = 0;
    int32_t writeItem = 0;
    int32_t identItem = 0;
    std::vector<int32_t> data;

    Station(const OpcFunctions& o, const PlcSimulator& plc) : opc(o) {
        connection = opc.connect("", plc.serverName().toLatin1().constData(), -1);
        int32_t rate = 0;
        float band = 0;
        group = opc.addGroup(connection, "", &rate, &band);
        writeItem = opc.addItem(connection, group, "Esteira.Pronto");
        identItem = opc.addItem(connection, group, "Esteira.Identificador");
        for (int i = 0; i < 32; ++i) {
            data.push_back(opc.addItem(connection, group,
                                       ("Esteira.Dados[" + std::to_string(i) + "]").c_str()));
        }
    }
    ~Station() { opc.disconnect(connection); }

    // What the reading step of the station does once slot 99 reads "1" (0 marks a position
    // the reading does not reach).
    std::string reading() const {
        std::string text;
        for (const int32_t item : data) {
            const std::string code = opc.readText(connection, group, item);
            if (!code.empty() && code != "0") {
                text += static_cast<char>(std::stoi(code));
            }
        }
        return text;
    }
};

const char* const kReading = "0000012340000000987R1012%12340g";

class PlcLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(opc.complete()) << ::dlerror();
        // No settings file: the library's defaults and the tag map beside it.
        ::setenv("KORVA_SETTINGS", settings.filePath(QStringLiteral("none.ini")).toLocal8Bit(), 1);
        auto started = PlcSimulator::start();
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        plc = std::move(started).value();
    }
    void TearDown() override { ::unsetenv("KORVA_SETTINGS"); }
    QTemporaryDir settings;
    OpcFunctions opc{KORVA_OPC_LIBRARY};
    std::unique_ptr<PlcSimulator> plc;
};

TEST_F(PlcLibrary, BrowsesTheTagMapAndRegistersItsTags) {
    Station s(opc, *plc);
    ASSERT_GT(s.connection, 0);
    EXPECT_EQ(opc.count(s.connection), 34);
    char name[101] = {};
    ASSERT_EQ(opc.name(s.connection, 0, name, 100), 0);
    EXPECT_STREQ(name, "Esteira.Identificador");
    ASSERT_EQ(opc.name(s.connection, 33, name, 100), 0);
    EXPECT_STREQ(name, "Esteira.Dados[31]");
    EXPECT_GT(s.writeItem, 0);
    EXPECT_GT(s.identItem, 0);
    for (const int32_t item : s.data) {
        EXPECT_GT(item, 0);
    }
}

TEST_F(PlcLibrary, HandshakeOfOneBoxAcrossTwoThreads) {
    Station s(opc, *plc);
    ASSERT_TRUE(plc->feed(QString::fromLatin1(kReading)).ok());
    // The box waits until the station says it is ready.
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "0");
    EXPECT_FALSE(plc->presented().has_value());

    // The screen side writes the handshake; the reading side polls and reads.
    std::thread screen(
        [&] { EXPECT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1")); });
    ASSERT_TRUE(plc->waitForPresented(3000));
    screen.join();
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "1");
    EXPECT_EQ(s.reading(), kReading);
    screen = std::thread([&] {
        EXPECT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "0"));
        EXPECT_TRUE(opc.writeText(s.connection, s.group, s.identItem, "0"));
    });
    ASSERT_TRUE(plc->waitForTaken(1, 3000));
    screen.join();
    EXPECT_EQ(plc->taken(), QStringList{QString::fromLatin1(kReading)});
    const QList<PlcEvent> expected{
        {PlcEvent::Kind::Written, QStringLiteral("Esteira.Pronto"), QStringLiteral("1")},
        {PlcEvent::Kind::Presented, QStringLiteral("Esteira.Identificador"),
         QString::fromLatin1(kReading)},
        {PlcEvent::Kind::Written, QStringLiteral("Esteira.Pronto"), QStringLiteral("0")},
        {PlcEvent::Kind::Written, QStringLiteral("Esteira.Identificador"), QStringLiteral("0")},
        {PlcEvent::Kind::Taken, QStringLiteral("Esteira.Identificador"),
         QString::fromLatin1(kReading)}};
    EXPECT_EQ(plc->events(), expected);
    EXPECT_EQ(plc->value(QStringLiteral("Esteira.Identificador")), QStringLiteral("0"));
}

// The 32 data tags cost one request, and all come from the moment of that request: a tag the
// PLC changes meanwhile is read with its old value until the next reading.
TEST_F(PlcLibrary, TheDataTagsAreReadInOneRequestFromOneMoment) {
    Station s(opc, *plc);
    ASSERT_TRUE(plc->feed(QString::fromLatin1(kReading)).ok());
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    ASSERT_EQ(opc.readText(s.connection, s.group, s.identItem), "1");
    const int before = plc->requestCount();
    EXPECT_EQ(opc.readText(s.connection, s.group, s.data[0]), "48");
    ASSERT_TRUE(plc->set(plc->dataTag(5), 'X'));
    std::string rest;
    for (int i = 1; i < 32; ++i) {
        rest += opc.readText(s.connection, s.group, s.data[static_cast<std::size_t>(i)]) + ",";
    }
    EXPECT_EQ(plc->requestCount() - before, 1);
    EXPECT_EQ(rest.substr(0, 15), "48,48,48,48,49,");  // "00001" from the first moment
    EXPECT_EQ(s.reading(), "00000X2340000000987R1012%12340g");
    EXPECT_EQ(plc->requestCount() - before, 2);
}

TEST_F(PlcLibrary, ShortReadingLeavesTheRestZeroAndNextBoxWaitsForReady) {
    Station s(opc, *plc);
    ASSERT_TRUE(plc->feed(QStringLiteral("AB")).ok());
    ASSERT_TRUE(plc->feed(QStringLiteral("CD")).ok());
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    EXPECT_EQ(opc.readText(s.connection, s.group, s.data[2]), "0");
    EXPECT_EQ(s.reading(), "AB");
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "0"));
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.identItem, "0"));
    EXPECT_EQ(plc->pending(), 1);
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "0");
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "1");
    EXPECT_EQ(s.reading(), "CD");
}

TEST_F(PlcLibrary, TwoThreadsOnOneConnectionNeverMixTheirAnswers) {
    Station s(opc, *plc);
    ASSERT_TRUE(plc->feed(QString::fromLatin1(kReading)).ok());
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    std::thread writer([&] {
        for (int i = 0; i < 150; ++i) {
            EXPECT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, i % 2 ? "1" : "0"));
        }
    });
    for (int i = 0; i < 20; ++i) {
        bool ok = false;
        EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem, &ok), "1");
        EXPECT_TRUE(ok);
        EXPECT_EQ(s.reading(), kReading);
    }
    writer.join();
    EXPECT_EQ(plc->events().size(), 151 + 1);
}

TEST_F(PlcLibrary, FindsThePlcAgainAfterItRestarted) {
    Station s(opc, *plc);
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "0");
    const quint16 port = plc->port();
    plc.reset();
    bool ok = true;
    opc.readText(s.connection, s.group, s.identItem, &ok);
    EXPECT_FALSE(ok);
    auto again = PlcSimulator::start({}, port);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    std::unique_ptr<PlcSimulator> second = std::move(again).value();
    ASSERT_TRUE(second->feed(QStringLiteral("Z")).ok());
    // The library tries the PLC again after a pause of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!opc.writeText(s.connection, s.group, s.writeItem, "1") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "1");
    EXPECT_EQ(s.reading(), "Z");
    // A PLC that restarts between two requests is found again by the next one.
    second.reset();
    auto third = PlcSimulator::start({}, port);
    ASSERT_TRUE(third.ok()) << third.error().toStdString();
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem, &ok), "0");
    EXPECT_TRUE(ok);
}

TEST(PlcSimulatorOptions, WithoutWaitingForReadyTheNextBoxFollowsAtOnce) {
    PlcOptions options;
    options.waitForReady = false;
    options.dataTags = 4;
    auto plc = PlcSimulator::start(options);
    ASSERT_TRUE(plc.ok());
    PlcSimulator& p = *plc.value();
    ASSERT_TRUE(p.feed(QStringLiteral("AB")).ok());
    ASSERT_TRUE(p.feed(QStringLiteral("CDEF")).ok());
    EXPECT_FALSE(p.feed(QStringLiteral("GHIJK")).ok());
    EXPECT_FALSE(p.feed(QString()).ok());
    EXPECT_FALSE(p.feed(QStringLiteral("caf\u20ac")).ok());
    EXPECT_EQ(p.presented(), QStringLiteral("AB"));
    EXPECT_EQ(p.value(p.dataTag(1)), QStringLiteral("66"));
    EXPECT_EQ(p.value(p.dataTag(2)), QStringLiteral("0"));
    EXPECT_FALSE(p.value(p.dataTag(4)).has_value());
    EXPECT_FALSE(p.waitForTaken(1, 0));
    // The station takes the box; the next one is shown although the write tag stayed 0.
    modbus_t* station = modbus_new_tcp("127.0.0.1", p.port());
    ASSERT_NE(station, nullptr);
    ASSERT_EQ(modbus_connect(station), 0);
    EXPECT_EQ(modbus_write_register(station, options.identifierRegister, 0), 1);
    // A register the PLC does not have is refused with an exception answer.
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(station, 40, 1, &value), -1);
    EXPECT_EQ(errno, EMBXILADD);
    modbus_close(station);
    modbus_free(station);
    ASSERT_TRUE(p.waitForTaken(1, 3000));
    EXPECT_EQ(p.presented(), QStringLiteral("CDEF"));
    EXPECT_EQ(p.value(QStringLiteral("Esteira.Identificador")), QStringLiteral("1"));
    EXPECT_EQ(p.value(QStringLiteral("Esteira.Pronto")), QStringLiteral("0"));
    EXPECT_EQ(p.tagMap(), QStringLiteral("Esteira.Identificador holding 0\n"
                                         "Esteira.Pronto holding 1\n"
                                         "Esteira.Dados[0..3] input 0\n"));
}

// Bytes that are no Modbus TCP frame end the connection, as a PLC drops such a client.
TEST(PlcSimulatorProtocol, DropsAClientThatSpeaksNoModbus) {
    auto plc = PlcSimulator::start();
    ASSERT_TRUE(plc.ok());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), plc.value()->port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("READ\tEsteira.Pronto\n");
    EXPECT_TRUE(socket.waitForDisconnected(2000));
}

TEST(OpcTime, FileTimeBecomesDayCountFrom1899) {
    OpcFunctions opc(KORVA_OPC_LIBRARY);
    ASSERT_TRUE(opc.complete());
    double day = -1;
    const int64_t start1899 = 109205LL * 864000000000LL;
    ASSERT_EQ(opc.toDate(&start1899, &day), 0);
    EXPECT_DOUBLE_EQ(day, 0.0);
    // 2000-01-01 12:00 UTC is day 36526.5.
    const int64_t noon2000 = 125911584000000000LL + 432000000000LL;
    ASSERT_EQ(opc.toDate(&noon2000, &day), 0);
    EXPECT_DOUBLE_EQ(day, 36526.5);
    EXPECT_EQ(opc.toDate(nullptr, &day), -1);
}

}  // namespace
