#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/Result.h"
#include "sim/SocketService.h"

namespace sim {

struct PackerOptions {
    // Bytes sent after each text; the station trims what it receives from the packer.
    QByteArray terminator = "\r\n";
    // The least pause between two texts, so that each arrives on its own as from a line.
    int gapMs = 100;
};

// The packing controller of an "Aplipack" line: a TCP server on 127.0.0.1 that the station
// connects to, sending one fixed-position text per box to every connected client. Texts fed
// while no client is connected wait for the first one. Runs on a thread of its own; every call
// is safe from any thread and the waits block until the event or the time-out.
class PackerSimulator : public SocketService {
public:
    static platform::Result<std::unique_ptr<PackerSimulator>> start(PackerOptions options = {},
                                                                    quint16 port = 0);
    ~PackerSimulator() override;

    // The 25-character text of a box, positions from 1: 1-2 "01", 3-9 the pre-label's
    // 7-character alphanumeric code, 10 ";", 11-16 the product code in 6 digits, 17-19 the
    // piece count in 3 digits, 20 ";", 21-25 the net weight in kilograms with two decimals
    // ("12.34", "05.20"). Refused when a field does not fit.
    static platform::Result<QString> boxText(const QString& code, qint64 product, int pieces,
                                             double kilograms);
    // The text of a box the packer could not read: "01NO LEIDO" filled to 25 characters.
    static QString noReadText();

    platform::Result<bool> feedBox(const QString& code, qint64 product, int pieces,
                                   double kilograms);
    void feedNoRead();
    // Queues a text (8-bit) as it stands, with the terminator.
    void feedText(const QString& text);
    // Queues bytes as they stand, without terminator (texts in pieces, junk, NUL bytes).
    void feedRaw(const QByteArray& bytes);

    // What was sent, one entry per text, terminator included.
    QList<QByteArray> sent() const;
    // Everything the clients sent (a packer expects nothing).
    QByteArray received() const;
    int clientCount() const;
    // Texts (and drops) queued and not yet done.
    int pending() const;
    // Drops what is queued and not yet sent (a box no station took); returns how many.
    int withdraw();

    bool waitForClients(int count, int timeoutMs);
    bool waitForSent(int count, int timeoutMs);
    // Closes every client connection once the texts queued before are sent (at once, without
    // the gap), as a packer that restarts; with a partial text fed just before, a connection
    // dropped in the middle of a text.
    void dropClients();

    // Called on the simulator's thread with "client connected", "client left" and
    // "sent <text>" as they happen (devsim prints them). Must not call back into the simulator.
    void setEventListener(std::function<void(const QString&)> listener);

protected:
    void onAccepted(int fd) override;
    void onData(int fd, const std::string& bytes) override;
    void onClosed(int fd) override;
    void onWake() override;
    std::chrono::steady_clock::time_point nextDeadline() override;

private:
    explicit PackerSimulator(PackerOptions options);
    void queue(QByteArray bytes);
    void tell(const QString& event);

    const PackerOptions options_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    int clients_ = 0;
    // Texts to send and, where `drop` is set, the point at which every client is dropped.
    struct Outgoing {
        QByteArray bytes;
        bool drop = false;
    };
    std::deque<Outgoing> outgoing_;
    QList<QByteArray> sent_;
    QByteArray received_;
    std::chrono::steady_clock::time_point lastSend_;
    std::function<void(const QString&)> listener_;
};

}  // namespace sim
