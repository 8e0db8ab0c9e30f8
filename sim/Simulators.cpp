/*
 * Runs three device simulators driven by Qt timers. The serial scale and the serial barcode reader
 * write to a pseudo-terminal's master side, which a program under test opens as a serial port. The
 * TCP scale sends frames to each loopback client. On each tick a simulator first discards whatever
 * the program sent, then writes the next frame or code; a list that does not repeat stops the
 * timer and emits finished. Scale settings pass checkScaleOptions before anything opens.
 */
#include "sim/Simulators.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace sim {

platform::Result<std::unique_ptr<SerialScaleSimulator>> SerialScaleSimulator::create(
    ScaleOptions options) {
    if (auto checked = checkScaleOptions(options); !checked) {
        return platform::Result<std::unique_ptr<SerialScaleSimulator>>::failure(checked.error());
    }
    auto terminal = PseudoTerminal::open();
    if (!terminal) {
        return platform::Result<std::unique_ptr<SerialScaleSimulator>>::failure(terminal.error());
    }
    return std::unique_ptr<SerialScaleSimulator>(
        new SerialScaleSimulator(std::move(terminal).value(), std::move(options)));
}

SerialScaleSimulator::SerialScaleSimulator(std::unique_ptr<PseudoTerminal> terminal,
                                           ScaleOptions options)
    : terminal_(std::move(terminal)), generator_(std::move(options)) {
    // The timer is a child so that the simulator can move to a thread of its own.
    timer_.setParent(this);
    timer_.setInterval(std::max(generator_.options().intervalMs, 1));
    connect(&timer_, &QTimer::timeout, this, &SerialScaleSimulator::tick);
}

void SerialScaleSimulator::start() {
    timer_.start();
}

void SerialScaleSimulator::stop() {
    timer_.stop();
}

bool SerialScaleSimulator::setWeights(std::vector<WeightStep> weights) {
    ScaleOptions options = generator_.options();
    options.weights = std::move(weights);
    // The whole option set is checked again, because a new list must still fit the field width; on
    // refusal the old generator stays.
    if (!checkScaleOptions(options)) {
        return false;
    }
    // A new generator restarts at the first entry with sequence 1.
    generator_ = ScaleFrameGenerator(std::move(options));
    return true;
}

void SerialScaleSimulator::tick() {
    // What the program under test writes to the scale is read and dropped, so that the
    // terminal's buffer toward the simulator never fills.
    terminal_->readAvailable();
    const auto frame = generator_.next();
    if (!frame) {
        timer_.stop();
        emit finished();
        return;
    }
    // A frame the terminal refuses because its buffer is full is dropped, not retried, and not
    // counted; the generator has already moved past it.
    if (terminal_->write(*frame)) {
        ++framesSent_;
        emit frameSent(*frame);
    }
}

platform::Result<std::unique_ptr<SerialReaderSimulator>> SerialReaderSimulator::create(
    ReaderOptions options) {
    if (options.intervalMs < 1) {
        return platform::Result<std::unique_ptr<SerialReaderSimulator>>::failure(
            QStringLiteral("the pause between codes must be at least 1 ms"));
    }
    auto terminal = PseudoTerminal::open();
    if (!terminal) {
        return platform::Result<std::unique_ptr<SerialReaderSimulator>>::failure(terminal.error());
    }
    return std::unique_ptr<SerialReaderSimulator>(
        new SerialReaderSimulator(std::move(terminal).value(), std::move(options)));
}

SerialReaderSimulator::SerialReaderSimulator(std::unique_ptr<PseudoTerminal> terminal,
                                             ReaderOptions options)
    : terminal_(std::move(terminal)), options_(std::move(options)) {
    timer_.setParent(this);
    timer_.setInterval(std::max(options_.intervalMs, 1));
    connect(&timer_, &QTimer::timeout, this, &SerialReaderSimulator::tick);
}

bool SerialReaderSimulator::sendPacket(const QString& code) {
    terminal_->readAvailable();
    const QByteArray bytes = (options_.startText + code + options_.stopText).toLatin1();
    if (!terminal_->write(bytes)) {
        return false;
    }
    emit packetSent(code);
    return true;
}

void SerialReaderSimulator::start() {
    next_ = 0;
    timer_.start();
}

void SerialReaderSimulator::stop() {
    timer_.stop();
}

void SerialReaderSimulator::tick() {
    if (next_ >= options_.codes.size()) {
        // An empty code list stops even when repeating, since wrapping would find nothing to send.
        if (!options_.repeat || options_.codes.isEmpty()) {
            timer_.stop();
            emit finished();
            return;
        }
        next_ = 0;
    }
    // A code that cannot be written is skipped; the index still advances.
    sendPacket(options_.codes.at(next_++));
}

platform::Result<std::unique_ptr<TcpScaleSimulator>> TcpScaleSimulator::create(ScaleOptions options,
                                                                               quint16 port) {
    if (auto checked = checkScaleOptions(options); !checked) {
        return platform::Result<std::unique_ptr<TcpScaleSimulator>>::failure(checked.error());
    }
    auto server = std::make_unique<QTcpServer>();
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!server->listen(QHostAddress::LocalHost, port)) {
        return platform::Result<std::unique_ptr<TcpScaleSimulator>>::failure(
            QStringLiteral("listening on port %1: %2").arg(port).arg(server->errorString()));
    }
    return std::unique_ptr<TcpScaleSimulator>(
        new TcpScaleSimulator(std::move(server), std::move(options)));
}

TcpScaleSimulator::TcpScaleSimulator(std::unique_ptr<QTcpServer> server, ScaleOptions options)
    : server_(std::move(server)), options_(std::move(options)) {
    server_->setParent(this);
    timer_.setParent(this);
    connect(server_.get(), &QTcpServer::newConnection, this, &TcpScaleSimulator::acceptClients);
    timer_.setInterval(std::max(options_.intervalMs, 1));
    connect(&timer_, &QTimer::timeout, this, &TcpScaleSimulator::tick);
    // The timer runs from construction, so frames go out as soon as a client connects.
    timer_.start();
}

TcpScaleSimulator::~TcpScaleSimulator() {
    for (Client& c : clients_) {
        if (c.socket != nullptr) {
            c.socket->abort();
        }
    }
}

quint16 TcpScaleSimulator::port() const {
    return server_->serverPort();
}

void TcpScaleSimulator::acceptClients() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Each client gets its own generator, so every connection sees the list from its first
        // entry and sequence 1.
        clients_.push_back({socket, std::make_unique<ScaleFrameGenerator>(options_)});
        emit clientConnected();
    }
}

void TcpScaleSimulator::tick() {
    // Clients whose socket is gone or no longer connected are removed before sending; the socket
    // is freed later with deleteLater.
    std::erase_if(clients_, [](const Client& c) {
        if (c.socket == nullptr) {
            return true;
        }
        if (c.socket->state() != QAbstractSocket::ConnectedState) {
            c.socket->deleteLater();
            return true;
        }
        return false;
    });
    for (Client& c : clients_) {
        // Whatever the client sent is read and discarded so that its input does not pile up.
        c.socket->readAll();
        // Once a non-repeating list is done, the client stays connected but gets nothing more.
        if (const auto frame = c.generator->next()) {
            c.socket->write(*frame);
            emit frameSent(*frame);
        }
    }
}

}  // namespace sim
