/*
 * Tests scale port detection against simulated devices: the fixture maps each COM name to a device
 * path, puts a silent pseudo-terminal at COM3, and lets a test map a simulated scale, running on
 * its own thread, to any COM number. DetectarPortaBalanca is driven with a record pointing at item
 * 5. The tests check the port it leaves open, that port's name, the PORTA column stored for item
 * 5, and the warnings gathered in avisos_. LerAmostraPorta and GravarPortaSerialBalanca are
 * checked on their own for missing, silent and answering ports, and for blank, lower-case and
 * unknown-item input.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <memory>

#include "peripherals/DeteccaoBalanca.h"
#include "platform/db/DbError.h"
#include "platform/serial/SerialPort.h"
#include "sim/Simulators.h"
#include "tests/peripherals/BancoFixture.h"

namespace {

using namespace peripherals;
using platform::serial::SerialPort;

// Exact text of the single dialog warning expected when no mapped port answers; it is compared
// verbatim, so any change to the wording must be mirrored here.
const QString naoLocalizada = QStringLiteral(
    "Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
    "Estação de Trabalho!!");

// A scale that sends on its own thread, as a real scale sends whatever the station does.
class BalancaEmThread {
public:
    // Creates a simulator that keeps sending a stable 9.5 weight every 5 ms; if creation fails it
    // records a test failure and leaves balanca_ null, so caminho() then yields an empty path.
    BalancaEmThread() {
        sim::ScaleOptions o;
        o.weights = {{9.5, true}};
        o.intervalMs = 5;
        auto criada = sim::SerialScaleSimulator::create(o);
        if (!criada.ok()) {
            ADD_FAILURE() << criada.error().toStdString();
            return;
        }
        balanca_ = std::move(criada).value();
        // The simulator is moved to thread_ before the thread starts, and start runs through a
        // blocking queued call, so the device is already sending when the constructor returns and
        // the test maps its path.
        balanca_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(balanca_.get(), &sim::SerialScaleSimulator::start,
                                  Qt::BlockingQueuedConnection);
    }
    // Stops the simulator on its own thread and waits for that call before quitting and joining
    // the thread; member destructors run after this body, so the simulator object is destroyed
    // only once the thread has been joined.
    ~BalancaEmThread() {
        if (balanca_) {
            QMetaObject::invokeMethod(balanca_.get(), &sim::SerialScaleSimulator::stop,
                                      Qt::BlockingQueuedConnection);
        }
        thread_.quit();
        thread_.wait();
    }
    QString caminho() const { return balanca_ ? balanca_->devicePath() : QString(); }

private:
    QThread thread_;
    std::unique_ptr<sim::SerialScaleSimulator> balanca_;
};

class DeteccaoTest : public BancoFixture {
protected:
    // Seeds station ESTACAO01 of company 1 with one default serial item 5 on COM3 with detection
    // on, and fills registro_ to match, so every detection starts from COM3.
    void SetUp() override {
        BancoFixture::SetUp();
        exec(QStringLiteral(
            "INSERT INTO KORVA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, "
            "ESTACAO) VALUES (1, 1, 'ESTACAO01')"));
        exec(QStringLiteral(
            "INSERT INTO KORVA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
            "ID_PARAMETRO_BALANCA, PADRAO, COMUNICACAO, PORTA, DETECTAR_PORTA_SERIAL) "
            "VALUES (5, 1, 1, 'S', 'COM3', 1)"));
        // Every COM name leads nowhere unless a test gives it a device.
        for (int n = 1; n <= 20; ++n) {
            // COM1 to COM20 are mapped to paths inside dir_ that are not created here, so only the
            // names a test remaps can be opened.
            mapearCom(n, dir_.filePath(QStringLiteral("nenhuma%1").arg(n)));
        }
        // A pseudo-terminal that sends nothing on its own; COM3 is mapped to it last, so the
        // configured port opens but stays silent unless a test writes to it or remaps COM3.
        auto silencioso = sim::PseudoTerminal::open();
        ASSERT_TRUE(silencioso.ok());
        silencioso_ = std::move(silencioso).value();
        registro_.Parametrizado = true;
        registro_.PortaComunicacao = QStringLiteral("COM3");
        registro_.detectar_porta_serial = 1;
        // Must name the inserted item 5; the storing test switches it to 99 to reach a row that
        // does not exist.
        registro_.id_parametro_balanca_item = 5.0;
        mapearCom(3, silencioso_->slavePath());
    }

    // Reads back item 5's PORTA column, where detection stores the port it found.
    QString portaGravada() {
        return scalar(QStringLiteral("SELECT PORTA FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM "
                                     "WHERE ID_PARAMETRO_BALANCA_ITEM = 5"))
            .asString();
    }

    std::unique_ptr<sim::PseudoTerminal> silencioso_;
    TParametrizacaoPeriferico registro_;
};

// The scale answers only on COM7: detection moves the port there, leaves it open under that name,
// and stores COM7 for item 5 without any warning.
TEST_F(DeteccaoTest, ScaleFoundOnAnotherComPortIsStored) {
    BalancaEmThread balanca;
    mapearCom(7, balanca.caminho());
    SerialPort porta;
    porta.setName(QStringLiteral("COM3"));
    DetectarPortaBalanca(registro_, &porta);
    EXPECT_TRUE(avisos_.empty());
    EXPECT_EQ(portaGravada(), QStringLiteral("COM7"));
    EXPECT_TRUE(porta.isOpen());
    EXPECT_EQ(porta.name(), QStringLiteral("COM7"));
}

// With the scale on the configured COM3 itself, the port stays where it is and the stored value is
// left untouched.
TEST_F(DeteccaoTest, ScaleOnCurrentPortStoresNothing) {
    BalancaEmThread balanca;
    mapearCom(3, balanca.caminho());
    SerialPort porta;
    porta.setName(QStringLiteral("COM3"));
    DetectarPortaBalanca(registro_, &porta);
    EXPECT_TRUE(avisos_.empty());
    EXPECT_EQ(portaGravada(), QStringLiteral("COM3"));
    EXPECT_TRUE(porta.isOpen());
    EXPECT_EQ(porta.name(), QStringLiteral("COM3"));
}

TEST_F(DeteccaoTest, ScaleFoundUnderConfiguredNameStoresNothing) {
    // The port was opened under a device path; the scale answers on the configured COM name.
    BalancaEmThread balanca;
    mapearCom(3, balanca.caminho());
    SerialPort porta;
    porta.setName(silencioso_->slavePath());
    // Sets the stored port to OUTRA so that any write by detection would show; the value must
    // stay, because the scale is found under the configured name COM3 even though the port was
    // named by its device path.
    exec(QStringLiteral("UPDATE KORVA_PCP.PARAMETRO_BALANCA_ITEM SET PORTA = 'OUTRA'"));
    DetectarPortaBalanca(registro_, &porta);
    EXPECT_EQ(portaGravada(), QStringLiteral("OUTRA"));
    EXPECT_EQ(porta.name(), QStringLiteral("COM3"));
}

// With every port silent, detection leaves the port named COM20, raises exactly one dialog warning
// and stores nothing.
TEST_F(DeteccaoTest, SilentEverywhereWarnsOnce) {
    SerialPort porta;
    porta.setName(QStringLiteral("COM3"));
    DetectarPortaBalanca(registro_, &porta);
    ASSERT_EQ(avisos_.size(), 1u);
    EXPECT_EQ(avisos_[0].first, TipoAviso::Dialogo);
    EXPECT_EQ(avisos_[0].second, naoLocalizada);
    EXPECT_EQ(portaGravada(), QStringLiteral("COM3"));
    EXPECT_EQ(porta.name(), QStringLiteral("COM20"));
}

// With the detection flag at 0 the port is not even opened, although a scale is answering on COM7.
TEST_F(DeteccaoTest, NothingHappensWithoutDetectionFlag) {
    BalancaEmThread balanca;
    mapearCom(7, balanca.caminho());
    registro_.detectar_porta_serial = 0;
    SerialPort porta;
    porta.setName(QStringLiteral("COM3"));
    DetectarPortaBalanca(registro_, &porta);
    EXPECT_FALSE(porta.isOpen());
    EXPECT_EQ(porta.name(), QStringLiteral("COM3"));
    EXPECT_EQ(portaGravada(), QStringLiteral("COM3"));
    EXPECT_TRUE(avisos_.empty());
}

// COM4 leads to a missing path, so nothing opens; COM3 opens but is silent and gives empty text;
// after one frame is written to the terminal the sample is exactly that frame; a null port gives
// empty text.
TEST_F(DeteccaoTest, SampleOfMissingOrSilentPortIsEmpty) {
    SerialPort porta;
    EXPECT_TRUE(LerAmostraPorta(&porta, QStringLiteral("COM4")).isEmpty());
    EXPECT_FALSE(porta.isOpen());
    EXPECT_TRUE(LerAmostraPorta(&porta, QStringLiteral("COM3")).isEmpty());
    EXPECT_TRUE(porta.isOpen());
    ASSERT_TRUE(
        silencioso_->write("\x02"
                           "E 000100 kg\r"));
    EXPECT_EQ(LerAmostraPorta(&porta, QStringLiteral("COM3")), QStringLiteral("\x02"
                                                                              "E 000100 kg\r"));
    EXPECT_TRUE(LerAmostraPorta(nullptr, QStringLiteral("COM3")).isEmpty());
}

// Names are stored upper-cased, a blank name leaves the stored value as it was, and an item id
// with no row lets the database error reach the caller as DbError.
TEST_F(DeteccaoTest, StoringPortReachesItemAndDatabaseErrorsReachCaller) {
    GravarPortaSerialBalanca(registro_, QStringLiteral("com12"));
    EXPECT_EQ(portaGravada(), QStringLiteral("COM12"));
    GravarPortaSerialBalanca(registro_, QStringLiteral("   "));
    EXPECT_EQ(portaGravada(), QStringLiteral("COM12"));
    registro_.id_parametro_balanca_item = 99.0;
    EXPECT_THROW(GravarPortaSerialBalanca(registro_, QStringLiteral("COM1")),
                 platform::db::DbError);
}

}  // namespace
