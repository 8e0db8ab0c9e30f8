#include "platform/serial/PacketFramer.h"
#include "tests/station/EstacaoFixture.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

using PerifericosEstacao = EstacaoTeste;

TEST_F(PerifericosEstacao, PacotesDoLeitorEDaBalancaChegamAparadosAosCampos) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    // The reading thread's own framers take over the screen's handlers.
    platform::serial::PacketFramer leitor;
    leitor.setStartText(QStringLiteral("\x02"));
    leitor.setStopText(QStringLiteral("\x03"));
    tela.ligarLeitor(&leitor);
    platform::serial::PacketFramer balanca;
    balanca.setStopText(QStringLiteral("\r"));
    tela.ligarBalanca(&balanca);

    leitor.feed(QByteArray("lixo\x02  000000001000000012310R1012\t\x03"));
    EXPECT_EQ(tela.vRetornoComPortLeitor(), QStringLiteral("000000001000000012310R1012"));
    balanca.feed(QByteArray("\n 012345 kg \r"));
    EXPECT_EQ(tela.vRetornoComPortBalanca(), QStringLiteral("012345 kg"));
    // Each packet replaces the field as a whole.
    leitor.feed(
        QByteArray("\x02"
                   "B\x03"));
    EXPECT_EQ(tela.vRetornoComPortLeitor(), QStringLiteral("B"));
    // The screen's own framers are wired the same way.
    tela.DataPacketLeitor->feed(QByteArray("C"));
    EXPECT_EQ(tela.vRetornoComPortLeitor(), QStringLiteral("C"));
}

TEST_F(PerifericosEstacao, TextosDosSocketsChegamAosCamposComoCadaControladorEnvia) {
    TF_ProducaoAutomatizada& tela = abrirTela();

    // A packing controller and a network scale to which the station is a client.
    QTcpServer controlador;
    ASSERT_TRUE(controlador.listen(QHostAddress::LocalHost, 0));
    QTcpSocket cliente;
    tela.ligarClienteAutomatizacao(&cliente);
    QTcpSocket clienteBalanca;
    tela.ligarClienteBalanca(&clienteBalanca);
    cliente.connectToHost(QHostAddress::LocalHost, controlador.serverPort());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return controlador.hasPendingConnections(); }));
    QTcpSocket* ladoControlador = controlador.nextPendingConnection();
    clienteBalanca.connectToHost(QHostAddress::LocalHost, controlador.serverPort());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return controlador.hasPendingConnections(); }));
    QTcpSocket* ladoBalanca = controlador.nextPendingConnection();
    ASSERT_TRUE(teste_estacao::aguardarAte([&] {
        return cliente.state() == QAbstractSocket::ConnectedState &&
               clienteBalanca.state() == QAbstractSocket::ConnectedState;
    }));

    ladoControlador->write(QByteArray(" 0A1B2C3D 000123012 20.50 \r\n"));
    ASSERT_TRUE(teste_estacao::aguardarAte(
        [&] { return !tela.vRetornossClientAutomatizacao().isEmpty(); }));
    EXPECT_EQ(tela.vRetornossClientAutomatizacao(), QStringLiteral("0A1B2C3D 000123012 20.50"));

    ladoBalanca->write(QByteArray("\x02 P 20.620\xb0\r"));
    ASSERT_TRUE(
        teste_estacao::aguardarAte([&] { return !tela.vRetornossClientBalanca().isEmpty(); }));
    // The scale's text is kept as received, 8-bit characters included.
    EXPECT_EQ(tela.vRetornossClientBalanca(), QString::fromLatin1("\x02 P 20.620\xb0\r"));

    // A conveyor controller that connects to the station's server.
    QTcpServer servidor;
    tela.ligarServidorAutomatizacao(&servidor);
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    QTcpSocket esteira;
    esteira.connectToHost(QHostAddress::LocalHost, servidor.serverPort());
    ASSERT_TRUE(teste_estacao::aguardarAte(
        [&] { return esteira.state() == QAbstractSocket::ConnectedState; }));
    esteira.write(QByteArray(" 0000012340000300011R1012%12500g \r\n"));
    ASSERT_TRUE(teste_estacao::aguardarAte(
        [&] { return !tela.vRetornossServerAutomatizacao().isEmpty(); }));
    // The text is cut where the reading begins and ends; the blanks around it are no text.
    EXPECT_EQ(tela.vRetornossServerAutomatizacao(),
              QStringLiteral("0000012340000300011R1012%12500g"));
    teste_estacao::aguardarAte([] { return false; }, 400);
    EXPECT_EQ(tela.vRetornossServerAutomatizacao(),
              QStringLiteral("0000012340000300011R1012%12500g"));
    // The controller's connection stays with the server, where the answer is sent.
    EXPECT_EQ(servidor.findChildren<QTcpSocket*>().size(), 1);

    // A controller that goes away raises nothing.
    esteira.disconnectFromHost();
    ASSERT_TRUE(
        teste_estacao::aguardarAte([&] { return servidor.findChildren<QTcpSocket*>().isEmpty(); }));
    ladoControlador->abort();
    teste_estacao::assentar();
}

}  // namespace
