#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QTcpSocket>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/opc/OpcApi.h"
#include "sim/PlcSimulator.h"

namespace {

using namespace sim;

// The library's functions, found by name in the built library as the station finds them.
struct Opc {
    void* handle = nullptr;
    ConnectOPC_t connect = nullptr;
    AddOPCGroup_t addGroup = nullptr;
    NumberOfOPCItems_t count = nullptr;
    GetOPCItemName_t name = nullptr;
    AddOPCItem_t addItem = nullptr;
    ReadOPCItem_t read = nullptr;
    ConvertFileTimeToVBDate_t toDate = nullptr;
    WriteOPCItem_t write = nullptr;
    RemoveOPCItem_t removeItem = nullptr;
    RemoveOPCGroup_t removeGroup = nullptr;
    DisconnectOPC_t disconnect = nullptr;

    Opc() {
        handle = ::dlopen(KORVA_OPC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            return;
        }
        const auto find = [this](auto& f, const char* symbol) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(::dlsym(handle, symbol));
        };
        find(connect, "ConnectOPC");
        find(addGroup, "AddOPCGroup");
        find(count, "NumberOfOPCItems");
        find(name, "GetOPCItemName");
        find(addItem, "AddOPCItem");
        find(read, "ReadOPCItem");
        find(toDate, "ConvertFileTimeToVBDate");
        find(write, "WriteOPCItem");
        find(removeItem, "RemoveOPCItem");
        find(removeGroup, "RemoveOPCGroup");
        find(disconnect, "DisconnectOPC");
    }
    ~Opc() {
        if (handle != nullptr) {
            ::dlclose(handle);
        }
    }
    bool complete() const {
        return connect && addGroup && count && name && addItem && read && toDate && write &&
               removeItem && removeGroup && disconnect;
    }

    std::string readText(int32_t c, int32_t g, int32_t item, bool* ok = nullptr) const {
        OpcValor v{};
        int64_t stamp = 0;
        int32_t quality = -1;
        const bool done = read(c, g, item, &v, &stamp, &quality) == 1;
        if (ok != nullptr) {
            *ok = done && quality == 192;
        }
        if (v.tipo == OPC_INTEIRO) {
            return std::to_string(v.inteiro);
        }
        return v.tipo == OPC_TEXTO ? std::string(v.texto) : std::string();
    }
    bool writeText(int32_t c, int32_t g, int32_t item, const char* text) const {
        OpcValor v{};
        v.tipo = OPC_TEXTO;
        std::strncpy(v.texto, text, 100);
        return write(c, g, item, &v, 0) == 1;
    }
};

// A station's view of the line: a connection, a group, the write tag, the identifier tag and
// the data tags registered as the station registers them.
struct Station {
    const Opc& opc;
    int32_t connection = -1;
    int32_t group = 0;
    int32_t writeItem = 0;
    int32_t identItem = 0;
    std::vector<int32_t> data;

    Station(const Opc& o, const PlcSimulator& plc) : opc(o) {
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

    // What the reading step of the station does once slot 99 reads "1".
    std::string reading() const {
        std::string text;
        for (const int32_t item : data) {
            const std::string code = opc.readText(connection, group, item);
            if (!code.empty()) {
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
        auto started = PlcSimulator::start();
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        plc = std::move(started).value();
    }
    Opc opc;
    std::unique_ptr<PlcSimulator> plc;
};

TEST_F(PlcLibrary, BrowsesAndRegistersTheTags) {
    Station s(opc, *plc);
    ASSERT_GT(s.connection, 0);
    ASSERT_GT(s.group, 0);
    EXPECT_EQ(opc.count(s.connection), 34);
    char name[100];
    ASSERT_EQ(opc.name(s.connection, 33, name, sizeof name), 1);
    EXPECT_STREQ(name, "Esteira.Dados[31]");
    char small[5];
    ASSERT_EQ(opc.name(s.connection, 0, small, sizeof small), 1);
    EXPECT_STREQ(small, "Este");
    EXPECT_EQ(opc.name(s.connection, 34, name, sizeof name), 0);
    EXPECT_GT(s.writeItem, 0);
    EXPECT_GT(s.identItem, 0);
    EXPECT_TRUE(std::all_of(s.data.begin(), s.data.end(), [](int32_t h) { return h > 0; }));
    EXPECT_EQ(opc.addItem(s.connection, s.group, "Esteira.Dados[32]"), 0);
    EXPECT_EQ(opc.addItem(s.connection, s.group + 1, "Esteira.Pronto"), 0);
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "0");
    EXPECT_EQ(opc.readText(s.connection, s.group, s.data[0]), "");
}

TEST_F(PlcLibrary, HandshakeOfOneBoxAcrossTwoThreads) {
    Station s(opc, *plc);
    ASSERT_TRUE(plc->feed(QString::fromLatin1(kReading)).ok());
    // The box waits until the station says it is ready.
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "0");
    EXPECT_FALSE(plc->presented().has_value());

    // The screen thread writes the handshake; the reading thread polls and reads.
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

TEST_F(PlcLibrary, ShortReadingLeavesTheRestEmptyAndNextBoxWaitsForReady) {
    Station s(opc, *plc);
    ASSERT_TRUE(plc->feed(QStringLiteral("AB")).ok());
    ASSERT_TRUE(plc->feed(QStringLiteral("CD")).ok());
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    EXPECT_EQ(s.reading(), "AB");
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "0"));
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.identItem, "0"));
    EXPECT_EQ(plc->pending(), 1);
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "0");
    ASSERT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    EXPECT_EQ(opc.readText(s.connection, s.group, s.identItem), "1");
    EXPECT_EQ(s.reading(), "CD");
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
    EXPECT_EQ(p.presented(), QStringLiteral("AB"));
    EXPECT_EQ(p.value(p.dataTag(1)), QStringLiteral("66"));
    EXPECT_EQ(p.value(p.dataTag(2)), QString());
    EXPECT_FALSE(p.value(p.dataTag(4)).has_value());
    EXPECT_FALSE(p.waitForTaken(1, 0));
    // The station takes the box; the next one is shown although the write tag stayed "0".
    QTcpSocket station;
    station.connectToHost(QStringLiteral("127.0.0.1"), p.port());
    ASSERT_TRUE(station.waitForConnected(2000));
    station.write("WRITE\tEsteira.Identificador\tS\t0\n");
    ASSERT_TRUE(station.waitForBytesWritten(2000));
    ASSERT_TRUE(p.waitForTaken(1, 3000));
    EXPECT_EQ(p.presented(), QStringLiteral("CDEF"));
    EXPECT_EQ(p.value(QStringLiteral("Esteira.Identificador")), QStringLiteral("1"));
    EXPECT_EQ(p.value(QStringLiteral("Esteira.Pronto")), QStringLiteral("0"));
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

TEST_F(PlcLibrary, RefusesWhatThePlcCannotTake) {
    Station s(opc, *plc);
    EXPECT_FALSE(opc.writeText(s.connection, s.group, s.data[0], "abc"));
    EXPECT_TRUE(opc.writeText(s.connection, s.group, s.data[0], "65"));
    OpcValor v{};
    int64_t stamp = 0;
    int32_t quality = 0;
    EXPECT_EQ(opc.read(s.connection, s.group, s.data[0], &v, &stamp, &quality), 1);
    EXPECT_EQ(v.tipo, OPC_INTEIRO);
    EXPECT_EQ(v.inteiro, 65);
    // Unknown handles and null pointers fail without touching anything.
    EXPECT_EQ(opc.read(s.connection + 100, s.group, s.data[0], &v, &stamp, &quality), 0);
    EXPECT_EQ(v.tipo, OPC_VAZIO);
    EXPECT_EQ(quality, 0);
    EXPECT_EQ(opc.read(s.connection, s.group, 9999, &v, &stamp, &quality), 0);
    EXPECT_EQ(opc.read(s.connection, s.group, s.data[0], nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(opc.write(s.connection, s.group, s.data[0], nullptr, 0), 0);
    EXPECT_EQ(opc.addItem(s.connection, s.group, nullptr), 0);
    EXPECT_EQ(opc.name(s.connection, 0, nullptr, 100), 0);
    // Removing an item ends its handle; removing the group ends the rest.
    EXPECT_EQ(opc.removeItem(s.connection, s.group, s.data[0]), 1);
    EXPECT_EQ(opc.read(s.connection, s.group, s.data[0], &v, &stamp, &quality), 0);
    EXPECT_EQ(opc.removeGroup(s.connection, s.group), 1);
    EXPECT_EQ(opc.read(s.connection, s.group, s.identItem, &v, &stamp, &quality), 0);
    EXPECT_EQ(opc.removeGroup(s.connection, s.group), 0);
    EXPECT_EQ(opc.disconnect(s.connection), 1);
    EXPECT_EQ(opc.disconnect(s.connection), 0);
    EXPECT_EQ(opc.addGroup(s.connection, "", nullptr, nullptr), 0);

    EXPECT_FALSE(plc->feed(QString(33, u'1')).ok());
    EXPECT_FALSE(plc->feed(QString()).ok());
    EXPECT_FALSE(plc->feed(QStringLiteral("caf\u20ac")).ok());
}

TEST_F(PlcLibrary, ServerNamesAndConnectionFailures) {
    const QByteArray port = QByteArray::number(plc->port());
    // A bare port on this computer, and a registered server name mapped by the environment.
    int32_t c = opc.connect("", port.constData(), -1);
    EXPECT_GT(c, 0);
    opc.disconnect(c);
    c = opc.connect("127.0.0.1", port.constData(), -1);
    EXPECT_GT(c, 0);
    opc.disconnect(c);
    ::setenv("KORVA_OPC_ENDPOINT", "127.0.0.1:1", 1);
    EXPECT_EQ(opc.connect("", "Vendor.OPC.Server.1", -1), -1);
    ::setenv("KORVA_OPC_ENDPOINT", "no port", 1);
    EXPECT_EQ(opc.connect("", "Vendor.OPC.Server.1", -1), -1);
    ::setenv("KORVA_OPC_ENDPOINT", ("127.0.0.1:" + port).constData(), 1);
    c = opc.connect("", "Vendor.OPC.Server.1", -1);
    ::unsetenv("KORVA_OPC_ENDPOINT");
    EXPECT_GT(c, 0);
    opc.disconnect(c);
    EXPECT_EQ(opc.connect("", "127.0.0.1:1", -1), -1);
    EXPECT_EQ(opc.connect("", "127.0.0.1:99999", -1), -1);

    // Without a mapping a registered name goes to devsim plc's own port on this computer.
    auto standard = PlcSimulator::start({}, 4840);
    if (!standard.ok()) {
        GTEST_SKIP() << "port 4840 is taken: " << standard.error().toStdString();
    }
    c = opc.connect(nullptr, "Korva.SimuladorPLC.1", -1);
    EXPECT_GT(c, 0);
    EXPECT_EQ(opc.count(c), 34);
    opc.disconnect(c);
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
    ASSERT_TRUE(again.value()->feed(QStringLiteral("Z")).ok());
    EXPECT_TRUE(opc.writeText(s.connection, s.group, s.writeItem, "1"));
    EXPECT_EQ(s.reading(), "Z");
}

TEST(OpcTime, FileTimeBecomesDayCountFrom1899) {
    Opc opc;
    ASSERT_TRUE(opc.complete());
    double day = -1;
    const int64_t start1899 = 109205LL * 864000000000LL;
    ASSERT_EQ(opc.toDate(&start1899, &day), 1);
    EXPECT_DOUBLE_EQ(day, 0.0);
    // 2000-01-01 12:00 UTC is day 36526.5.
    const int64_t noon2000 = 125911584000000000LL + 432000000000LL;
    ASSERT_EQ(opc.toDate(&noon2000, &day), 1);
    EXPECT_DOUBLE_EQ(day, 36526.5);
    EXPECT_EQ(opc.toDate(nullptr, &day), 0);
}

// The PLC's side of the protocol holds against a client that speaks it badly.
TEST(PlcSimulatorProtocol, AnswersBadRequestsAndDropsEndlessLines) {
    auto plc = PlcSimulator::start();
    ASSERT_TRUE(plc.ok());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), plc.value()->port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(
        "HELLO\nREAD\tnope\nWRITE\tEsteira.Pronto\tX\t1\nNAME\t-1\nbad\\q\nREAD\tEsteira.Pronto\n");
    QByteArray answers;
    while (answers.count('\n') < 6 && socket.waitForReadyRead(2000)) {
        answers += socket.readAll();
    }
    EXPECT_EQ(answers,
              "ERR\tmalformed request\nERR\tunknown tag nope\nERR\tbad value\n"
              "ERR\tno tag at index -1\nERR\tmalformed request\nOK\tS\t0\n");
    socket.write(QByteArray(5000, 'x'));
    EXPECT_TRUE(socket.waitForDisconnected(2000));
}

}  // namespace
