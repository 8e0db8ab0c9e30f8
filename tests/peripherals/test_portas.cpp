/*
 * Tests the peripheral port helpers against pseudo-terminals, the sim scale and reader simulators
 * and local TCP servers. ConfigurarPortaBalanca and ConfigurarPortaLeitor turn a
 * TParametrizacaoPeriferico record into serial or socket settings and try to open the port.
 * ConfigurarPortaLeitor also attaches a PacketFramer, which cuts the incoming bytes into packets.
 * FecharPeriferico closes serial ports, sockets and servers; for an open serial port it also
 * writes the port's settings to the file named by ArquivoPortaIni in the work folder. A later call
 * with a record that has no parameters reads its settings back from that file. Warnings go to the
 * fixture's avisos_, so each test checks their exact kind and text.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <ostream>

#include "peripherals/Balanca.h"
#include "peripherals/PastaTrabalho.h"
#include "peripherals/PortasSeriais.h"
#include "platform/serial/PacketFramer.h"
#include "platform/serial/SerialPort.h"
#include "sim/Simulators.h"
#include "tests/peripherals/PerifericosFixture.h"

namespace {

using namespace peripherals;
using platform::serial::PacketFramer;
using platform::serial::SerialPort;

// Expected warning text for a missing port. It quotes the name as given in the record, for example
// "COM3" rather than the path that COM3 maps to. An empty name gives empty quotes.
QString faltando(const QString& porta) {
    return QStringLiteral("Porta de Comunicação parametrizada \"") + porta +
           QStringLiteral("\" não existe ou está indisponível.");
}

// Expected warning when the object handed to a configuration call is not a port kind the helpers
// handle. The "\r" splits the message into two lines.
const QString desconhecido =
    QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!");

// Waits, running the event loop, until `count` packets arrived.
QStringList esperarPacotes(QSignalSpy& spy, int count) {
    // Polls at most 300 times with a 10 ms wait each, about 3 s in all, and keeps the event loop
    // running so the framer can emit. It returns every packet seen, which can be fewer or more
    // than count, so callers check the size themselves.
    for (int i = 0; i < 300 && spy.count() < count; ++i) {
        QTest::qWait(10);
    }
    QStringList pacotes;
    for (const auto& args : spy) {
        pacotes << args.at(0).toString();
    }
    return pacotes;
}

// Builds a parametrized record for 9600 baud, 8 data bits, 1 stop bit and no parity on the given
// port; tests override single fields from here.
TParametrizacaoPeriferico registroBalanca(const QString& porta) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacao = porta;
    p.BitsSegundos = 9600;
    p.BitsDados = 8;
    p.BitsParada = 1;
    p.Paridade = TParidadePeriferico::ppNenhum;
    return p;
}

// One table row: the record's input values, with parity and flow control as text for
// paridadeDeTexto and controleFluxoDeTexto, and the port settings expected after configuration.
struct MapeamentoCaso {
    const char* nome;
    std::int32_t baud;
    std::int32_t bits;
    double parada;
    const char* paridade;
    const char* fluxo;
    qint32 baudEsperado;
    QSerialPort::DataBits bitsEsperados;
    QSerialPort::StopBits paradaEsperada;
    QSerialPort::Parity paridadeEsperada;
    QSerialPort::FlowControl fluxoEsperado;
};

// Makes gtest print a case as its nome in failure messages instead of as raw bytes.
void PrintTo(const MapeamentoCaso& c, std::ostream* os) {
    *os << c.nome;
}

// Joins the peripheral fixture, which provides avisos_ and dir_, with the MapeamentoCaso
// parameter.
class MapeamentoBalancaTest : public PerifericosFixture,
                              public ::testing::WithParamInterface<MapeamentoCaso> {};

// The record's settings reach a real pseudo-terminal port that ConfigurarPortaBalanca opens.
// Settings a pseudo-terminal cannot carry (7 data bits, parity) are still accepted, since they
// are applied before the port opens.
TEST_P(MapeamentoBalancaTest, AppliesRecordToPort) {
    const MapeamentoCaso& c = GetParam();
    auto terminal = sim::PseudoTerminal::open();
    ASSERT_TRUE(terminal.ok());
    TParametrizacaoPeriferico p = registroBalanca(terminal.value()->slavePath());
    p.BitsSegundos = c.baud;
    p.BitsDados = c.bits;
    p.BitsParada = c.parada;
    p.Paridade = paridadeDeTexto(QString::fromUtf8(c.paridade));
    p.ControleFluxo = controleFluxoDeTexto(QString::fromUtf8(c.fluxo));
    // Presetting 2400 baud and Data6 shows which inputs are rejected. In the row with baud 1000
    // the expected rate stays 2400, and in the row with 9 data bits the expected size stays Data6.
    SerialPort porta;
    porta.setBaudRate(2400);
    porta.setDataBits(QSerialPort::Data6);
    ASSERT_TRUE(ConfigurarPortaBalanca(&porta, p));
    EXPECT_TRUE(porta.isOpen());
    EXPECT_EQ(porta.baudRate(), c.baudEsperado);
    EXPECT_EQ(porta.dataBits(), c.bitsEsperados);
    EXPECT_EQ(porta.stopBits(), c.paradaEsperada);
    EXPECT_EQ(porta.parity(), c.paridadeEsperada);
    EXPECT_EQ(porta.flowControl(), c.fluxoEsperado);
    // No row produces a warning, including rows with unknown parity or flow texts.
    EXPECT_TRUE(avisos_.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MapeamentoBalancaTest,
    ::testing::Values(
        MapeamentoCaso{"nenhum_minusculo", 9600, 8, 1, "nenhum", "NENHUM", 9600, QSerialPort::Data8,
                       QSerialPort::OneStop, QSerialPort::NoParity, QSerialPort::NoFlowControl},
        MapeamentoCaso{"paridade_vazia_e_espaco", 1200, 7, 0, "", "", 1200, QSerialPort::Data7,
                       QSerialPort::TwoStop, QSerialPort::SpaceParity, QSerialPort::NoFlowControl},
        MapeamentoCaso{"paridade_desconhecida_e_espaco", 56000, 9, 2, "NONE", "xon", 56000,
                       QSerialPort::Data6, QSerialPort::TwoStop, QSerialPort::SpaceParity,
                       QSerialPort::NoFlowControl},
        MapeamentoCaso{"par_hardware_um_e_meio", 256000, 5, 1.5, "Par", "hardware", 256000,
                       QSerialPort::Data5, QSerialPort::OneAndHalfStop, QSerialPort::EvenParity,
                       QSerialPort::HardwareControl},
        MapeamentoCaso{"impar_software_baud_fora_da_lista", 1000, 6, 1, "ímpar", "Software", 2400,
                       QSerialPort::Data6, QSerialPort::OneStop, QSerialPort::OddParity,
                       QSerialPort::SoftwareControl},
        MapeamentoCaso{"marca", 110, 8, 1, "MARCA", "NENHUM", 110, QSerialPort::Data8,
                       QSerialPort::OneStop, QSerialPort::MarkParity, QSerialPort::NoFlowControl}));

using PortasTest = PerifericosFixture;

TEST_F(PortasTest, ReaderBaudListIsShorterThanScales) {
    QSerialPort porta;
    porta.setBaudRate(4800);
    // The reader's rate list rejects 1200 and 57600, so the rate stays 4800. It accepts 38400. The
    // scale list then takes 1200, which the reader list refused.
    aplicarBaudLeitor(porta, 1200);
    EXPECT_EQ(porta.baudRate(), 4800);
    aplicarBaudLeitor(porta, 57600);
    EXPECT_EQ(porta.baudRate(), 4800);
    aplicarBaudLeitor(porta, 38400);
    EXPECT_EQ(porta.baudRate(), 38400);
    aplicarBaudBalanca(porta, 1200);
    EXPECT_EQ(porta.baudRate(), 1200);
}

TEST_F(PortasTest, ScaleFramesArriveThroughFramerWithoutFramingCharacters) {
    sim::ScaleOptions o;
    // The simulator sends a stable 12.5 and an unstable 12.75, one every 10 ms.
    o.weights = {{12.5, true}, {12.75, false}};
    o.intervalMs = 10;
    auto balanca = sim::SerialScaleSimulator::create(o);
    ASSERT_TRUE(balanca.ok());
    SerialPort porta;
    PacketFramer framer;
    framer.setDevice(&porta);
    // Character codes 2 and 13 frame each scale message; the framer strips both from the emitted
    // packets.
    framer.setStartText(QString(QChar(2)));
    framer.setStopText(QString(QChar(13)));
    QSignalSpy pacotes(&framer, &PacketFramer::packet);
    ASSERT_TRUE(ConfigurarPortaBalanca(&porta, registroBalanca(balanca.value()->devicePath())));
    balanca.value()->start();
    // Asking for four packets gives both weights time to appear. Each packet carries a stability
    // letter, then the weight as six digits with three implied decimals.
    const QStringList recebidos = esperarPacotes(pacotes, 4);
    ASSERT_GE(recebidos.size(), 4);
    EXPECT_TRUE(recebidos.contains(QStringLiteral("E 012500 kg")));
    EXPECT_TRUE(recebidos.contains(QStringLiteral("O 012750 kg")));

    // The station's parser reads those packets positionally.
    TBalanca parser;
    // Positions are 1-based. Weight starts at 3 and is 6 long, so "O 012750 kg" gives "012750",
    // which with 3 decimals is 12.750. The character at position 1 is "O", not "E", so the weight
    // is not stable.
    parser.setPosicaoInicioPeso(3);
    parser.setTamanhoPeso(6);
    parser.setCasasDecimaisPeso(3);
    parser.setPosicaoCaracterEstabilizacao(1);
    parser.setCaracterPesoEstavel(QStringLiteral("E"));
    parser.setUtilizaEstabilizacaoBalanca(1);
    parser.processarString(QStringLiteral("O 012750 kg"));
    EXPECT_DOUBLE_EQ(parser.Peso(), 12.75);
    EXPECT_FALSE(parser.PesoEstavel());
}

TEST_F(PortasTest, MissingScalePortWarnsAndStaysClosed) {
    SerialPort porta;
    const QString inexistente = dir_.filePath(QStringLiteral("ttyNONE"));
    // A path that does not exist makes the call fail, leaves the port closed and adds exactly one
    // Advertencia warning.
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, registroBalanca(inexistente)));
    EXPECT_FALSE(porta.isOpen());
    ASSERT_EQ(avisos_.size(), 1u);
    EXPECT_EQ(avisos_[0].first, TipoAviso::Advertencia);
    EXPECT_EQ(avisos_[0].second, faltando(inexistente));

    // COM names that map to nothing count as missing as well.
    mapearCom(3, inexistente);
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, registroBalanca(QStringLiteral("COM3"))));
    EXPECT_EQ(avisos_.back().second, faltando(QStringLiteral("COM3")));
    EXPECT_EQ(porta.name(), QStringLiteral("COM3"));
}

TEST_F(PortasTest, EmptyScalePortIsConfiguredButNotOpened) {
    SerialPort porta;
    TParametrizacaoPeriferico p = registroBalanca(QString());
    p.BitsSegundos = 19200;
    // An empty port name still applies the settings (19200 baud), but there is no attempt to open
    // and no warning. An empty reader port, by contrast, does warn.
    EXPECT_FALSE(ConfigurarPortaBalanca(&porta, p));
    EXPECT_FALSE(porta.isOpen());
    EXPECT_EQ(porta.baudRate(), 19200);
    EXPECT_TRUE(avisos_.empty());
}

TEST_F(PortasTest, ClosingConnectedPortStoresItsSettingsForStationWithoutParameters) {
    auto terminal = sim::PseudoTerminal::open();
    ASSERT_TRUE(terminal.ok());
    const QString caminho = terminal.value()->slavePath();
    {
        // The inner scope configures 4800 baud, 7 data bits, 2 stop bits and odd parity. It closes
        // the port while it is open, which is what writes the settings file.
        SerialPort porta;
        TParametrizacaoPeriferico p = registroBalanca(caminho);
        p.BitsSegundos = 4800;
        p.BitsDados = 7;
        p.BitsParada = 2;
        p.Paridade = TParidadePeriferico::ppImpar;
        ASSERT_TRUE(ConfigurarPortaBalanca(&porta, p));
        FecharPeriferico(&porta);
        EXPECT_FALSE(porta.isOpen());
    }
    const QString ini = PastaTrabalho() + ArquivoPortaIni;
    ASSERT_TRUE(QFile::exists(ini));

    // A station without parameters takes every setting from "PORT.INI"; its scale port name
    // stays empty, so the port is configured and not opened.
    SerialPort outra;
    // The call returns false because the file gives the name and settings but the port is not
    // opened.
    EXPECT_FALSE(ConfigurarPortaBalanca(&outra, TParametrizacaoPeriferico{}));
    EXPECT_EQ(outra.name(), caminho);
    EXPECT_EQ(outra.baudRate(), 4800);
    EXPECT_EQ(outra.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(outra.stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(outra.parity(), QSerialPort::OddParity);
    EXPECT_FALSE(outra.isOpen());

    // A port that is not open stores nothing when closed.
    QFile::remove(ini);
    FecharPeriferico(&outra);
    EXPECT_FALSE(QFile::exists(ini));
}

TEST_F(PortasTest, GravarConfiguracaoPortaInGivenOrWorkFolder) {
    SerialPort porta;
    porta.setName(QStringLiteral("COM2"));
    porta.setBaudRate(14400);
    // Writes the port's name and rate under the ComPort group of the given folder and file.
    GravarConfiguracaoPorta(&porta, dir_.path(), QStringLiteral("OUTRA.INI"));
    QSettings salvo(dir_.filePath(QStringLiteral("OUTRA.INI")), QSettings::IniFormat);
    EXPECT_EQ(salvo.value(QStringLiteral("ComPort/Port")).toString(), QStringLiteral("COM2"));
    EXPECT_EQ(salvo.value(QStringLiteral("ComPort/BaudRate")).toInt(), 14400);
    // A folder of blanks only falls back to the work folder.
    GravarConfiguracaoPorta(&porta, QStringLiteral("  "), QStringLiteral("X.INI"));
    EXPECT_TRUE(QFile::exists(PastaTrabalho() + QStringLiteral("X.INI")));
    QObject outroObjeto;
    // An object that is not a serial port writes no file.
    GravarConfiguracaoPorta(&outroObjeto, dir_.path(), QStringLiteral("NADA.INI"));
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("NADA.INI"))));
}

TEST_F(PortasTest, ReaderPacketsArriveWithoutStartAndStopTexts) {
    sim::ReaderOptions o;
    o.startText = QStringLiteral("\x02");
    o.stopText = QStringLiteral("\r\n");
    auto leitor = sim::SerialReaderSimulator::create(o);
    ASSERT_TRUE(leitor.ok());
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.PortaComunicacaoLeitor = leitor.value()->devicePath();
    p.StringInicioLeitor = o.startText;
    p.StringFimLeitor = o.stopText;
    // The reader list rejects 1200, so the rate stays at the 19200 preset before the call.
    p.BitsSegundosLeitor = 1200;  // not a reader rate: the port keeps its own
    p.BitsDadosLeitor = 8;
    p.BitsParadaLeitor = 1;
    SerialPort porta;
    porta.setBaudRate(19200);
    PacketFramer framer;
    QSignalSpy pacotes(&framer, &PacketFramer::packet);
    ASSERT_TRUE(ConfigurarPortaLeitor(&porta, &framer, p));
    EXPECT_EQ(porta.baudRate(), 19200);
    // ConfigurarPortaLeitor binds the framer to the port; the test never calls setDevice.
    EXPECT_EQ(framer.device(), &porta);
    const QString codigo = sim::readerPacket(1234, 5678, u'R', u'1', 12);
    ASSERT_TRUE(leitor.value()->sendPacket(codigo));
    // A short packet like "curto" passes through as well, so the framer applies no length rule.
    ASSERT_TRUE(leitor.value()->sendPacket(QStringLiteral("curto")));
    EXPECT_EQ(esperarPacotes(pacotes, 2), (QStringList{codigo, QStringLiteral("curto")}));
    EXPECT_TRUE(avisos_.empty());
}

TEST_F(PortasTest, ReaderWithoutParametersUsesPortIni) {
    auto leitor = sim::SerialReaderSimulator::create({});
    ASSERT_TRUE(leitor.ok());
    const QString caminho = leitor.value()->devicePath();
    PacketFramer framer;
    SerialPort porta;

    // No parameters and no "PORT.INI": the reader's port name is empty, hence missing.
    EXPECT_FALSE(ConfigurarPortaLeitor(&porta, &framer, TParametrizacaoPeriferico{}));
    EXPECT_EQ(textosAvisos(), QStringList{faltando(QString())});

    {
        // Opening and closing a port at 2400 baud writes the settings file for the next call.
        SerialPort anterior;
        anterior.setName(caminho);
        anterior.setBaudRate(2400);
        ASSERT_TRUE(anterior.open(QIODevice::ReadWrite));
        FecharPeriferico(&anterior);
    }
    QSignalSpy pacotes(&framer, &PacketFramer::packet);
    TParametrizacaoPeriferico p;
    p.StringInicioLeitor = QStringLiteral("ignored");  // texts come from the record alone
    // The name and rate now come from the file, while the framer texts still come from the record.
    ASSERT_TRUE(ConfigurarPortaLeitor(&porta, &framer, p));
    EXPECT_EQ(porta.name(), caminho);
    EXPECT_EQ(porta.baudRate(), 2400);
    EXPECT_EQ(framer.startText(), QStringLiteral("ignored"));
}

TEST_F(PortasTest, EmptyReaderPortWarnsWithEmptyName) {
    PacketFramer framer;
    SerialPort porta;
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    // A parametrized record with no reader port warns with an empty name.
    EXPECT_FALSE(ConfigurarPortaLeitor(&porta, &framer, p));
    EXPECT_FALSE(porta.isOpen());
    EXPECT_EQ(textosAvisos(), QStringList{faltando(QString())});
}

TEST_F(PortasTest, UnknownComponentsAreReported) {
    QObject outro;
    PacketFramer framer;
    // A plain QObject is neither a port nor a socket. Each of the two calls adds one copy of the
    // desconhecido warning.
    EXPECT_FALSE(ConfigurarPortaBalanca(&outro, registroBalanca(QStringLiteral("COM1"))));
    EXPECT_FALSE(ConfigurarPortaLeitor(&outro, &framer, registroBalanca(QStringLiteral("COM1"))));
    EXPECT_EQ(textosAvisos(), (QStringList{desconhecido, desconhecido}));
    // Closing an unknown object or nullptr is only expected to return without failing.
    FecharPeriferico(&outro);
    FecharPeriferico(nullptr);
}

TEST_F(PortasTest, TcpScaleConnectsAndItsFramesAreCut) {
    sim::ScaleOptions o;
    o.weights = {{7.5, true}};
    o.intervalMs = 10;
    // Frames are 25 characters long with end code 0.
    o.endCode = 0;
    o.length = 25;
    auto servidor = sim::TcpScaleSimulator::create(o);
    ASSERT_TRUE(servidor.ok());
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    // "I" selects the network link to the IP and port in the record.
    p.balancaComunicacao = QStringLiteral("I");
    p.balancaIP = QStringLiteral("127.0.0.1");
    p.balancaIpPorta = static_cast<std::int16_t>(servidor.value()->port());
    QTcpSocket cliente;
    // For a socket the call returns false even though the server is listening.
    // AguardarConexaoSocket reports whether the connection came up.
    EXPECT_FALSE(ConfigurarPortaBalanca(&cliente, p));
    ASSERT_TRUE(AguardarConexaoSocket(&cliente));
    EXPECT_TRUE(avisos_.empty());

    TBalanca parser;
    parser.setCaracterInicioString(2);
    parser.setPosicaoInicioPeso(3);
    parser.setTamanhoPeso(6);
    parser.setCasasDecimaisPeso(3);
    QString frame;
    // Each pass feeds the bytes read so far to geraStringLeitura, which fills frame once a whole
    // frame, starting at character code 2, has arrived. It gives up after about 3 s.
    for (int i = 0; i < 300 && frame.isEmpty(); ++i) {
        QTest::qWait(10);
        parser.geraStringLeitura(QString::fromLatin1(cliente.readAll()), frame);
    }
    ASSERT_EQ(frame.size(), 25);
    // Same positional rules as the serial case: 6 digits from position 3 with 3 decimals give 7.5.
    parser.processarString(frame);
    EXPECT_DOUBLE_EQ(parser.Peso(), 7.5);

    FecharPeriferico(&cliente);
    EXPECT_EQ(cliente.state(), QAbstractSocket::UnconnectedState);
}

TEST_F(PortasTest, TcpScaleThatDoesNotAnswerIsReported) {
    // Listening on port 0 picks a free port. Closing the server at the end of the scope leaves
    // nothing answering there.
    quint16 livre = 0;
    {
        QTcpServer reserva;
        ASSERT_TRUE(reserva.listen(QHostAddress::LocalHost));
        livre = reserva.serverPort();
    }
    TParametrizacaoPeriferico p;
    // Neither Parametrizado nor balancaComunicacao is set. Passing a QTcpSocket is enough for the
    // address and port to be used, and the warning quotes them as "ip:port".
    p.balancaIP = QStringLiteral("127.0.0.1");
    p.balancaIpPorta = static_cast<std::int16_t>(livre);
    QTcpSocket cliente;
    EXPECT_FALSE(ConfigurarPortaBalanca(&cliente, p));
    EXPECT_FALSE(AguardarConexaoSocket(&cliente));
    EXPECT_EQ(textosAvisos(), QStringList{faltando(QStringLiteral("127.0.0.1:%1").arg(livre))});
}

TEST_F(PortasTest, ServerIsClosedWithItsConnections) {
    QTcpServer servidor;
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost));
    QTcpSocket cliente;
    cliente.connectToHost(QStringLiteral("127.0.0.1"), servidor.serverPort());
    ASSERT_TRUE(servidor.waitForNewConnection(2000));
    QTcpSocket* aceito = servidor.nextPendingConnection();
    ASSERT_NE(aceito, nullptr);
    // Closing the server stops it listening and also disconnects the socket it had accepted.
    FecharPeriferico(&servidor);
    EXPECT_FALSE(servidor.isListening());
    EXPECT_EQ(aceito->state(), QAbstractSocket::UnconnectedState);
}

}  // namespace
