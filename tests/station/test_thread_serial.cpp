// The reading thread on a line with its own barcode reader and scale, both simulated on
// pseudo-terminals: packet checks, the weighing window, stopping and starting again.

#include "labels/GeraEtiquetaTesteira.h"
#include "sim/Simulators.h"
#include "station/MensagensErro.h"
#include "tests/station/ThreadFixture.h"

#include <QFileInfo>
#include <QPushButton>

namespace {

class ThreadSerial : public ThreadTeste {
protected:
    void SetUp() override {
        ThreadTeste::SetUp();
        sim::ReaderOptions leitor;
        leitor.startText = QString();
        leitor.stopText = QStringLiteral("\r");
        auto l = sim::SerialReaderSimulator::create(leitor);
        ASSERT_TRUE(l.ok()) << l.error().toStdString();
        leitor_ = std::move(l).value();
        qputenv("KORVA_SERIAL_COM4", leitor_->devicePath().toLocal8Bit());
        // The station's scale reads the simulator's "E 012500 kg": stability at 1, weight at 3.
        executar(
            QStringLiteral("update korva_pcp.parametro_balanca set posicoes_estab = 1, "
                           "posicoes_peso = 3, quantidade_verificacao_peso = 0"));
        executar(
            QStringLiteral("update korva_pcp.linha_producao set timeout_pesagem = 400 "
                           "where id_linha_producao = 4"));
    }

    void ligarBalanca(double kg) {
        sim::ScaleOptions o;
        o.weights = {{kg, true}};
        o.intervalMs = 20;
        auto b = sim::SerialScaleSimulator::create(o);
        ASSERT_TRUE(b.ok()) << b.error().toStdString();
        balanca_ = std::move(b).value();
        qputenv("KORVA_SERIAL_COM3", balanca_->devicePath().toLocal8Bit());
        balanca_->start();
    }

    void semBalanca() {
        // A pseudo-terminal that never sends anything stands for a silent scale.
        auto b = sim::SerialScaleSimulator::create({});
        ASSERT_TRUE(b.ok());
        balanca_ = std::move(b).value();
        qputenv("KORVA_SERIAL_COM3", balanca_->devicePath().toLocal8Bit());
    }

    TF_ProducaoAutomatizada& iniciar() {
        TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaSerial);
        tela.btnInicioClick();
        EXPECT_TRUE(tela.emExecucao());
        EXPECT_NE(threadAtual(), nullptr);
        EXPECT_TRUE(teste_estacao::aguardarAte([&] {
            return tela.edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando...");
        }));
        return tela;
    }

    std::unique_ptr<sim::SerialReaderSimulator> leitor_;
    std::unique_ptr<sim::SerialScaleSimulator> balanca_;
};

TEST_F(ThreadSerial, PacoteForaDoTamanhoOuSemPreEtiquetaGravaUmaLinhaSemPesar) {
    semBalanca();
    TF_ProducaoAutomatizada& tela = iniciar();
    const QString curto = sim::readerPacket(1234, 400005, u'R', u'1', 12).left(24);
    const QString longo = sim::readerPacket(1234, 400005, u'R', u'1', 12) + u'X';
    const QString zerado = sim::readerPacket(1234, 0, u'R', u'1', 12);
    ASSERT_EQ(zerado.mid(9, 10), QStringLiteral("0000000000"));

    // After each box the station empties the reader's buffers (a call it hands to the screen
    // thread before writing the row); the next packet is sent once that has run.
    ASSERT_TRUE(leitor_->sendPacket(curto));
    ASSERT_TRUE(aguardarMensagens(1));
    teste_estacao::assentar();
    ASSERT_TRUE(leitor_->sendPacket(longo));
    ASSERT_TRUE(aguardarMensagens(2));
    teste_estacao::assentar();
    ASSERT_TRUE(leitor_->sendPacket(zerado));
    ASSERT_TRUE(aguardarMensagens(3));

    const QString e19 = MensagensErro::Texto(19) + QStringLiteral(": ");
    EXPECT_EQ(mensagensNovas(), (QStringList{e19 + curto, e19 + longo, MensagensErro::Texto(1)}));
    // No box reached validation, and the wrong-sized packets were stored as zeros.
    EXPECT_TRUE(leituras().isEmpty());
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("string_plc")).asString(), zerado);
    // After each failure row the station waits again and its grid was reloaded.
    EXPECT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando...");
    }));
    EXPECT_TRUE(tela.emExecucao());
}

TEST_F(ThreadSerial, CaixaPesadaNaJanelaLevaOPesoEmGramas) {
    ligarBalanca(12.5);
    iniciar();
    const QString pacote = sim::readerPacket(1234, 400005, u'R', u'1', 12);
    ASSERT_TRUE(leitor_->sendPacket(pacote));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return !leituras().isEmpty(); }));
    EXPECT_EQ(leituras().first(), pacote + QStringLiteral("12500g"));
    EXPECT_TRUE(mensagensNovas().isEmpty());
}

TEST_F(ThreadSerial, BalancaMudaDuranteAJanelaRegistraErro0002) {
    semBalanca();
    iniciar();
    const QString pacote = sim::readerPacket(1234, 400005, u'R', u'1', 12);
    ASSERT_TRUE(leitor_->sendPacket(pacote));
    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(2)});
    EXPECT_TRUE(leituras().isEmpty());
    // The pre-label was found: the row carries the packet and the pre-label's line.
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("string_plc")).asString(), pacote);
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_linha_producao")).asFloat(), kLinhaSerial);
}

TEST_F(ThreadSerial, PararEnquantoEsperaOLeitorNaoGravaNadaEReiniciarComecaDoZero) {
    semBalanca();
    TF_ProducaoAutomatizada& tela = iniciar();
    QPointer<ThreadLeituraBase> primeira = ThreadLeitura;
    ASSERT_TRUE(leitor_->sendPacket(QStringLiteral("CURTO")));
    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(19) + QStringLiteral(": CURTO")});

    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return primeira.isNull(); }));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(mensagensNovas().size(), 1);

    tela.btnInicioClick();
    TThreadLeitura* segunda = threadAtual();
    ASSERT_NE(segunda, nullptr);
    EXPECT_NE(segunda, primeira.data());
    EXPECT_TRUE(segunda->caixa().vERRO.isEmpty());
    EXPECT_TRUE(segunda->caixa().FRetorno.isEmpty());
    EXPECT_TRUE(segunda->FStringAnterior().isEmpty());
    EXPECT_TRUE(tela.vRetornoComPortLeitor().isEmpty());
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
    EXPECT_EQ(mensagensNovas().size(), 1);
}

TEST_F(ThreadSerial, LinhaQueImprimeErrosImprimeAEtiquetaDeErroDaCaixa) {
    semBalanca();
    const QString etiquetas = privada_.filePath(QStringLiteral("erros.prn"));
    executar(QStringLiteral("update korva_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                 .arg(etiquetas));
    QStringList mensagensEtiqueta;
    const auto anterior = DefinirExibidorMensagemEtiqueta(
        [&](const QString& texto, int, bool) { mensagensEtiqueta << texto; });
    passos_ = PassosCaixaPadrao();
    iniciar();
    ASSERT_TRUE(leitor_->sendPacket(QStringLiteral("CURTO")));
    ASSERT_TRUE(aguardarMensagens(1));
    // The serial line of the plant prints an error label for every failed box.
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return QFileInfo(etiquetas).size() > 0; }))
        << mensagensEtiqueta.join(u'|').toStdString();
    DefinirExibidorMensagemEtiqueta(anterior);
}

TEST_F(ThreadSerial, LeitorQueSomeNaoDerrubaAEstacaoQueParaLimpa) {
    semBalanca();
    TF_ProducaoAutomatizada& tela = iniciar();
    // The reader's device goes away while the station waits for a packet.
    leitor_.reset();
    teste_estacao::aguardarAte([] { return false; }, 200);
    EXPECT_TRUE(tela.emExecucao());
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_TRUE(mensagensNovas().isEmpty());
}

// A scale on TCP that goes away: the operator is told, the next box is refused as not weighed
// instead of taking the last weight received, and the scale is used again once it is back.
TEST_F(ThreadSerial, BalancaDeRedeQueCaiNaoPesaComOPesoAntigoEVolta) {
    semBalanca();
    sim::ScaleOptions o;
    o.intervalMs = 20;
    auto servidor = sim::TcpScaleSimulator::create(o);
    ASSERT_TRUE(servidor.ok());
    const quint16 porta = servidor.value()->port();
    executar(QStringLiteral("update korva_pcp.parametro_balanca_item set padrao = 1 - padrao"));
    executar(QStringLiteral("update korva_pcp.parametro_balanca_item set ip_porta = %1 "
                            "where comunicacao = 'I'")
                 .arg(porta));
    TF_ProducaoAutomatizada& tela = iniciar();
    const QString primeira = sim::readerPacket(1234, 400005, u'R', u'1', 12);
    ASSERT_TRUE(leitor_->sendPacket(primeira));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return !leituras().isEmpty(); }));
    EXPECT_EQ(leituras().first(), primeira + QStringLiteral("12500g"));

    servidor.value().reset();
    const QString perdida = QStringLiteral("Balança desconectada - Reconectando...");
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return tela.edtprogresso->text() == perdida; }));
    ASSERT_TRUE(leitor_->sendPacket(sim::readerPacket(1234, 400006, u'R', u'1', 12)));
    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(2)});
    EXPECT_EQ(leituras().size(), 1);
    // The waiting text gives way to the lost scale until it is back.
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return tela.edtprogresso->text() == perdida; }));

    o.weights = {{13.0, true}};
    auto volta = sim::TcpScaleSimulator::create(o, porta);
    ASSERT_TRUE(volta.ok()) << volta.error().toStdString();
    ASSERT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando...");
    }));
    const QString terceira = sim::readerPacket(1234, 400007, u'R', u'1', 12);
    ASSERT_TRUE(leitor_->sendPacket(terceira));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return leituras().size() >= 2; }));
    EXPECT_EQ(leituras().at(1), terceira + QStringLiteral("13000g"));
}

// A reader whose device goes away and comes back: the operator is told, and the station reads
// from it again by itself.
TEST_F(ThreadSerial, LeitorQueSomeEVoltaEReaberto) {
    ligarBalanca(12.5);
    TF_ProducaoAutomatizada& tela = iniciar();
    leitor_.reset();
    ASSERT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.edtprogresso->text() == QStringLiteral("Leitor desconectado - Reconectando...");
    }));
    sim::ReaderOptions opcoes;
    opcoes.startText = QString();
    opcoes.stopText = QStringLiteral("\r");
    auto l = sim::SerialReaderSimulator::create(opcoes);
    ASSERT_TRUE(l.ok()) << l.error().toStdString();
    leitor_ = std::move(l).value();
    qputenv("KORVA_SERIAL_COM4", leitor_->devicePath().toLocal8Bit());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando...");
    }));
    const QString pacote = sim::readerPacket(1234, 400008, u'R', u'1', 12);
    ASSERT_TRUE(leitor_->sendPacket(pacote));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return !leituras().isEmpty(); }));
    EXPECT_EQ(leituras().first(), pacote + QStringLiteral("12500g"));
}

}  // namespace
