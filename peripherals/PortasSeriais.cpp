/*
 * Configures and opens the scale's and the barcode reader's connections. When the record is not
 * `Parametrizado`, a serial port takes its settings from "PORT.INI" in the work folder, whose port
 * name is checked first. FecharPeriferico writes an open serial port's settings back to that file
 * before closing it, so both configure functions close the component before reading the file. For
 * TCP, conectarSocket records host and port on the socket as properties, and AguardarConexaoSocket
 * runs the event loop until the connection is made, then names them in its warning if it failed.
 * Each problem is shown to the operator through exibirAviso.
 */
#include "peripherals/PortasSeriais.h"

#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <optional>

#include "peripherals/Avisos.h"
#include "peripherals/PastaTrabalho.h"
#include "platform/serial/PacketFramer.h"
#include "platform/serial/PortNames.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/SettingsStore.h"

namespace peripherals {

namespace {

// Only membership counts: a value in these lists is passed to the port unchanged.
constexpr std::array<std::int32_t, 15> baudsBalanca = {110,   300,   600,    1200,   2400,
                                                       4800,  9600,  14400,  19200,  38400,
                                                       56000, 57600, 115200, 128000, 256000};
constexpr std::array<std::int32_t, 6> baudsLeitor = {2400, 4800, 9600, 14400, 19200, 38400};

template <std::size_t N>
bool listado(const std::array<std::int32_t, N>& lista, std::int32_t valor) {
    return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

QString textoPortaInexistente(const QString& porta) {
    return QStringLiteral("Porta de Comunicação parametrizada \"") + porta +
           QStringLiteral("\" não existe ou está indisponível.");
}

void avisarDispositivoDesconhecido() {
    exibirAviso(
        TipoAviso::Advertencia,
        QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
}

QString arquivoPortaIni(const QString& pasta) {
    if (pasta.isEmpty()) {
        return {};  // the work folder was refused: there is no settings file to read
    }
    QString caminho = pasta;
    // "/tmp/QUILDARO/" stays as it is; a folder without a trailing separator gets one before
    // "PORT.INI".
    if (!caminho.endsWith(u'/') && !caminho.endsWith(QDir::separator())) {
        caminho += QDir::separator();
    }
    return caminho + ArquivoPortaIni;
}

// A port name read from "PORT.INI" is used only when it names a serial device the way the ERP
// keeps one: empty, "COMn", a device name such as "ttyUSB0", or a path inside /dev; anything
// else in the file (another path, a name with "..") is refused.
bool nomePortaIniValido(const QString& nome) {
    const QString n = nome.trimmed();
    if (n.isEmpty() || platform::serial::comPortNumber(n)) {
        return true;
    }
    // Checked before the patterns because the device pattern accepts dots and would let ".."
    // through.
    if (n.contains(QStringLiteral(".."))) {
        return false;
    }
    static const QRegularExpression dispositivo(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // Case-insensitive, so "/DEV/ttyS0" passes as well as "/dev/ttyS0".
    static const QRegularExpression caminho(QStringLiteral("^/dev/[A-Za-z0-9_./-]+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return dispositivo.match(n).hasMatch() || caminho.match(n).hasMatch();
}

// The settings kept in "PORT.INI" of the work folder, or nothing when its port name is refused
// (the operator is warned with that name).
std::optional<platform::serial::PortSettings> lerPortaIni(const QString& pasta,
                                                          const QSerialPort& porta) {
    using namespace platform::serial;
    const PortSettings salvas = loadSettings(arquivoPortaIni(pasta), settingsOf(porta));
    // A refused name is shown in the warning, and the caller gives up instead of falling back to
    // the record.
    if (!nomePortaIniValido(salvas.name)) {
        exibirAviso(TipoAviso::Advertencia, textoPortaInexistente(salvas.name));
        return std::nullopt;
    }
    return salvas;
}

// Opens a configured serial port and empties both of its buffers.
bool abrirPorta(QSerialPort& porta) {
    if (!porta.open(QIODevice::ReadWrite)) {
        return false;
    }
    // Drops bytes left in both buffers, so the first read holds only data received after opening.
    porta.clear(QSerialPort::AllDirections);
    return true;
}

bool configurarClienteTcp(QTcpSocket& cliente, const QString& host, quint16 porta) {
    if (cliente.state() != QAbstractSocket::UnconnectedState) {
        // Any earlier connection attempt is ended and the caller's thread waits 250 ms before the
        // new connection is started.
        cliente.abort();
    }
    cliente.close();
    QThread::msleep(250);
    conectarSocket(cliente, host, porta);
    // Failures found before any packet leaves (an invalid address, no network) are reported
    // here; a peer that does not answer is left to AguardarConexaoSocket.
    if (cliente.state() == QAbstractSocket::UnconnectedState) {
        exibirAviso(TipoAviso::Advertencia,
                    QStringLiteral("Não foi possível abrir a porta de comunicação \"") + host +
                        u':' + QString::number(porta) + u'\r' + cliente.errorString());
        return false;
    }
    return true;
}

}  // namespace

void aplicarBaudBalanca(QSerialPort& porta, std::int32_t baud) {
    if (listado(baudsBalanca, baud)) {
        porta.setBaudRate(baud);
    }
}

void aplicarBaudLeitor(QSerialPort& porta, std::int32_t baud) {
    if (listado(baudsLeitor, baud)) {
        porta.setBaudRate(baud);
    }
}

void aplicarBitsDados(QSerialPort& porta, std::int32_t bits) {
    if (bits >= 5 && bits <= 8) {
        porta.setDataBits(static_cast<QSerialPort::DataBits>(bits));
    }
}

void aplicarBitsParada(QSerialPort& porta, double bits) {
    // Exact comparisons: 1.4, 0 and 2 all give two stop bits.
    if (bits == 1.0) {
        porta.setStopBits(QSerialPort::OneStop);
    } else if (bits == 1.5) {
        porta.setStopBits(QSerialPort::OneAndHalfStop);
    } else {
        porta.setStopBits(QSerialPort::TwoStop);
    }
}

void aplicarParidade(QSerialPort& porta, TParidadePeriferico paridade) {
    switch (paridade) {
        case TParidadePeriferico::ppNenhum:
            porta.setParity(QSerialPort::NoParity);
            break;
        case TParidadePeriferico::ppPar:
            porta.setParity(QSerialPort::EvenParity);
            break;
        case TParidadePeriferico::ppImpar:
            porta.setParity(QSerialPort::OddParity);
            break;
        case TParidadePeriferico::ppMarca:
            porta.setParity(QSerialPort::MarkParity);
            break;
        case TParidadePeriferico::ppEspaco:
            porta.setParity(QSerialPort::SpaceParity);
            break;
    }
}

void aplicarControleFluxo(QSerialPort& porta, TControleFluxo controle) {
    switch (controle) {
        case TControleFluxo::cfNenhum:
            porta.setFlowControl(QSerialPort::NoFlowControl);
            break;
        case TControleFluxo::cfHardware:
            porta.setFlowControl(QSerialPort::HardwareControl);
            break;
        case TControleFluxo::cfSoftware:
            porta.setFlowControl(QSerialPort::SoftwareControl);
            break;
    }
}

bool ConfigurarPortaBalanca(QObject* componente, TParametrizacaoPeriferico p) {
    const QString pasta = PastaTrabalho();
    // Closing first writes the open port's current settings to "PORT.INI", and the branch below
    // then reads them back.
    FecharPeriferico(componente);

    if (auto* porta = qobject_cast<QSerialPort*>(componente)) {
        // A parametrized record wins. Otherwise the file's settings, including its port name, are
        // applied, and a refused file name ends the configuration.
        if (p.Parametrizado) {
            platform::serial::setPortNameOf(*porta, p.PortaComunicacao);
            aplicarBaudBalanca(*porta, p.BitsSegundos);
            aplicarBitsDados(*porta, p.BitsDados);
            aplicarBitsParada(*porta, p.BitsParada);
            aplicarParidade(*porta, p.Paridade);
            aplicarControleFluxo(*porta, p.ControleFluxo);
        } else if (const auto salvas = lerPortaIni(pasta, *porta)) {
            platform::serial::applySettings(*porta, *salvas);
        } else {
            return false;
        }
        if (p.PortaComunicacao.isEmpty()) {
            return false;
        }
        if (!PortaSerialExiste(p.PortaComunicacao)) {
            exibirAviso(TipoAviso::Advertencia, textoPortaInexistente(p.PortaComunicacao));
            return false;
        }
        return abrirPorta(*porta);
    }

    if (auto* cliente = qobject_cast<QTcpSocket*>(componente)) {
        // The connection completes asynchronously, so false is returned even when connecting has
        // started. The caller waits with AguardarConexaoSocket, and a failure found at once was
        // already shown.
        configurarClienteTcp(*cliente, p.balancaIP, static_cast<quint16>(p.balancaIpPorta));
        return false;
    }

    avisarDispositivoDesconhecido();
    return false;
}

bool ConfigurarPortaLeitor(QObject* componente, platform::serial::PacketFramer* framer,
                           TParametrizacaoPeriferico p) {
    const QString pasta = PastaTrabalho();
    FecharPeriferico(componente);
    auto* porta = qobject_cast<QSerialPort*>(componente);
    if (porta == nullptr) {
        avisarDispositivoDesconhecido();
        return false;
    }
    if (!p.Parametrizado) {
        const auto salvas = lerPortaIni(pasta, *porta);
        if (!salvas) {
            return false;
        }
        platform::serial::applySettings(*porta, *salvas);
        // The file's port name replaces the record's, so the existence check below tests the port
        // that was actually configured.
        p.PortaComunicacaoLeitor = salvas->name;
    }
    if (!PortaSerialExiste(p.PortaComunicacaoLeitor)) {
        exibirAviso(TipoAviso::Advertencia, textoPortaInexistente(p.PortaComunicacaoLeitor));
        return false;
    }
    // A parametrized record is applied only after its port name was found to exist, so a missing
    // device leaves the port's settings untouched.
    if (p.Parametrizado) {
        platform::serial::setPortNameOf(*porta, p.PortaComunicacaoLeitor);
        aplicarBaudLeitor(*porta, p.BitsSegundosLeitor);
        aplicarBitsDados(*porta, p.BitsDadosLeitor);
        aplicarBitsParada(*porta, p.BitsParadaLeitor);
        aplicarParidade(*porta, p.ParidadeLeitor);
        aplicarControleFluxo(*porta, p.ControleFluxoLeitor);
    }
    // The framer is optional; when given, it reads from this port and cuts packets between the
    // reader's start and stop texts.
    if (framer != nullptr) {
        framer->setDevice(porta);
        framer->setStartText(p.StringInicioLeitor);
        framer->setStopText(p.StringFimLeitor);
    }
    return abrirPorta(*porta);
}

void FecharPeriferico(QObject* componente) {
    if (auto* porta = qobject_cast<QSerialPort*>(componente)) {
        if (porta->isOpen()) {
            // Only an open port saves its settings; an empty folder makes GravarConfiguracaoPorta
            // use the work folder.
            GravarConfiguracaoPorta(porta, QString(), ArquivoPortaIni);
            porta->clear(QSerialPort::AllDirections);
            porta->close();
        }
        return;
    }
    if (auto* cliente = qobject_cast<QTcpSocket*>(componente)) {
        if (cliente->state() != QAbstractSocket::UnconnectedState) {
            cliente->abort();
        }
        cliente->close();
        return;
    }
    if (auto* servidor = qobject_cast<QTcpServer*>(componente)) {
        // Connections the server accepted are its children; they end with it.
        for (QTcpSocket* conexao : servidor->findChildren<QTcpSocket*>()) {
            // Each accepted connection is aborted, dropping unsent data, before the server stops
            // listening.
            conexao->abort();
        }
        servidor->close();
    }
}

void GravarConfiguracaoPorta(QObject* componente, const QString& pasta, const QString& arquivo) {
    auto* porta = qobject_cast<QSerialPort*>(componente);
    if (porta == nullptr) {
        return;
    }
    // A folder of spaces only counts as blank. An empty result means the work folder was refused,
    // and nothing is written.
    QString destino = pasta.trimmed().isEmpty() ? PastaTrabalho() : pasta;
    if (destino.isEmpty()) {
        return;  // the work folder was refused
    }
    if (!destino.endsWith(u'/') && !destino.endsWith(QDir::separator())) {
        destino += QDir::separator();
    }
    platform::serial::storeSettings(platform::serial::settingsOf(*porta), destino + arquivo);
}

bool PortaSerialExiste(const QString& nome) {
    return platform::serial::portExists(nome);
}

namespace {
// Dynamic property names on the socket, read back by AguardarConexaoSocket.
constexpr char propriedadeHost[] = "korvaDestinoHost";
constexpr char propriedadePorta[] = "korvaDestinoPorta";
}  // namespace

void conectarSocket(QTcpSocket& cliente, const QString& host, quint16 porta) {
    cliente.setProperty(propriedadeHost, host);
    cliente.setProperty(propriedadePorta, porta);
    cliente.connectToHost(host, porta);
}

bool AguardarConexaoSocket(QTcpSocket* cliente) {
    if (cliente == nullptr) {
        return false;
    }
    if (cliente->state() != QAbstractSocket::ConnectedState) {
        // The event loop runs while waiting, so the connection can complete; it ends early once
        // the client is connected or has given up.
        QEventLoop espera;
        QTimer limite;
        limite.setSingleShot(true);
        QObject::connect(&limite, &QTimer::timeout, &espera, &QEventLoop::quit);
        QObject::connect(cliente, &QTcpSocket::connected, &espera, &QEventLoop::quit);
        QObject::connect(cliente, &QTcpSocket::errorOccurred, &espera, &QEventLoop::quit);
        // The loop ends at 600 ms, on `connected`, or on an error, whichever comes first.
        limite.start(600);
        espera.exec();
    }
    // A client that is still connecting when the loop ends counts as a failure.
    if (cliente->state() == QAbstractSocket::ConnectedState) {
        return true;
    }
    const QVariant host = cliente->property(propriedadeHost);
    const QVariant porta = cliente->property(propriedadePorta);
    // A client whose connection conectarSocket did not start has no such properties, so its peer's
    // name and port are used instead.
    const QString destino = (host.isValid() ? host.toString() : cliente->peerName()) + u':' +
                            QString::number(porta.isValid() ? porta.toUInt() : cliente->peerPort());
    exibirAviso(TipoAviso::Advertencia, textoPortaInexistente(destino));
    return false;
}

}  // namespace peripherals
