// The weighing window and the reading of one frame, with the scale's texts handed in directly.

#include "peripherals/Pesagem.h"
#include "platform/system/NumberFormat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using peripherals::FonteBalanca;
using peripherals::Pesagem;
using peripherals::TBalanca;
using peripherals::TParametrizacaoPeriferico;

namespace {

// A scale whose frames read "E 012500": stability at 1, six digits with three decimals at 3.
TBalanca balancaPosicional() {
    TBalanca b;
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("E"));
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
    return b;
}

FonteBalanca fonteFixa(QString serial, QString tcp = {}) {
    FonteBalanca f;
    f.textoSerial = [serial] { return serial; };
    f.textoTcp = [tcp] { return tcp; };
    return f;
}

class PesagemTest : public ::testing::Test {
protected:
    void SetUp() override { platform::system::setDecimalSeparator(u','); }
    void TearDown() override { platform::system::setDecimalSeparator(u','); }
};

TEST_F(PesagemTest, ForaDaJanelaLeituraGenericaNaoLeNemPausa) {
    TBalanca b = balancaPosicional();
    TParametrizacaoPeriferico p;
    p.TempoEspera = 2000;
    Pesagem pesagem(b, p);
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_TRUE(pesagem.LeituraGenerica(QStringLiteral("E 012500")).isEmpty());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(500));
    EXPECT_EQ(b.Peso(), 0);
}

TEST_F(PesagemTest, JanelaSerialAcrescentaOUltimoPesoEmGramas) {
    struct Caso {
        QChar separador;
        QString frame;
        QString esperado;
    };
    for (const Caso& c : {Caso{u',', QStringLiteral(" E 012500 \r"), QStringLiteral("ID12500g")},
                          Caso{u'.', QStringLiteral("E 012500"), QStringLiteral("ID12500g")},
                          // An unstable last reading is still the weight of the box.
                          Caso{u',', QStringLiteral("O 000750"), QStringLiteral("ID750g")}}) {
        platform::system::setDecimalSeparator(c.separador);
        TBalanca b = balancaPosicional();
        TParametrizacaoPeriferico p;
        Pesagem pesagem(b, p);
        QString identificador = QStringLiteral("ID");
        bool avisado = false;
        EXPECT_EQ(pesagem.AguardarPeso(identificador, 60, fonteFixa(c.frame),
                                       [&] { avisado = pesagem.pesagemAtiva; }),
                  Pesagem::Resultado::Pesado);
        EXPECT_EQ(identificador, c.esperado) << c.frame.toStdString();
        EXPECT_TRUE(avisado);
        EXPECT_FALSE(pesagem.pesagemAtiva);
    }
}

TEST_F(PesagemTest, BalancaMudaAJanelaInteiraNaoDaPeso) {
    TBalanca b = balancaPosicional();
    TParametrizacaoPeriferico p;
    Pesagem pesagem(b, p);
    QString identificador = QStringLiteral("ID");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(pesagem.AguardarPeso(identificador, 120, fonteFixa(QString())),
              Pesagem::Resultado::SemPeso);
    // The window always runs its full time.
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(120));
    EXPECT_EQ(identificador, QStringLiteral("ID"));
}

TEST_F(PesagemTest, BalancaDeRedeComUmFrameSoMantemOPesoAteOFim) {
    TBalanca b = balancaPosicional();
    b.setCaracterInicioString(2);
    b.setTamanhoBuffer(8);
    TParametrizacaoPeriferico p;
    p.balancaComunicacao = QStringLiteral("I");
    Pesagem pesagem(b, p);
    QString identificador = QStringLiteral("ID");
    // The text received last stays in the field and is appended again on every pass.
    const QString frame = QString(QChar(2)) + QStringLiteral("E 012500");
    EXPECT_EQ(pesagem.AguardarPeso(identificador, 80, fonteFixa(QString(), frame)),
              Pesagem::Resultado::Pesado);
    EXPECT_EQ(identificador, QStringLiteral("ID12500g"));
    EXPECT_LE(b.bufferRecebido().size(), TBalanca::TamanhoMaximoBuffer);
}

TEST_F(PesagemTest, JanelaAbandonadaQuandoAEstacaoPara) {
    TBalanca b = balancaPosicional();
    TParametrizacaoPeriferico p;
    Pesagem pesagem(b, p);
    FonteBalanca f = fonteFixa(QStringLiteral("E 012500"));
    f.aguardar = [](std::chrono::steady_clock::time_point) { return false; };
    QString identificador = QStringLiteral("ID");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(pesagem.AguardarPeso(identificador, 10000, f), Pesagem::Resultado::Abandonada);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2000));
    EXPECT_EQ(identificador, QStringLiteral("ID"));
    EXPECT_FALSE(pesagem.pesagemAtiva);
}

// A box is weighed only with a weight read for it: frames the parser refuses (the parser then
// keeps the previous box's weight), a zero weight, or TCP text that arrived before the window
// give no weight, and the box is refused as not weighed.
TEST_F(PesagemTest, SoPesoLidoNaJanelaPesaACaixa) {
    TBalanca b = balancaPosicional();
    TParametrizacaoPeriferico p;
    Pesagem pesagem(b, p);
    QString primeira = QStringLiteral("ID");
    ASSERT_EQ(pesagem.AguardarPeso(primeira, 40, fonteFixa(QStringLiteral("E 012500"))),
              Pesagem::Resultado::Pesado);
    for (const QString& frame : {QStringLiteral("E 0X2500"), QStringLiteral("E 000000")}) {
        QString identificador = QStringLiteral("ID");
        EXPECT_EQ(pesagem.AguardarPeso(identificador, 40, fonteFixa(frame)),
                  Pesagem::Resultado::SemPeso)
            << frame.toStdString();
        EXPECT_EQ(identificador, QStringLiteral("ID"));
    }

    TBalanca rede = balancaPosicional();
    rede.setCaracterInicioString(2);
    rede.setTamanhoBuffer(8);
    TParametrizacaoPeriferico pr;
    pr.balancaComunicacao = QStringLiteral("I");
    Pesagem pesagemRede(rede, pr);
    // Text left in the parser from before the window is not cut into this box's frame.
    QString resto;
    rede.geraStringLeitura(QString(QChar(2)) + QStringLiteral("E 0125"), resto);
    QString identificador = QStringLiteral("ID");
    EXPECT_EQ(
        pesagemRede.AguardarPeso(identificador, 40, fonteFixa(QString(), QStringLiteral("00"))),
        Pesagem::Resultado::SemPeso);
}

// The pause before a frame is parsed ends at once when the station stops.
TEST_F(PesagemTest, PausaDoFrameAcordaComAParada) {
    TBalanca b = balancaPosicional();
    TParametrizacaoPeriferico p;
    p.TempoEspera = 5000;
    Pesagem pesagem(b, p);
    std::atomic<bool> parar{false};
    FonteBalanca f = fonteFixa(QStringLiteral("E 012500"));
    f.aguardar = [&](std::chrono::steady_clock::time_point ate) {
        // The stop comes while the first frame's pause runs.
        parar = true;
        std::this_thread::sleep_until(
            std::min(ate, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
        return !parar.load();
    };
    QString identificador = QStringLiteral("ID");
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_EQ(pesagem.AguardarPeso(identificador, 10000, f), Pesagem::Resultado::Abandonada);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(1000));
}

}  // namespace
