/*
 * Reads the idle limit for conveyor-controller connections from the host settings and attaches a
 * watchdog to each socket. The watchdog is a single-shot timer owned by the socket: every read or
 * write on the socket restarts it, and when it runs out the connection is aborted and logged. A
 * time-out that lands while unread bytes are waiting is ignored.
 */
#include "station/OciosidadeControlador.h"

#include "platform/system/Settings.h"

#include <QDebug>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kPadraoMs = 300000;

}  // namespace

int limiteOciosidadeControladorMs() {
    bool ok = false;
    const int lido = platform::system::settingValue(QStringLiteral("station/controller_idle_ms"),
                                                    QString::number(kPadraoMs))
                         .trimmed()
                         .toInt(&ok);
    // A setting that is not an integer (for example "5min") falls back to 300,000 ms. A negative
    // value parses and is returned as it is, and vigiarOciosidade then watches nothing.
    return ok ? lido : kPadraoMs;
}

void vigiarOciosidade(QTcpSocket* cliente, int limiteMs) {
    if (cliente == nullptr || limiteMs <= 0) {
        return;
    }
    // The timer is the socket's child: it goes with the connection and fires on its thread.
    auto* ocioso = new QTimer(cliente);
    ocioso->setSingleShot(true);
    ocioso->setInterval(limiteMs);
    // qOverload selects start() without an argument, so each restart keeps the interval set above
    // instead of replacing it.
    QObject::connect(cliente, &QIODevice::readyRead, ocioso, qOverload<>(&QTimer::start));
    QObject::connect(cliente, &QIODevice::bytesWritten, ocioso, qOverload<>(&QTimer::start));
    // The socket is the connection's context object, so the lambda is disconnected when the socket
    // is destroyed and never runs on a deleted socket.
    QObject::connect(ocioso, &QTimer::timeout, cliente, [cliente, limiteMs] {
        if (cliente->bytesAvailable() > 0) {
            return;  // a text arrived with the time-out; its reading restarts the wait
        }
        qInfo().noquote() << QStringLiteral(
                                 "Controlador %1:%2 sem enviar nada há %3 s: conexão fechada.")
                                 .arg(cliente->peerAddress().toString())
                                 .arg(cliente->peerPort())
                                 .arg(limiteMs / 1000.0, 0, 'f', 1);
        cliente->abort();
    });
    ocioso->start();
}
