/*
 * Simulates a packing controller as a loopback TCP server that pushes queued texts to its
 * connected clients. Callers on any thread append entries to outgoing_ under lock_ and then call
 * wake(). On the service thread, onWake sends at most one text per gap and records it in sent_,
 * and nextDeadline gives the time the next entry is due. Drop markers share the same queue, so
 * connections close in order with the texts. The wait methods block on changed_, which the accept,
 * close and send paths notify.
 */
#include "sim/PackerSimulator.h"

#include <cmath>

namespace sim {

platform::Result<std::unique_ptr<PackerSimulator>> PackerSimulator::start(PackerOptions options,
                                                                          quint16 port) {
    using R = platform::Result<std::unique_ptr<PackerSimulator>>;
    if (options.gapMs < 0) {
        return R::failure(QStringLiteral("the gap between texts cannot be negative"));
    }
    std::unique_ptr<PackerSimulator> packer(new PackerSimulator(std::move(options)));
    // Listening comes before the thread starts, so a port that cannot be bound makes start()
    // return the failure with no thread running.
    auto listening = packer->listenLoopback(port);
    if (!listening) {
        return R::failure(listening.error());
    }
    packer->startThread();
    return packer;
}

PackerSimulator::PackerSimulator(PackerOptions options) : options_(std::move(options)) {}

PackerSimulator::~PackerSimulator() {
    stopThread();
}

platform::Result<QString> PackerSimulator::boxText(const QString& code, qint64 product, int pieces,
                                                   double kilograms) {
    using R = platform::Result<QString>;
    // Only ASCII letters and digits count; isLetterOrNumber alone would also accept accented
    // letters and other scripts.
    const bool alphanumeric = std::all_of(code.begin(), code.end(), [](QChar c) {
        return c.unicode() < 128 && c.isLetterOrNumber();
    });
    if (code.size() != 7 || !alphanumeric) {
        return R::failure(
            QStringLiteral("the pre-label code \"%1\" is not 7 letters or digits").arg(code));
    }
    if (product < 0 || product > 999999) {
        return R::failure(
            QStringLiteral("the product code %1 does not fit in 6 digits").arg(product));
    }
    if (pieces < 0 || pieces > 999) {
        return R::failure(
            QStringLiteral("the piece count %1 does not fit in 3 digits").arg(pieces));
    }
    // Rounds to hundredths just as the 'f', 2 formatting does. For example, 99.99 passes as
    // "99.99", while 99.996 rounds to 10000 hundredths and is refused.
    if (!std::isfinite(kilograms) || kilograms < 0 || std::round(kilograms * 100) > 9999) {
        return R::failure(
            QStringLiteral("the weight %1 kg does not fit in 5 characters").arg(kilograms));
    }
    // For example, code "AB12C34", product 42, 3 pieces and 5.2 kg give
    // "01AB12C34;000042003;05.20": 2+7+1+6+3+1+5 = 25 characters. rightJustified turns "5.20" into
    // "05.20".
    return QStringLiteral("01") + code + u';' +
           QStringLiteral("%1").arg(product, 6, 10, QChar(u'0')) +
           QStringLiteral("%1").arg(pieces, 3, 10, QChar(u'0')) + u';' +
           QString::number(kilograms, 'f', 2).rightJustified(5, u'0');
}

QString PackerSimulator::noReadText() {
    // "01NO LEIDO" is 10 characters, so 15 spaces follow it.
    return QStringLiteral("01NO LEIDO").leftJustified(25, u' ');
}

platform::Result<bool> PackerSimulator::feedBox(const QString& code, qint64 product, int pieces,
                                                double kilograms) {
    auto text = boxText(code, product, pieces, kilograms);
    if (!text) {
        return platform::Result<bool>::failure(text.error());
    }
    feedText(text.value());
    return true;
}

void PackerSimulator::feedNoRead() {
    feedText(noReadText());
}

void PackerSimulator::feedText(const QString& text) {
    // The terminator is appended here, so every entry later recorded in sent_ includes it.
    queue(text.toLatin1() + options_.terminator);
}

void PackerSimulator::feedRaw(const QByteArray& bytes) {
    queue(bytes);
}

void PackerSimulator::queue(QByteArray bytes) {
    {
        std::lock_guard guard(lock_);
        outgoing_.push_back({std::move(bytes), false});
    }
    // Called after the lock is released; onWake on the service thread takes lock_ itself.
    wake();
}

QList<QByteArray> PackerSimulator::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

QByteArray PackerSimulator::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

int PackerSimulator::clientCount() const {
    std::lock_guard guard(lock_);
    return clients_;
}

int PackerSimulator::withdraw() {
    std::lock_guard guard(lock_);
    // Drop markers are counted and cleared as well, so a pending dropClients is cancelled too.
    const int dropped = static_cast<int>(outgoing_.size());
    outgoing_.clear();
    return dropped;
}

int PackerSimulator::pending() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(outgoing_.size());
}

bool PackerSimulator::waitForClients(int count, int timeoutMs) {
    std::unique_lock guard(lock_);
    // wait_for with a predicate returns the predicate's final value, so the result is true only if
    // clients_ reached count before the time-out. A count already met returns at once.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return clients_ >= count; });
}

bool PackerSimulator::waitForSent(int count, int timeoutMs) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return sent_.size() >= count; });
}

void PackerSimulator::dropClients() {
    {
        std::lock_guard guard(lock_);
        // A marker with no bytes; when onWake reaches it, it closes every connection, after the
        // texts queued ahead of it.
        outgoing_.push_back({{}, true});
    }
    wake();
}

void PackerSimulator::setEventListener(std::function<void(const QString&)> listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

// Every caller holds lock_, so the listener runs with the lock held.
void PackerSimulator::tell(const QString& event) {
    if (listener_) {
        listener_(event);
    }
}

void PackerSimulator::onAccepted(int /*fd*/) {
    std::lock_guard guard(lock_);
    ++clients_;
    tell(QStringLiteral("client connected"));
    changed_.notify_all();
}

void PackerSimulator::onClosed(int /*fd*/) {
    std::lock_guard guard(lock_);
    --clients_;
    tell(QStringLiteral("client left"));
    changed_.notify_all();
}

void PackerSimulator::onData(int /*fd*/, const std::string& bytes) {
    std::lock_guard guard(lock_);
    // A packer takes nothing from the station; keep a bounded record for the tests.
    if (received_.size() < (1 << 20)) {
        received_.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
}

void PackerSimulator::onWake() {
    for (;;) {
        // Sends entries one per pass while they are due. Returns when the queue is empty, or when
        // the front text has no client or its gap since the last send has not passed.
        Outgoing next;
        {
            std::lock_guard guard(lock_);
            const auto now = std::chrono::steady_clock::now();
            if (outgoing_.empty()) {
                return;
            }
            // A drop marker is done even with no client and without waiting for the gap; a text
            // waits for both.
            if (!outgoing_.front().drop &&
                (connections().empty() ||
                 now < lastSend_ + std::chrono::milliseconds(options_.gapMs))) {
                return;
            }
            next = std::move(outgoing_.front());
            outgoing_.pop_front();
            if (!next.drop) {
                // The stamp is taken when the text leaves the queue, so the gap counts from the
                // start of one send to the start of the next.
                lastSend_ = now;
            }
        }
        // The connections are listed again outside the lock; sendAll runs without lock_, so other
        // threads can queue meanwhile.
        const std::vector<int> all = connections();
        for (const int fd : all) {
            // A client whose send fails is closed while the others still get the text; for a
            // marker, every client is closed.
            if (next.drop || !sendAll(fd, next.bytes.toStdString())) {
                closeConnection(fd);
            }
        }
        if (!next.drop) {
            std::lock_guard guard(lock_);
            // Recorded once the send loop ends, even if no client was left to receive it.
            sent_.append(next.bytes);
            tell(QStringLiteral("sent ") + QString::fromLatin1(next.bytes).trimmed());
            changed_.notify_all();
        }
    }
}

std::chrono::steady_clock::time_point PackerSimulator::nextDeadline() {
    std::lock_guard guard(lock_);
    // max means no deadline while the queue is empty, or while a text waits with no client to go
    // to.
    if (outgoing_.empty() || (connections().empty() && !outgoing_.front().drop)) {
        return std::chrono::steady_clock::time_point::max();
    }
    // A marker is due at once; a text is due one gap after the last send, for example lastSend_ +
    // 100 ms with the default options.
    return outgoing_.front().drop ? std::chrono::steady_clock::now()
                                  : lastSend_ + std::chrono::milliseconds(options_.gapMs);
}

}  // namespace sim
