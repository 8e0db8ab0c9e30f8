// Boxes given by hand to the live demo's lines: a box is answered as taken only once a station
// took it from the line's controller, otherwise the answer says why and nothing is left on
// the line. The test plays the stations: a PLC client through the OPC library that ships, a
// server the conveyor controller connects to, a reader on the serial line's terminal.
#include "platform/opc/BibliotecaOpc.h"
#include "sim/DemoHandFeed.h"
#include "sim/DemoLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <vector>

namespace {

using sim::LineKind;

constexpr int kHandOverMs = 400;
const QString kDenied = QStringLiteral("took nothing: no station reads it");

class HandFeed : public ::testing::Test {
protected:
    void SetUp() override {
        // No settings file: the OPC library's defaults and the tag map beside it.
        qputenv("KORVA_SETTINGS", dir_.filePath(QStringLiteral("none.ini")).toLocal8Bit());
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        conveyorPort_ = probe.serverPort();
        probe.close();
        sim::DemoPorts ports;
        ports.plc = ports.packer = ports.printer = 0;
        ports.conveyor = conveyorPort_;
        auto started = sim::DemoLines::start({LineKind::Plc, LineKind::Conveyor, LineKind::Serial},
                                             dir_.filePath(QStringLiteral("labels")), ports);
        ASSERT_TRUE(started.ok()) << started.error().toStdString();
        demo_ = std::move(started).value();
        clock_.start();
    }

    void TearDown() override { qunsetenv("KORVA_SETTINGS"); }

    // Asks for a box on another thread, as the control port does, while this thread drives
    // the simulators as devsim demo's loop does; `station` works between two turns.
    QString give(const QString& input, const std::function<void()>& station = {}) {
        auto answer = std::async(std::launch::async, [&] { return feed_.take(input); });
        QElapsedTimer waited;
        waited.start();
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               waited.elapsed() < 15000) {
            demo_->tick();
            feed_.feed(*demo_, clock_.elapsed());
            if (station) {
                station();
            }
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return answer.get();
    }

    QTemporaryDir dir_;
    quint16 conveyorPort_ = 0;
    std::unique_ptr<sim::DemoLines> demo_;
    devsim::DemoHandFeed feed_{{{1, LineKind::Plc}, {3, LineKind::Conveyor}, {4, LineKind::Serial}},
                               kHandOverMs};
    QElapsedTimer clock_;
};

TEST_F(HandFeed, APlcBoxIsOkOnlyOnceTheStationTookIt) {
    const QString box = QStringLiteral("1 box 1001 100005 20500 12");
    // A stopped line keeps nothing that a station would book after its start.
    const QString stopped = give(box);
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("line 1 ") + kDenied)) << stopped.toStdString();
    EXPECT_EQ(demo_->plc()->pending(), 0);
    EXPECT_FALSE(demo_->plc()->presented());

    auto opc = platform::opc::BibliotecaOpc::carregar(QStringLiteral(KORVA_OPC_LIBRARY));
    ASSERT_TRUE(opc.ok()) << opc.error().toStdString();
    platform::opc::BibliotecaOpc& lib = *opc.value();
    const int32_t connection =
        lib.ConnectOPC("", demo_->plc()->serverName().toLatin1().constData(), -1);
    ASSERT_GT(connection, 0);
    int32_t rate = 0;
    float band = 0;
    const int32_t group = lib.AddOPCGroup(connection, "", &rate, &band);
    const int32_t ready = lib.AddOPCItem(connection, group, "Esteira.Pronto");
    const int32_t ident = lib.AddOPCItem(connection, group, "Esteira.Identificador");
    ASSERT_GT(ready, 0);
    ASSERT_GT(ident, 0);
    OpcValor one = platform::opc::valorTexto(QStringLiteral("1"));
    ASSERT_EQ(lib.WriteOPCItem(connection, group, ready, &one, 0), 0);
    // The station takes a box shown to it by resetting the identifier tag.
    const auto takes = [&] {
        OpcValor v{};
        int64_t stamp = 0;
        int32_t quality = 0;
        if (lib.ReadOPCItem(connection, group, ident, &v, &stamp, &quality) == 0 &&
            platform::opc::textoDoValor(v) == QStringLiteral("1")) {
            OpcValor zero = platform::opc::valorTexto(QStringLiteral("0"));
            lib.WriteOPCItem(connection, group, ident, &zero, 0);
        }
    };
    EXPECT_EQ(give(box, takes), QString());
    EXPECT_EQ(demo_->plc()->taken(),
              QStringList{QStringLiteral("0000010010000100005R1012%20500g")});
    // The same reading again is no new box for the station: refused instead of stalling.
    EXPECT_TRUE(give(box, takes).contains(QStringLiteral("the same text as its previous box")));
    // A box the station leaves on the line is taken back when its time is up.
    EXPECT_EQ(give(QStringLiteral("1 box 1001 100006 20500 12")),
              QStringLiteral("line 1: no station took the box within 0.4 s; it was taken back "
                             "off the line"));
    EXPECT_FALSE(demo_->plc()->presented());
    lib.DisconnectOPC(connection);
}

TEST_F(HandFeed, TheConveyorConnectsForAHandBoxAndItsAnswerMakesItOk) {
    EXPECT_EQ(give(QStringLiteral("3 ERRO2")),
              QStringLiteral("line 3 took nothing: no station reads it (no station listens on "
                             "127.0.0.1:%1)")
                  .arg(conveyorPort_));
    QTcpServer station;
    ASSERT_TRUE(station.listen(QHostAddress::LocalHost, conveyorPort_));
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    QByteArray received;
    const auto answers = [&] {
        while (station.hasPendingConnections()) {
            peers.emplace_back(station.nextPendingConnection());
        }
        for (const auto& peer : peers) {
            const QByteArray got = peer->readAll();
            received += got;
            if (!got.isEmpty()) {
                peer->write("400: ERROR_0025");
                peer->flush();
            }
        }
    };
    // No stream ran: the hand box alone makes the controller connect.
    EXPECT_EQ(give(QStringLiteral("3 ERRO2"), answers), QString());
    EXPECT_EQ(received, QByteArray("ERRO2"));
}

TEST_F(HandFeed, ASerialBoxIsOkOnceReadAndTheNextWaitsForTheWeighing) {
    demo_->setWeighingPauseMs(3000);
    const QString box = QStringLiteral("4 box 1001 400031 20500 12");
    // Nobody reads the reader: the packet is taken back, not left for a station to find later.
    EXPECT_EQ(give(box), QStringLiteral("line 4: no station took the box within 0.4 s; it was "
                                        "taken back off the line"));
    QSerialPort reader(demo_->serial()->readerPath());
    ASSERT_TRUE(reader.open(QIODevice::ReadWrite));
    QByteArray read;
    const auto reads = [&] { read += reader.readAll(); };
    EXPECT_EQ(give(box, reads), QString());
    EXPECT_EQ(read, QByteArray("0000010010000400031R1012%\r"));
    // A second box during the first one's weighing would be merged with it.
    EXPECT_TRUE(give(QStringLiteral("4 box 1001 400032 20500 12"), reads)
                    .startsWith(QStringLiteral("line 4 took nothing: the station is still "
                                               "weighing the previous box")));
    EXPECT_EQ(read, QByteArray("0000010010000400031R1012%\r"));
}

}  // namespace
