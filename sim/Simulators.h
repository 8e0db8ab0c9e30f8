#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "platform/Result.h"
#include "sim/PseudoTerminal.h"
#include "sim/ScaleFrames.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace sim {

// A scale on a serial line: writes its frames on a pseudo-terminal at a steady pace. Runs on
// the event loop of the thread that owns it; it may be moved to another thread before start(),
// which is then called in that thread (like every simulator here).
class SerialScaleSimulator : public QObject {
    Q_OBJECT

public:
    static platform::Result<std::unique_ptr<SerialScaleSimulator>> create(ScaleOptions options);

    const QString& devicePath() const { return terminal_->slavePath(); }
    void start();
    void stop();
    // Replaces the weight list: the next frame shows the first new weight, as when a box is
    // put on the scale. Refused (false) when a weight does not fit the frame.
    bool setWeights(std::vector<WeightStep> weights);
    // Frames written so far (frames the terminal could not take are not counted).
    int framesSent() const { return framesSent_; }
    // Writes raw bytes at once, outside the frame list.
    bool writeRaw(const QByteArray& bytes) { return terminal_->write(bytes); }

signals:
    void frameSent(const QByteArray& frame);
    // The weight list ran out (only without repetition).
    void finished();

private:
    SerialScaleSimulator(std::unique_ptr<PseudoTerminal> terminal, ScaleOptions options);
    void tick();

    std::unique_ptr<PseudoTerminal> terminal_;
    ScaleFrameGenerator generator_;
    QTimer timer_;
    int framesSent_ = 0;
};

struct ReaderOptions {
    QString startText = QString(QChar(2));
    QString stopText = QString(QChar(3));
    QStringList codes;  // packets written in turn by start(); sendPacket() writes any text
    int intervalMs = 1000;
    bool repeat = false;
};

// A barcode reader on a serial line: writes packets between a start and a stop text on a
// pseudo-terminal, in turn at a pace or one at a time on request.
class SerialReaderSimulator : public QObject {
    Q_OBJECT

public:
    static platform::Result<std::unique_ptr<SerialReaderSimulator>> create(ReaderOptions options);

    const QString& devicePath() const { return terminal_->slavePath(); }
    bool sendPacket(const QString& code);
    void start();
    void stop();

signals:
    void packetSent(const QString& code);
    void finished();

private:
    SerialReaderSimulator(std::unique_ptr<PseudoTerminal> terminal, ReaderOptions options);
    void tick();

    std::unique_ptr<PseudoTerminal> terminal_;
    ReaderOptions options_;
    QTimer timer_;
    int next_ = 0;
};

// A scale reached over TCP: listens on the loopback interface (port 0 picks a free one) and
// writes its frames to every connected client, each client from the start of the list.
class TcpScaleSimulator : public QObject {
    Q_OBJECT

public:
    static platform::Result<std::unique_ptr<TcpScaleSimulator>> create(ScaleOptions options,
                                                                       quint16 port = 0);
    ~TcpScaleSimulator() override;

    quint16 port() const;
    int clientCount() const { return static_cast<int>(clients_.size()); }

signals:
    void clientConnected();
    void frameSent(const QByteArray& frame);

private:
    struct Client {
        QPointer<QTcpSocket> socket;
        std::unique_ptr<ScaleFrameGenerator> generator;
    };
    TcpScaleSimulator(std::unique_ptr<QTcpServer> server, ScaleOptions options);
    void acceptClients();
    void tick();

    std::unique_ptr<QTcpServer> server_;
    ScaleOptions options_;
    std::vector<Client> clients_;
    QTimer timer_;
};

}  // namespace sim
