// Peripheral discovery as a start of the station runs it: the station's list of scale ports,
// the default scale (serial or TCP), the parser's settings by the scale's routine, and the
// pseudo-line "TODAS" becoming a packing-controller station.

#include "sim/PackerSimulator.h"
#include "sim/PseudoTerminal.h"
#include "sim/Simulators.h"
#include "tests/station/ThreadFixture.h"

namespace {

// Each test gets four pseudo-terminals, one per COM name in the list, so every scale or reader
// port named in the settings resolves to a device that exists for the whole test.
class ThreadPerifericos : public ThreadTeste {
protected:
    void SetUp() override {
        ThreadTeste::SetUp();
        // Ports the station may open: the reader on COM5 and the scale ports named below.
        for (int n : {1, 3, 4, 5}) {
            auto t = sim::PseudoTerminal::open();
            ASSERT_TRUE(t.ok()) << t.error().toStdString();
            // The environment variable for each COM name holds that terminal's slave path; the
            // terminal itself is kept alive in terminais_ until the fixture is destroyed, so the
            // path stays valid while the station runs.
            qputenv(QStringLiteral("KORVA_SERIAL_COM%1").arg(n).toLatin1().constData(),
                    t.value()->slavePath().toLocal8Bit());
            terminais_.push_back(std::move(t).value());
        }
        // COM5 is one of the four terminals, so the serial line's start can always open its reader
        // port.
        executar(QStringLiteral("update korva_pcp.parametro_balanca set porta_leitor = 'COM5'"));
    }

    // Starts the serial line and returns its thread.
    TThreadLeitura* iniciarSerial() {
        TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaSerial);
        tela.btnInicioClick();
        // Read right after the click, so this is null when the start was refused; every caller
        // asserts it is not null before using it.
        return threadAtual();
    }

    std::vector<std::unique_ptr<sim::PseudoTerminal>> terminais_;
};

// After the two updates the list has two serial items, COM1 (padrao = 0) and COM4 (padrao = 1,
// 19200 bit/s); the thread must open the one flagged as default, not simply the first.
TEST_F(ThreadPerifericos, DuasBalancasSeriaisComAPadraoNaSegundaPorta) {
    // The network item becomes a second serial scale on COM1; the default one moves to COM4
    // with a rate of its own.
    executar(
        QStringLiteral("update korva_pcp.parametro_balanca_item set comunicacao = 'S', "
                       "porta = 'COM1', ip = null, ip_porta = null where padrao = 0"));
    executar(
        QStringLiteral("update korva_pcp.parametro_balanca_item set porta = 'COM4', "
                       "bits_segundos = 19200 where padrao = 1"));
    TThreadLeitura* thread = iniciarSerial();
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(thread->FListaDeBalanca().size(), 2);
    // The scale connection in use is the second list entry, the COM4 item flagged as default.
    EXPECT_EQ(thread->conexaoBalanca(), thread->FListaDeBalanca().at(1).data());
    auto* porta = qobject_cast<platform::serial::SerialPort*>(thread->conexaoBalanca());
    ASSERT_NE(porta, nullptr);
    EXPECT_EQ(platform::serial::portNameOf(*porta), QStringLiteral("COM4"));
    EXPECT_TRUE(porta->isOpen());
    EXPECT_EQ(porta->baudRate(), 19200);
    EXPECT_EQ(thread->parametroPeriferico().balancaComunicacao, QStringLiteral("S"));
    ASSERT_NE(thread->portaLeitor(), nullptr);
    EXPECT_TRUE(thread->portaLeitor()->isOpen());
    EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();
}

TEST_F(ThreadPerifericos, BalancaPadraoDeRedeConectaOuAvisaComHostEPorta) {
    sim::ScaleOptions o;
    auto servidor = sim::TcpScaleSimulator::create(o);
    ASSERT_TRUE(servidor.ok());
    const quint16 porta = servidor.value()->port();
    // padrao = 1 - padrao swaps the flag on both items (0 becomes 1, 1 becomes 0), so the network
    // item becomes the default.
    executar(QStringLiteral("update korva_pcp.parametro_balanca_item set padrao = 1 - padrao"));
    // The network item's port is pointed at the simulator, so the client's peer port must equal
    // it.
    executar(QStringLiteral("update korva_pcp.parametro_balanca_item set ip_porta = %1 "
                            "where comunicacao = 'I'")
                 .arg(porta));
    TThreadLeitura* thread = iniciarSerial();
    ASSERT_NE(thread, nullptr);
    auto* cliente = qobject_cast<QTcpSocket*>(thread->conexaoBalanca());
    ASSERT_NE(cliente, nullptr);
    EXPECT_EQ(cliente->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(cliente->peerPort(), porta);
    EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();

    // With nobody listening, the start goes on after the missing-port warning.
    tela_->btnInicioClick();
    // The old thread must be gone before the server is dropped, or that thread would see the loss
    // instead of a fresh start.
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
    servidor.value().reset();
    tela_->btnInicioClick();
    EXPECT_TRUE(tela_->emExecucao());
    EXPECT_EQ(avisos(),
              QStringList{QStringLiteral(
                              "Porta de Comunicação parametrizada \"127.0.0.1:%1\" não existe ou "
                              "está indisponível.")
                              .arg(porta)});
}

TEST_F(ThreadPerifericos, RotinaDaBalancaDecideOsAjustesDoLeitorDePeso) {
    TThreadLeitura* thread = iniciarSerial();
    ASSERT_NE(thread, nullptr);
    // Routine "G" gives a weight of 6 characters with 3 decimals and "E" as the stable flag,
    // framed by character code 2 and a carriage return.
    EXPECT_EQ(thread->objBalanca().TamanhoPeso(), 6);
    EXPECT_EQ(thread->objBalanca().CasasDecimaisPeso(), 3);
    EXPECT_EQ(thread->objBalanca().CaracterPesoEstavel(), QStringLiteral("E"));
    ASSERT_NE(thread->framerBalanca(), nullptr);
    EXPECT_EQ(thread->framerBalanca()->startText(), QString(QChar(2)));
    EXPECT_EQ(thread->framerBalanca()->stopText(), QStringLiteral("\r"));
    tela_->btnInicioClick();
    // The thread must be gone before the rows change, since the next start reads the settings
    // again and builds a new parser.
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));

    // Any routine other than "G" leaves the parser as created, so every weight reads 0; a start
    // character 0 means packets begin right after the previous one.
    executar(QStringLiteral("update korva_pcp.balanca set rotina = 'T'"));
    // inicio_string = 0 empties the start text while the stop text stays a carriage return.
    executar(QStringLiteral("update korva_pcp.parametro_balanca set inicio_string = 0"));
    tela_->btnInicioClick();
    thread = threadAtual();
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(thread->framerBalanca()->startText().isEmpty());
    EXPECT_EQ(thread->framerBalanca()->stopText(), QStringLiteral("\r"));
    EXPECT_EQ(thread->objBalanca().TamanhoPeso(), 0);
    EXPECT_EQ(thread->objBalanca().PosicaoInicioPeso(), 0);
    EXPECT_TRUE(thread->objBalanca().CaracterPesoEstavel().isEmpty());
}

TEST_F(ThreadPerifericos, SemBalancaPadraoAvisaENaoInicia) {
    // With no item flagged as default the start is refused: no thread, the screen not running, and
    // exactly one warning.
    executar(QStringLiteral("update korva_pcp.parametro_balanca_item set padrao = 0"));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaSerial);
    tela.btnInicioClick();
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_TRUE(ThreadLeitura.isNull());
    EXPECT_EQ(avisos(), QStringList{QStringLiteral(
                            "ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.")});
}

TEST_F(ThreadPerifericos, TodasComLinhaAplipackViraEstacaoAplipack) {
    auto p = sim::PackerSimulator::start();
    ASSERT_TRUE(p.ok());
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 2")
                 .arg(p.value()->port()));
    TF_ProducaoAutomatizada& tela = abrirComLinha(0);
    tela.btnInicioClick();
    TThreadLeitura* thread = threadAtual();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->vEsteira(), QStringLiteral("Aplipack"));
    ASSERT_NE(thread->clienteAutomatizacao(), nullptr);
    EXPECT_EQ(thread->clienteAutomatizacao()->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(p.value()->waitForClients(1, 2000));
    EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();
}

}  // namespace
