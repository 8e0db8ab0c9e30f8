// The reading thread's peripheral discovery, run on the screen thread while the thread is
// created: which controller the line talks to, the reader and the station's scales, and the
// connection to a packing or conveyor controller.

#include "peripherals/Avisos.h"
#include "peripherals/CarregarParametrizacao.h"
#include "peripherals/DeteccaoBalanca.h"
#include "peripherals/PortasSeriais.h"
#include "platform/serial/PacketFramer.h"
#include "platform/serial/SerialPort.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

using peripherals::exibirAviso;
using peripherals::TipoAviso;

namespace {

// Compared with `vEsteira_` to tell which controller, if any, the line talks to instead of a
// reader and scale.
const QString kAplipack = QStringLiteral("Aplipack");
const QString kTorfresma = QStringLiteral("Torfresma");

// A controller socket is re-made from scratch; the pause lets a controller notice that the
// previous connection has gone before the new one arrives.
constexpr unsigned long kPausaReconexaoMs = 250;

// How often a lost device connection is tried again.
constexpr int kIntervaloReconexaoMs = 1000;

const QString kAguardando = QStringLiteral("ERP Disponível - Aguardando...");
const QString kAguardandoAplipack =
    QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");

// Code 0 means no character and gives an empty text; any other code gives that one character.
QString caracter(std::int32_t codigo) {
    return codigo == 0 ? QString() : QString(QChar(codigo));
}

}  // namespace

// Line id 0 means every line. The Aplipack query is checked before the Torfresma one, so when both
// have rows, Aplipack wins. A controller line returns true without any reader or scale. Otherwise
// the reader is created first, and false comes only from a station with no scale rows.
bool TThreadLeitura::VerificarPerifericos() {
    TF_ProducaoAutomatizada& tela = *tela_;
    platform::db::Query& linha = q_->Q_LinhaProducao;
    linha.close();
    linha.setFloat(QStringLiteral("id_linha_producao"), idLinhaSelecionada_);
    linha.open();

    const bool todas = idLinhaSelecionada_ == 0;
    if (todas && tela.Q_ValidaTodasLinhasAplipack.isOpen() &&
        !tela.Q_ValidaTodasLinhasAplipack.isEmpty()) {
        vEsteira_ = kAplipack;
    } else if (todas && tela.Q_ValidaTodasLinhasTorfresma.isOpen() &&
               !tela.Q_ValidaTodasLinhasTorfresma.isEmpty()) {
        vEsteira_ = kTorfresma;
    }

    // For a single line, `vEsteira_` keeps whatever value it already had, and the host and port
    // come from that line's row.
    if (vEsteira_ == kAplipack || vEsteira_ == kTorfresma) {
        const platform::db::Query& origem =
            todas ? (vEsteira_ == kAplipack ? tela.Q_ValidaTodasLinhasAplipack
                                            : tela.Q_ValidaTodasLinhasTorfresma)
                  : linha;
        const bool temLinha = origem.isOpen() && !origem.isEmpty();
        const QString host =
            temLinha ? origem.field(QStringLiteral("HOST_AUTOMATIZACAO")).asString() : QString();
        // A null port gives 0, and the float is truncated, e.g. 5000.9 becomes 5000.
        const int porta =
            temLinha && !origem.field(QStringLiteral("PORT_AUTOMATIZACAO")).isNull()
                ? static_cast<int>(origem.field(QStringLiteral("PORT_AUTOMATIZACAO")).asFloat())
                : 0;
        // For Aplipack the station connects out as a client. For Torfresma it listens as a server.
        if (vEsteira_ == kAplipack) {
            ConectarClienteAutomatizacao(host, porta);
        } else {
            ConectarServidorAutomatizacao(porta);
        }
        return true;
    }

    // A line with its own barcode reader and scale.
    ComPortLeitor = new platform::serial::SerialPort(&tela);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    DataPacketLeitor = new platform::serial::PacketFramer(&tela);
    DataPacketLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    componentes_ << ComPortLeitor.data() << DataPacketLeitor.data();
    tela.ligarLeitor(DataPacketLeitor);

    platform::db::Query& balanca = q_->Q_Balanca;
    balanca.close();
    balanca.setString(QStringLiteral("NOME_ESTACAO"), nomeEstacao_);
    balanca.setFloat(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa_);
    balanca.open();
    // The reader already exists at this point. Returning false leaves `parametrizado` unset and no
    // scale components made.
    if (balanca.isEmpty()) {
        exibirAviso(
            TipoAviso::Dialogo,
            QStringLiteral("ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique."));
        return false;
    }

    // Order matters. The list and the socket are made before `SetarConfiguracaoBalanca`, which
    // picks the scale from the list and may close the socket. The parameters come from the first
    // scale row's `ID_PARAMETRO_BALANCA_ITEM`.
    CriarComponentesLeitorBalanca();
    parametrizado = true;
    parametroPeriferico_ = peripherals::CarregarParametrizacaoPeriferico(
        static_cast<std::int32_t>(codigoEmpresa_), nomeEstacao_,
        static_cast<std::int32_t>(
            balanca.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asFloat()));
    CriaListaBalanca();
    SetarConfiguracaoLeitor();
    if (parametroPeriferico_.TipoRotinaBalanca == QLatin1String("G")) {
        peripherals::SetarConfiguracaoBalancaGenerica(objBalanca_, parametroPeriferico_);
    }
    pesagem_.pesagemAtiva = false;
    SetarConfiguracaoBalanca();
    return true;
}

// The serial port starts as the framer's device. For a serial scale, `SetarConfiguracaoBalanca`
// replaces it with a port from the scale list.
void TThreadLeitura::CriarComponentesLeitorBalanca() {
    TF_ProducaoAutomatizada& tela = *tela_;
    auto* porta = new platform::serial::SerialPort(&tela);
    porta->setObjectName(QStringLiteral("ComPortBalanca"));
    ComPortBalanca = porta;
    DataPacketBalanca = new platform::serial::PacketFramer(&tela);
    DataPacketBalanca->setObjectName(QStringLiteral("DataPacketBalanca"));
    DataPacketBalanca->setDevice(porta);
    tela.ligarBalanca(DataPacketBalanca);
    ssClientBalanca = new QTcpSocket(&tela);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    tela.ligarClienteBalanca(ssClientBalanca);
    componentes_ << porta << DataPacketBalanca.data() << ssClientBalanca.data();
    // A scale on TCP that drops is told to the operator and tried again; meanwhile weighings
    // find no text and their boxes are rejected with ERROR_0002, never weighed with old text.
    vigiarConexao(
        ssClientBalanca, QStringLiteral("Balança desconectada - Reconectando..."),
        [this] {
            // The setting is read on each attempt. Only a scale set for TCP ("I") is connected
            // again; for any other setting the attempt does nothing.
            if (parametroPeriferico_.balancaComunicacao == QLatin1String("I")) {
                peripherals::conectarSocket(
                    *ssClientBalanca, parametroPeriferico_.balancaIP,
                    static_cast<quint16>(parametroPeriferico_.balancaIpPorta));
            }
        },
        false);
}

// One timer per watched socket, parented to the screen and used as the context of every
// connection, so none of the lambdas runs after the timer is gone. The loss text goes into the
// shared `dispositivoPerdido_`. With `jaAusente`, a socket that is unconnected from the start is
// retried at once.
void TThreadLeitura::vigiarConexao(QAbstractSocket* socket, const QString& textoPerdida,
                                   std::function<void()> reconectar, bool jaAusente) {
    TF_ProducaoAutomatizada& tela = *tela_;
    auto* tentativa = new QTimer(&tela);
    tentativa->setInterval(kIntervaloReconexaoMs);
    componentes_ << tentativa;
    QPointer<QAbstractSocket> vigiado = socket;
    std::shared_ptr<QString> perdido = dispositivoPerdido_;
    const auto perdida = [this, tentativa, textoPerdida, perdido] {
        // `isActive` makes a `disconnected` followed by an `errorOccurred` start one retry, not
        // two, and show the status once.
        if (desligando_ || paradaSolicitada() || tentativa->isActive()) {
            return;
        }
        *perdido = textoPerdida;
        if (tela_->emExecucao()) {
            tela_->mostrarStatus(textoPerdida);
        }
        tentativa->start();
    };
    connect(socket, &QAbstractSocket::disconnected, tentativa, perdida);
    connect(socket, &QAbstractSocket::errorOccurred, tentativa,
            [perdida, vigiado](QAbstractSocket::SocketError) {
                // An error while still connected is not a loss. The QPointer check covers a socket
                // already deleted.
                if (vigiado && vigiado->state() != QAbstractSocket::ConnectedState) {
                    perdida();
                }
            });
    connect(tentativa, &QTimer::timeout, tentativa, [this, tentativa, vigiado, reconectar] {
        if (desligando_ || paradaSolicitada() || !vigiado) {
            tentativa->stop();
            return;
        }
        // Only an unconnected socket is retried, so an attempt still looking up the host or
        // connecting is left to finish.
        if (vigiado->state() == QAbstractSocket::UnconnectedState) {
            reconectar();
        }
    });
    connect(socket, &QAbstractSocket::connected, tentativa, [this, tentativa, perdido] {
        // A connection that was never lost leaves the status and the loss text alone.
        if (!tentativa->isActive()) {
            return;
        }
        tentativa->stop();
        perdido->clear();
        if (tela_->emExecucao() && !desligando_) {
            tela_->mostrarStatus(vEsteira_ == kAplipack ? kAguardandoAplipack : kAguardando);
        }
    });
    if (jaAusente && socket->state() == QAbstractSocket::UnconnectedState) {
        tentativa->start();  // not there at the start: tried again like a lost connection
    }
}

// The list is built once per thread. Each entry goes into `componentes_` with the other
// components.
void TThreadLeitura::CriaListaBalanca() {
    if (listaCriada_) {
        return;
    }
    FListaDeBalanca_ = peripherals::CriaListaBalanca(
        q_->Q_ListaBalanca, static_cast<std::int32_t>(codigoEmpresa_), nomeEstacao_, tela_);
    listaCriada_ = true;
    for (const QPointer<QObject>& conexao : FListaDeBalanca_) {
        componentes_ << conexao;
    }
}

void TThreadLeitura::SetarConfiguracaoLeitor() {
    peripherals::ConfigurarPortaLeitor(ComPortLeitor.data(), DataPacketLeitor.data(),
                                       parametroPeriferico_);
    vigiarLeitor();
}

void TThreadLeitura::vigiarLeitor() {
    platform::serial::SerialPort* porta = ComPortLeitor.data();
    if (porta == nullptr) {
        return;
    }
    auto* tentativa = new QTimer(tela_);
    tentativa->setInterval(kIntervaloReconexaoMs);
    componentes_ << tentativa;
    std::shared_ptr<QString> perdido = dispositivoPerdido_;
    const QString textoPerdida = QStringLiteral("Leitor desconectado - Reconectando...");
    // A device that goes away (unplugged, its adapter reset) leaves the port with an error and
    // reading nothing; the port is opened again, under its name, until the device is back.
    connect(porta, &QSerialPort::errorOccurred, tentativa,
            [this, porta, tentativa, perdido, textoPerdida](QSerialPort::SerialPortError erro) {
                // Only `ResourceError` counts as the device going away. The port is closed at once
                // so each later tick can reopen it.
                if (erro != QSerialPort::ResourceError || desligando_ || paradaSolicitada() ||
                    tentativa->isActive()) {
                    return;
                }
                porta->close();
                *perdido = textoPerdida;
                if (tela_->emExecucao()) {
                    tela_->mostrarStatus(textoPerdida);
                }
                tentativa->start();
            });
    connect(tentativa, &QTimer::timeout, tentativa, [this, porta, tentativa, perdido] {
        if (desligando_ || paradaSolicitada()) {
            tentativa->stop();
            return;
        }
        porta->setName(porta->name());  // the name may lead to another device now
        // A failed open just waits for the next tick, a second later.
        if (!porta->open(QIODevice::ReadWrite)) {
            return;
        }
        tentativa->stop();
        perdido->clear();
        if (tela_->emExecucao()) {
            tela_->mostrarStatus(kAguardando);
        }
    });
}

// For "S", the TCP client is closed and the serial port is taken from the list by the row's
// INDICE. That port becomes both `ComPortBalanca` and the framer's device. `porta` is null when
// the entry is not a QSerialPort; closing is then skipped. Any other setting than "S" or "I"
// changes nothing.
void TThreadLeitura::SetarConfiguracaoBalanca() {
    const QString& comunicacao = parametroPeriferico_.balancaComunicacao;
    if (comunicacao == QLatin1String("S")) {
        peripherals::FecharPeriferico(ssClientBalanca.data());
        const int indice =
            static_cast<int>(q_->Q_Balanca.field(QStringLiteral("INDICE")).asFloat());
        QObject* conexao = peripherals::BalancaDaLista(FListaDeBalanca_, indice);
        ComPortBalanca = conexao;
        auto* porta = qobject_cast<QSerialPort*>(conexao);
        DataPacketBalanca->setDevice(porta);
        DataPacketBalanca->setStartText(caracter(parametroPeriferico_.CaracterInicio));
        DataPacketBalanca->setStopText(caracter(parametroPeriferico_.CaracterFim));
        if (porta != nullptr && porta->isOpen()) {
            peripherals::FecharPeriferico(porta);
        }
        peripherals::ConfigurarPortaBalanca(conexao, parametroPeriferico_);
        parametroPeriferico_.id_parametro_balanca_item =
            q_->Q_Balanca.field(QStringLiteral("ID_PARAMETRO_BALANCA_ITEM")).asFloat();
        peripherals::DetectarPortaBalanca(parametroPeriferico_, porta);
    } else if (comunicacao == QLatin1String("I")) {
        // Only an unconnected socket is configured and waited on. A connected one is left as it
        // is.
        if (ssClientBalanca->state() == QAbstractSocket::UnconnectedState) {
            peripherals::FecharPeriferico(ComPortBalanca.data());
            peripherals::ConfigurarPortaBalanca(ssClientBalanca.data(), parametroPeriferico_);
            peripherals::AguardarConexaoSocket(ssClientBalanca.data());
        }
    }
}

// The socket is closed, the code pauses, then connects. The state is checked right after
// `connectarSocket`, and a warning is shown if it is still unconnected. The watch is set up with
// `jaAusente` true, so a controller absent at start is retried every second like a lost one.
void TThreadLeitura::ConectarClienteAutomatizacao(const QString& host, int porta) {
    TF_ProducaoAutomatizada& tela = *tela_;
    ssClientAutomatizacao = new QTcpSocket(&tela);
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    componentes_ << ssClientAutomatizacao.data();
    tela.ligarClienteAutomatizacao(ssClientAutomatizacao);
    peripherals::FecharPeriferico(ssClientAutomatizacao.data());
    QThread::msleep(kPausaReconexaoMs);
    peripherals::conectarSocket(*ssClientAutomatizacao, host, static_cast<quint16>(porta));
    if (ssClientAutomatizacao->state() == QAbstractSocket::UnconnectedState) {
        exibirAviso(TipoAviso::Advertencia,
                    QStringLiteral("Não foi possível abrir a porta de comunicação \"") +
                        ssClientAutomatizacao->errorString());
    }
    peripherals::AguardarConexaoSocket(ssClientAutomatizacao.data());
    // A packing controller that closes its connection (restarted, cable pulled) is told to the
    // operator and connected again as soon as it is back.
    vigiarConexao(
        ssClientAutomatizacao,
        QStringLiteral("Controlador Aplipack desconectado - Reconectando..."),
        [this, host, porta] {
            peripherals::conectarSocket(*ssClientAutomatizacao, host, static_cast<quint16>(porta));
        },
        true);
}

// The server listens on every address. There is no reconnection watch here, so a failed listen is
// only warned about.
void TThreadLeitura::ConectarServidorAutomatizacao(int porta) {
    TF_ProducaoAutomatizada& tela = *tela_;
    ssServerAutomatizacao = new QTcpServer(&tela);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    componentes_ << ssServerAutomatizacao.data();
    tela.ligarServidorAutomatizacao(ssServerAutomatizacao);
    peripherals::FecharPeriferico(ssServerAutomatizacao.data());
    QThread::msleep(kPausaReconexaoMs);
    // Short-circuit: `listen` is not tried for a port outside 1..65535, and the warning then
    // reads, e.g., "Porta 0 inválida.".
    if (porta <= 0 || porta > 65535 ||
        !ssServerAutomatizacao->listen(QHostAddress::Any, static_cast<quint16>(porta))) {
        const QString erro = porta <= 0 || porta > 65535
                                 ? QStringLiteral("Porta %1 inválida.").arg(porta)
                                 : ssServerAutomatizacao->errorString();
        exibirAviso(TipoAviso::Advertencia,
                    QStringLiteral("Não foi possível abrir a porta de comunicação \"") + erro);
    }
}
