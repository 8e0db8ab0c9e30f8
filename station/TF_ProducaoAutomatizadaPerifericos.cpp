// The station screen's peripheral components and their handlers. Each handler only replaces
// one exchange field with the text just received; the reading thread reads it from there.

#include "platform/serial/PacketFramer.h"
#include "platform/serial/SerialPort.h"
#include "platform/system/Boundary.h"
#include "station/OciosidadeControlador.h"
#include "station/TF_ProducaoAutomatizada.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <limits>

using platform::system::atBoundary;

namespace {

// The text without the characters of code 32 or below at either end.
QString aparar(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto.at(inicio).unicode() <= 32) {
        ++inicio;
    }
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32) {
        --fim;
    }
    return texto.mid(inicio, fim - inicio);
}

// Received bytes are 8-bit text, one character per byte.
QString lerTudo(QIODevice* dispositivo) {
    return dispositivo != nullptr ? QString::fromLatin1(dispositivo->readAll()) : QString();
}

}  // namespace

void TF_ProducaoAutomatizada::montarComponentes() {
    ComPortLeitor = new platform::serial::SerialPort(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    DataPacketLeitor = new platform::serial::PacketFramer(this);
    DataPacketLeitor->setObjectName(QStringLiteral("DataPacketLeitor"));
    DataPacketLeitor->setDevice(ComPortLeitor);
    ligarLeitor(DataPacketLeitor);

    ComPortBalanca = new platform::serial::SerialPort(this);
    ComPortBalanca->setObjectName(QStringLiteral("ComPortBalanca"));
    DataPacketBalanca = new platform::serial::PacketFramer(this);
    DataPacketBalanca->setObjectName(QStringLiteral("DataPacketBalanca"));
    DataPacketBalanca->setDevice(ComPortBalanca);
    ligarBalanca(DataPacketBalanca);

    ssClientBalanca = new QTcpSocket(this);
    ssClientBalanca->setObjectName(QStringLiteral("ssClientBalanca"));
    ligarClienteBalanca(ssClientBalanca);
    // Only the screen's own scale client carries the error handler.
    connect(ssClientBalanca, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError erro) {
                atBoundary([&] { ssClientBalancaError(erro); });
            });

    ssClientAutomatizacao = new QTcpSocket(this);
    ssClientAutomatizacao->setObjectName(QStringLiteral("ssClientAutomatizacao"));
    ligarClienteAutomatizacao(ssClientAutomatizacao);

    ssServerAutomatizacao = new QTcpServer(this);
    ssServerAutomatizacao->setObjectName(QStringLiteral("ssServerAutomatizacao"));
    ligarServidorAutomatizacao(ssServerAutomatizacao);

    silencio_ = new QTimer(this);
    silencio_->setSingleShot(true);
    silencio_->setInterval(static_cast<int>(TextosLeitura::CortadorTextos::kSilencioMs));
    connect(silencio_, &QTimer::timeout, this, [this] { atBoundary([&] { expirarTextos(); }); });
}

void TF_ProducaoAutomatizada::receberTextos(QObject* origem, const QString& pedaco,
                                            CamposTroca::Campo campo, CamposTroca::Fila fila,
                                            bool aparar) {
    auto [corte, novo] = cortes_.try_emplace(origem, CorteConexao{{}, campo, fila, aparar});
    if (novo) {
        connect(origem, &QObject::destroyed, this, [this, origem] {
            // What the connection left unfinished is still its text.
            const auto it = cortes_.find(origem);
            if (it != cortes_.end()) {
                const CorteConexao c = it->second;
                cortes_.erase(it);
                TextosLeitura::CortadorTextos cortador = c.cortador;
                entregarTextos(nullptr, cortador.expirar(std::numeric_limits<qint64>::max()),
                               c.campo, c.fila, c.aparar);
            }
        });
    }
    const QStringList textos =
        corte->second.cortador.receber(pedaco, QDateTime::currentMSecsSinceEpoch());
    entregarTextos(origem, textos, campo, fila, aparar);
    if (corte->second.cortador.pendente()) {
        silencio_->start();
    }
}

void TF_ProducaoAutomatizada::entregarTextos(QObject* origem, const QStringList& textos,
                                             CamposTroca::Campo campo, CamposTroca::Fila fila,
                                             bool aparar) {
    for (const QString& recebido : textos) {
        const QString texto = aparar ? ::aparar(recebido) : recebido;
        // Blanks between a reading's end and its line end are no box of their own.
        if (texto.trimmed().isEmpty()) {
            continue;
        }
        campos.gravar(campo, texto);
        campos.enfileirar(fila, {texto, origem});
    }
}

void TF_ProducaoAutomatizada::expirarTextos() {
    const qint64 agora = QDateTime::currentMSecsSinceEpoch();
    bool pendente = false;
    for (auto& [origem, corte] : cortes_) {
        entregarTextos(origem, corte.cortador.expirar(agora), corte.campo, corte.fila,
                       corte.aparar);
        pendente = pendente || corte.cortador.pendente();
    }
    if (pendente) {
        silencio_->start();
    }
}

void TF_ProducaoAutomatizada::DataPacketLeitorPacket(const QString& pacote) {
    const QString texto = aparar(pacote);
    campos.gravar(CamposTroca::RetornoComPortLeitor, texto);
    // Packets are whole already (the framer cut them); two in one write are two boxes.
    if (!texto.isEmpty()) {
        campos.enfileirar(CamposTroca::FilaLeitor, {texto, nullptr});
    }
}

void TF_ProducaoAutomatizada::DataPacketBalancaPacket(const QString& pacote) {
    campos.gravar(CamposTroca::RetornoComPortBalanca, aparar(pacote));
}

void TF_ProducaoAutomatizada::ssClientBalancaRead(QIODevice* socket) {
    campos.gravar(CamposTroca::RetornossClientBalanca, lerTudo(socket));
}

void TF_ProducaoAutomatizada::ssClientBalancaError(QAbstractSocket::SocketError) {
    // A socket error of the scale raises nothing; the weighing window simply gets no weight.
}

void TF_ProducaoAutomatizada::ssClientAutomatizacaoRead(QIODevice* socket) {
    receberTextos(socket, lerTudo(socket), CamposTroca::RetornossClientAutomatizacao,
                  CamposTroca::FilaClienteAutomatizacao, true);
}

void TF_ProducaoAutomatizada::ssClientAutomatizacaoError(QAbstractSocket::SocketError) {
    // A socket error of the packing controller raises nothing and is otherwise ignored.
}

void TF_ProducaoAutomatizada::ssServerAutomatizacaoClientRead(QIODevice* cliente) {
    receberTextos(cliente, lerTudo(cliente), CamposTroca::RetornossServerAutomatizacao,
                  CamposTroca::FilaServidorAutomatizacao, false);
}

void TF_ProducaoAutomatizada::ssServerAutomatizacaoClientError(QAbstractSocket::SocketError) {
    // A socket error of a conveyor controller raises nothing and is otherwise ignored.
}

void TF_ProducaoAutomatizada::ligarLeitor(platform::serial::PacketFramer* framer) {
    connect(framer, &platform::serial::PacketFramer::packet, this,
            [this](const QString& pacote) { atBoundary([&] { DataPacketLeitorPacket(pacote); }); });
}

void TF_ProducaoAutomatizada::ligarBalanca(platform::serial::PacketFramer* framer) {
    connect(framer, &platform::serial::PacketFramer::packet, this, [this](const QString& pacote) {
        atBoundary([&] { DataPacketBalancaPacket(pacote); });
    });
}

void TF_ProducaoAutomatizada::ligarClienteBalanca(QTcpSocket* socket) {
    connect(socket, &QIODevice::readyRead, this,
            [this, socket] { atBoundary([&] { ssClientBalancaRead(socket); }); });
}

void TF_ProducaoAutomatizada::ligarClienteAutomatizacao(QTcpSocket* socket) {
    connect(socket, &QIODevice::readyRead, this,
            [this, socket] { atBoundary([&] { ssClientAutomatizacaoRead(socket); }); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError erro) {
                atBoundary([&] { ssClientAutomatizacaoError(erro); });
            });
}

void TF_ProducaoAutomatizada::ligarServidorAutomatizacao(QTcpServer* servidor) {
    connect(servidor, &QTcpServer::newConnection, this, [this, servidor] {
        // Each controller connection stays a child of the server, in the order of arrival,
        // until it disconnects or stays silent past the idle limit; whoever answers the
        // controller finds it there.
        while (QTcpSocket* cliente = servidor->nextPendingConnection()) {
            connect(cliente, &QIODevice::readyRead, this, [this, cliente] {
                atBoundary([&] { ssServerAutomatizacaoClientRead(cliente); });
            });
            connect(cliente, &QAbstractSocket::errorOccurred, this,
                    [this](QAbstractSocket::SocketError erro) {
                        atBoundary([&] { ssServerAutomatizacaoClientError(erro); });
                    });
            connect(cliente, &QAbstractSocket::disconnected, cliente, &QObject::deleteLater);
            vigiarOciosidade(cliente, limiteOciosidadeControladorMs());
        }
    });
}
