// A long run of the reading thread against controllers that misbehave, run by hand (it is not
// part of ctest):
//
//   cmake --build build-asan --target soak_leituras
//   QT_QPA_PLATFORM=offscreen SOAK_CICLOS=10 build-asan/bin/soak_leituras
//
// Packing controller: each cycle sends a burst of five boxes 0.3 s apart, a junk text and a box
// split across two segments, then the controller vanishes (its port closes) and comes back on
// the same port, repeating its last text as a restarted controller does. Conveyor controller:
// each cycle opens a connection that stays silent (closed by the idle limit), sends a burst of
// five readings 0.3 s apart, junk without line end and a reading split across two segments.
// Barcode reader: each cycle reads three boxes weighed on a serial scale, then the reader's
// device goes away and a new one appears under the same name.
// Each run prints its figures: boxes sent, read, error rows, lost, doubled and station stops.
// The validation is the test fixture's: the figures are about the controller link, not the
// booking (tests/soak/contention.sh covers the booking under contention).

#include "sim/ConveyorSimulator.h"
#include "sim/PackerSimulator.h"
#include "sim/Simulators.h"
#include "tests/station/ThreadFixture.h"

#include <QSet>
#include <QTcpServer>

#include <cmath>
#include <iostream>

namespace {

constexpr double kLinhaTorfresma = 3;

int ciclos() {
    bool ok = false;
    const int n = qEnvironmentVariable("SOAK_CICLOS").toInt(&ok);
    return ok && n > 0 ? n : 10;
}

quint16 portaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

void pausa(int ms) {
    teste_estacao::aguardarAte([] { return false; }, ms);
}

class Soak : public ThreadTeste {
protected:
    void relatar(const char* nome, int enviadas, const QStringList& esperadas, int lixo,
                 bool executando) {
        const QStringList lidas = leituras();
        const QSet<QString> unicas(lidas.cbegin(), lidas.cend());
        int perdidas = 0;
        for (const QString& e : esperadas) {
            perdidas += unicas.contains(e) ? 0 : 1;
        }
        std::cout << nome << ": boxes sent " << enviadas << ", read " << lidas.size()
                  << ", junk texts " << lixo << ", error rows " << mensagensNovas().size()
                  << ", lost " << perdidas << ", doubled " << lidas.size() - unicas.size()
                  << ", station stops " << (executando ? 0 : 1) << std::endl;
        EXPECT_EQ(perdidas, 0);
        EXPECT_EQ(lidas.size(), unicas.size());
        EXPECT_EQ(mensagensNovas().size(), lixo) << mensagensNovas().join(u'|').toStdString();
        EXPECT_TRUE(executando);
    }
};

QString caixaAplipack(int k, int gramas) {
    return sim::PackerSimulator::boxText(QStringLiteral("P2%1").arg(k, 5, 10, QLatin1Char('0')),
                                         1234, 10, gramas / 1000.0)
        .value();
}

QString leituraAplipack(int k, int gramas) {
    return QStringLiteral("000001234%1R1010%%2g")
        .arg(200000 + k, 10, 10, QLatin1Char('0'))
        .arg(gramas);
}

TEST_F(Soak, EmpacotadorComRajadasLixoEQuedas) {
    // The texts are spaced by the loop; a pause inside a text as long as the station's silence
    // (300 ms) would make its pieces texts of their own.
    sim::PackerOptions opcoes;
    opcoes.gapMs = 50;
    auto p = sim::PackerSimulator::start(opcoes);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    std::unique_ptr<sim::PackerSimulator> packer = std::move(p).value();
    const quint16 porta = packer->port();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 2")
                 .arg(porta));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAplipack);
    tela.btnInicioClick();
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return packer->clientCount() == 1; }));

    QStringList esperadas;
    int lixo = 0;
    QString ultimo;
    for (int c = 0; c < ciclos(); ++c) {
        for (int k = 1; k <= 5; ++k) {
            const int gramas = 10000 + c * 100 + k * 10;
            ultimo = caixaAplipack(k, gramas);
            packer->feedText(ultimo);
            esperadas << leituraAplipack(k, gramas);
            pausa(300);
        }
        packer->feedRaw(QByteArray("\x01\x02 junk\xff junk", 14) + "\r\n");
        ++lixo;
        const int gramas = 20000 + c * 100;
        ultimo = caixaAplipack(6, gramas);
        esperadas << leituraAplipack(6, gramas);
        packer->feedRaw(ultimo.left(11).toLatin1());
        ASSERT_TRUE(teste_estacao::aguardarAte([&] { return packer->pending() == 0; }, 10000));
        pausa(100);
        packer->feedRaw(ultimo.mid(11).toLatin1() + "\r\n");
        ASSERT_TRUE(teste_estacao::aguardarAte(
            [&] { return leituras().size() >= esperadas.size(); }, 15000))
            << c << ": " << leituras().size() << " of " << esperadas.size();

        // The controller is switched off and on again on its port.
        packer.reset();
        EXPECT_TRUE(teste_estacao::aguardarAte([&] {
            return tela.edtprogresso->text() ==
                   QStringLiteral("Controlador Aplipack desconectado - Reconectando...");
        }));
        pausa(1500);
        auto de_novo = sim::PackerSimulator::start(opcoes, porta);
        ASSERT_TRUE(de_novo.ok()) << de_novo.error().toStdString();
        packer = std::move(de_novo).value();
        ASSERT_TRUE(teste_estacao::aguardarAte([&] { return packer->clientCount() == 1; }, 10000));
        packer->feedText(ultimo);  // its last text again: the same box
    }
    pausa(1000);
    relatar("packing controller", static_cast<int>(esperadas.size()) + lixo, esperadas, lixo,
            tela.emExecucao());
}

TEST_F(Soak, EsteiraComRajadasLixoTextosPartidosEConexoesParadas) {
    configurar(QStringLiteral("station/controller_idle_ms"), QStringLiteral("2000"));
    const quint16 porta = portaLivre();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    sim::ConveyorOptions opcoes;
    opcoes.gapMs = 50;
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta, 3000, opcoes);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    auto& esteira = *c.value();

    QStringList esperadas;
    int lixo = 0;
    int paradasFechadas = 0;
    for (int ciclo = 0; ciclo < ciclos(); ++ciclo) {
        auto parada = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
        ASSERT_TRUE(parada.ok());
        for (int k = 0; k < 5; ++k) {
            const QString leitura = QStringLiteral("0000012340000300%1R1012%%2g")
                                        .arg(100 + k, 3, 10, QLatin1Char('0'))
                                        .arg(12000 + ciclo * 10 + k);
            esteira.send(leitura);
            esperadas << leitura;
            pausa(300);
        }
        esteira.sendRaw(QByteArray("\x00\xff junk junk", 13));
        ++lixo;
        pausa(400);  // the junk ends with the silence after it
        const QString partida = QStringLiteral("0000012340000300200R1012%%1g").arg(13000 + ciclo);
        esperadas << partida;
        esteira.sendRaw(partida.left(10).toLatin1());
        pausa(100);
        esteira.sendRaw(partida.mid(10).toLatin1());
        ASSERT_TRUE(teste_estacao::aguardarAte(
            [&] { return esteira.answers().size() >= esperadas.size() + lixo; }, 15000))
            << ciclo << ": " << esteira.answers().size();
        paradasFechadas +=
            teste_estacao::aguardarAte([&] { return !parada.value()->connected(); }, 5000) ? 1 : 0;
    }
    pausa(500);
    const QStringList respostas = esteira.answers();
    std::cout << "conveyor answers " << respostas.size()
              << " (200: " << respostas.count(QStringLiteral("200: Transação OK"))
              << "), idle connections "
              << "closed " << paradasFechadas << " of " << ciclos() << std::endl;
    EXPECT_EQ(respostas.count(QStringLiteral("200: Transação OK")), esperadas.size());
    EXPECT_EQ(paradasFechadas, ciclos());
    EXPECT_TRUE(esteira.connected());
    relatar("conveyor controller", static_cast<int>(esperadas.size()) + lixo, esperadas, lixo,
            tela.emExecucao());
}

// The reader and scale line: each cycle reads three packets, then the reader's device goes away
// and comes back (a new pseudo-terminal under the port's name).
TEST_F(Soak, LeitorQueSomeEVoltaMuitasVezes) {
    executar(
        QStringLiteral("update korva_pcp.parametro_balanca set posicoes_estab = 1, "
                       "posicoes_peso = 3, quantidade_verificacao_peso = 0"));
    executar(
        QStringLiteral("update korva_pcp.linha_producao set timeout_pesagem = 400 "
                       "where id_linha_producao = 4"));
    sim::ReaderOptions opcoesLeitor;
    opcoesLeitor.startText = QString();
    opcoesLeitor.stopText = QStringLiteral("\r");
    const auto novoLeitor = [&] {
        auto l = sim::SerialReaderSimulator::create(opcoesLeitor);
        EXPECT_TRUE(l.ok()) << l.error().toStdString();
        qputenv("KORVA_SERIAL_COM4", l.value()->devicePath().toLocal8Bit());
        return std::move(l).value();
    };
    std::unique_ptr<sim::SerialReaderSimulator> leitor = novoLeitor();
    sim::ScaleOptions o;
    o.weights = {{12.5, true}};
    o.intervalMs = 20;
    auto b = sim::SerialScaleSimulator::create(o);
    ASSERT_TRUE(b.ok()) << b.error().toStdString();
    qputenv("KORVA_SERIAL_COM3", b.value()->devicePath().toLocal8Bit());
    b.value()->start();
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaSerial);
    tela.btnInicioClick();
    const QString aguardando = QStringLiteral("ERP Disponível - Aguardando...");
    ASSERT_TRUE(
        teste_estacao::aguardarAte([&] { return tela.edtprogresso->text() == aguardando; }));

    QStringList esperadas;
    for (int c = 0; c < ciclos(); ++c) {
        for (int k = 0; k < 3; ++k) {
            const QString pacote = sim::readerPacket(1234, 400001 + k, u'R', u'1', 10 + c);
            ASSERT_TRUE(leitor->sendPacket(pacote));
            esperadas << pacote + QStringLiteral("12500g");
            ASSERT_TRUE(teste_estacao::aguardarAte(
                [&] { return leituras().size() >= esperadas.size(); }, 10000))
                << c << ": " << leituras().size() << " of " << esperadas.size();
        }
        leitor.reset();
        EXPECT_TRUE(teste_estacao::aguardarAte([&] {
            return tela.edtprogresso->text() ==
                   QStringLiteral("Leitor desconectado - Reconectando...");
        }));
        pausa(1500);
        leitor = novoLeitor();
        ASSERT_TRUE(teste_estacao::aguardarAte(
            [&] { return tela.edtprogresso->text() == aguardando; }, 10000));
    }
    pausa(500);
    relatar("barcode reader", static_cast<int>(esperadas.size()), esperadas, 0, tela.emExecucao());
}

}  // namespace
