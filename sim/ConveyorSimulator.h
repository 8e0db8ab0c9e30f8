#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Result.h"
#include "sim/SocketService.h"

namespace sim {

struct ConveyorOptions {
    // Bytes sent after each text. The station takes a conveyor text as it arrives, without
    // trimming, so a controller sends none by default.
    QByteArray terminator;
    // The station's answers carry no line end: an answer is what arrived before a pause of
    // this length.
    int answerGapMs = 50;
    // The least pause between two texts (0: each goes at once), so that pieces sent with
    // sendRaw() arrive as separate segments.
    int gapMs = 0;
};

// The conveyor controller of a "Torfresma" line: a TCP client of the station's server that
// sends a text per box (the common reading format, or "ERRO1".."ERRO4") and records every
// answer the station sends back ("200: Transação OK", "400: " + the error). Runs on a thread
// of its own; every call is safe from any thread and the waits block until the event or the
// time-out.
class ConveyorSimulator : public SocketService {
public:
    // Connects to the station's server at host:port, waiting at most `timeoutMs`.
    static platform::Result<std::unique_ptr<ConveyorSimulator>> connect(
        const QString& host, quint16 port, int timeoutMs = 3000, ConveyorOptions options = {});
    ~ConveyorSimulator() override;

    // Sends a text (8-bit) now; false when not connected.
    bool send(const QString& text);
    // Sends bytes as they stand (for texts in pieces, junk, NUL bytes); false when not
    // connected.
    bool sendRaw(const QByteArray& bytes);

    QList<QByteArray> sent() const;
    // The answers received, one per pause, as 8-bit text.
    QStringList answers() const;
    // Every byte received, as it came.
    QByteArray received() const;
    bool connected() const;

    bool waitForSent(int count, int timeoutMs);
    bool waitForAnswers(int count, int timeoutMs);
    // True when the station closed the connection (or it was closed) within the time.
    bool waitForDisconnected(int timeoutMs);
    // Drops the connection once the texts queued before are sent, as a controller that is
    // switched off.
    void disconnect();
    // Connects again to the same server after a disconnection.
    platform::Result<bool> reconnect(int timeoutMs = 3000);

    // Called on the simulator's thread with "sent <text>", "answer <text>" and "closed" as they
    // happen (devsim prints them). Must not call back into the simulator.
    void setEventListener(std::function<void(const QString&)> listener);

protected:
    void onData(int fd, const std::string& bytes) override;
    void onClosed(int fd) override;
    void onWake() override;
    std::chrono::steady_clock::time_point nextDeadline() override;

private:
    ConveyorSimulator(QString host, quint16 port, ConveyorOptions options);
    bool queue(QByteArray bytes);
    // Caller holds lock_.
    void finishAnswer();
    void tell(const QString& event);

    const QString host_;
    const quint16 serverPort_;
    const ConveyorOptions options_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool connected_ = false;
    bool closeRequested_ = false;
    std::deque<QByteArray> outgoing_;
    QList<QByteArray> sent_;
    QStringList answers_;
    QByteArray received_;
    QByteArray partial_;
    std::chrono::steady_clock::time_point lastByte_;
    std::chrono::steady_clock::time_point lastSend_;
    std::function<void(const QString&)> listener_;
};

}  // namespace sim
