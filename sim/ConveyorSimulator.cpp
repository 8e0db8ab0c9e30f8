/*
 * Plays a conveyor controller as a TCP client of the station. Texts from any thread enter
 * outgoing_ through queue(), and onWake() sends them one at a time, at least gapMs apart,
 * recording each in sent_. Bytes from the station collect in received_ and partial_ through
 * onData(), and partial_ becomes answers only after answerGapMs passes with no new byte;
 * nextDeadline() reports when that check or the next send is due. All shared state sits under
 * lock_, and changed_ wakes the waitFor methods when sent_, answers_ or connected_ change.
 */
#include "sim/ConveyorSimulator.h"

#include <QRegularExpression>

namespace sim {

platform::Result<std::unique_ptr<ConveyorSimulator>> ConveyorSimulator::connect(
    const QString& host, quint16 port, int timeoutMs, ConveyorOptions options) {
    using R = platform::Result<std::unique_ptr<ConveyorSimulator>>;
    // Bad options fail before any thread starts or socket opens.
    if (options.answerGapMs < 1 || options.gapMs < 0) {
        return R::failure(QStringLiteral(
            "the answer gap must be at least 1 ms and the gap between texts not negative"));
    }
    std::unique_ptr<ConveyorSimulator> conveyor(
        new ConveyorSimulator(host, port, std::move(options)));
    // The thread must run before reconnect() hands it the socket; if connecting fails, the
    // unique_ptr dies on return and the destructor stops the thread.
    conveyor->startThread();
    auto connected = conveyor->reconnect(timeoutMs);
    if (!connected) {
        return R::failure(connected.error());
    }
    return conveyor;
}

ConveyorSimulator::ConveyorSimulator(QString host, quint16 port, ConveyorOptions options)
    : host_(std::move(host)), serverPort_(port), options_(std::move(options)) {}

ConveyorSimulator::~ConveyorSimulator() {
    stopThread();
}

platform::Result<bool> ConveyorSimulator::reconnect(int timeoutMs) {
    {
        std::unique_lock guard(lock_);
        // Already connected: no second socket is opened, and the call still succeeds.
        if (connected_) {
            return true;
        }
    }
    // The connect waits up to timeoutMs outside lock_, so other calls are not held up meanwhile.
    auto fd = connectTcp(host_, serverPort_, timeoutMs);
    if (!fd) {
        return platform::Result<bool>::failure(fd.error());
    }
    {
        std::lock_guard guard(lock_);
        // connected_ turns true before adopt(), so texts queued in between are accepted and wait
        // for onWake() to see the connection; clearing closeRequested_ keeps an earlier
        // disconnect() from dropping this new connection.
        connected_ = true;
        closeRequested_ = false;
        changed_.notify_all();
    }
    adopt(fd.value());
    return true;
}

bool ConveyorSimulator::send(const QString& text) {
    return queue(text.toLatin1() + options_.terminator);
}

bool ConveyorSimulator::sendRaw(const QByteArray& bytes) {
    return queue(bytes);
}

bool ConveyorSimulator::queue(QByteArray bytes) {
    {
        std::lock_guard guard(lock_);
        // Nothing is queued while disconnected, and onClosed() empties the queue, so no text waits
        // for a later reconnect().
        if (!connected_) {
            return false;
        }
        outgoing_.push_back(std::move(bytes));
    }
    wake();
    return true;
}

void ConveyorSimulator::disconnect() {
    {
        std::lock_guard guard(lock_);
        // Only a flag: onWake() closes the socket once outgoing_ is empty, so texts queued before
        // are still sent.
        closeRequested_ = true;
    }
    wake();
}

QList<QByteArray> ConveyorSimulator::sent() const {
    std::lock_guard guard(lock_);
    return sent_;
}

QStringList ConveyorSimulator::answers() const {
    std::lock_guard guard(lock_);
    return answers_;
}

QByteArray ConveyorSimulator::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

bool ConveyorSimulator::connected() const {
    std::lock_guard guard(lock_);
    return connected_;
}

// Counts are totals since construction, as sent_ is never cleared: after two sends, waitForSent(3,
// ...) waits for one more. False means the time ran out.
bool ConveyorSimulator::waitForSent(int count, int timeoutMs) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return sent_.size() >= count; });
}

bool ConveyorSimulator::waitForAnswers(int count, int timeoutMs) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return answers_.size() >= count; });
}

bool ConveyorSimulator::waitForDisconnected(int timeoutMs) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return !connected_; });
}

void ConveyorSimulator::setEventListener(std::function<void(const QString&)> listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

// Every caller holds lock_, so the listener runs under it; that is why it must not call back into
// the simulator.
void ConveyorSimulator::tell(const QString& event) {
    if (listener_) {
        listener_(event);
    }
}

void ConveyorSimulator::onData(int /*fd*/, const std::string& bytes) {
    std::lock_guard guard(lock_);
    const QByteArray chunk(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Each chunk restarts the answer gap; nothing is notified here, as answers appear only when
    // onWake() finds the gap elapsed.
    received_ += chunk;
    partial_ += chunk;
    lastByte_ = std::chrono::steady_clock::now();
}

void ConveyorSimulator::finishAnswer() {
    if (partial_.isEmpty()) {
        return;
    }
    // The station's answers carry no terminator: one that follows another before the gap ends
    // arrives joined to it, and begins where a "200: " or "400: " code follows a non-digit.
    static const QRegularExpression inicio(QStringLiteral("(?<![0-9])(?=[24]00: )"));
    // Example: "200: Transação OK400: ERRO1" splits into "200: Transação OK" and "400: ERRO1",
    // since "K" is no digit; "1200: " inside an answer would not split.
    for (const QString& answer : QString::fromLatin1(partial_).split(inicio, Qt::SkipEmptyParts)) {
        answers_.append(answer);
        tell(QStringLiteral("answer ") + answer);
    }
    partial_.clear();
    changed_.notify_all();
}

void ConveyorSimulator::onClosed(int /*fd*/) {
    std::lock_guard guard(lock_);
    // Bytes received before the close still form a last answer; unsent texts are dropped.
    finishAnswer();
    connected_ = false;
    outgoing_.clear();
    tell(QStringLiteral("closed"));
    changed_.notify_all();
}

void ConveyorSimulator::onWake() {
    // Only the first connection is served; with none, fd is -1.
    const int fd = connections().empty() ? -1 : connections().front();
    for (;;) {
        QByteArray next;
        {
            std::lock_guard guard(lock_);
            const auto now = std::chrono::steady_clock::now();
            if (!partial_.isEmpty() &&
                now >= lastByte_ + std::chrono::milliseconds(options_.answerGapMs)) {
                finishAnswer();
            }
            if (fd < 0) {
                // A connection just made waits in the hand-over queue; its texts wait for it.
                return;
            }
            // Example: with gapMs 0 every pass meets the gap, so one wake sends the whole queue;
            // with gapMs 200 the second text waits, and nextDeadline() names lastSend_ + 200 ms.
            if (outgoing_.empty() || now < lastSend_ + std::chrono::milliseconds(options_.gapMs)) {
                if (closeRequested_ && outgoing_.empty()) {
                    closeRequested_ = false;
                    break;
                }
                return;
            }
            next = std::move(outgoing_.front());
            outgoing_.pop_front();
            // sendAll() runs without lock_ so other threads can keep queuing; a failed send closes
            // the connection and its text never reaches sent_.
            lastSend_ = now;
        }
        if (!sendAll(fd, next.toStdString())) {
            closeConnection(fd);
            return;
        }
        std::lock_guard guard(lock_);
        sent_.append(next);
        tell(QStringLiteral("sent ") + QString::fromLatin1(next));
        changed_.notify_all();
    }
    closeConnection(fd);
}

// Example: a byte at time t, answerGapMs 50 and nothing queued give t + 50 ms; with nothing
// pending the result is time_point::max().
std::chrono::steady_clock::time_point ConveyorSimulator::nextDeadline() {
    std::lock_guard guard(lock_);
    auto deadline = std::chrono::steady_clock::time_point::max();
    if (!partial_.isEmpty()) {
        deadline = lastByte_ + std::chrono::milliseconds(options_.answerGapMs);
    }
    if (!outgoing_.empty()) {
        deadline = std::min(deadline, lastSend_ + std::chrono::milliseconds(options_.gapMs));
    }
    return deadline;
}

}  // namespace sim
