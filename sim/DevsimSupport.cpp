/*
 * Implements the helpers the devsim commands share: line output to standard output and standard
 * error, number parsing within limits, escape decoding, the "box" shorthand, stop-signal waiting,
 * and two sources of input lines. Standard input is read on a detached thread of its own, and the
 * control port's lines arrive on the socket service's thread; each passes every line to a
 * LineHandler. say and complain share one lock, so whole lines from these threads never
 * interleave. blockStopSignals must run before any thread starts so that only waitForStop receives
 * SIGINT, SIGTERM and SIGHUP.
 */
#include "sim/DevsimSupport.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "sim/ScaleFrames.h"
#include "sim/SocketService.h"

namespace devsim {

namespace {

// A function-local static, so the one mutex exists on first use from any thread and serves both
// streams.
std::mutex& outputLock() {
    static std::mutex lock;
    return lock;
}

// The line is converted and its newline appended before the lock is taken, so the lock covers only
// the write and the flush; one lock for both streams keeps stdout and stderr lines apart on a
// shared terminal.
void write(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::lock_guard guard(outputLock());
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void say(const QString& line) {
    write(stdout, line);
}

void complain(const QString& line) {
    write(stderr, line);
}

int fail(const QString& message) {
    complain(QStringLiteral("devsim: ") + message);
    return 2;
}

// The text is trimmed before parsing, so " 42 " is accepted, but the message quotes it untrimmed;
// e.g. "--port", "70000", 0..65535 gives "--port must be a whole number from 0 to 65535, not
// "70000"".
platform::Result<qint64> number(const QString& name, const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < low || value > high) {
        return platform::Result<qint64>::failure(
            QStringLiteral("%1 must be a whole number from %2 to %3, not \"%4\"")
                .arg(name)
                .arg(low)
                .arg(high)
                .arg(text));
    }
    return value;
}

platform::Result<qint64> number(const QCommandLineParser& parser, const QCommandLineOption& option,
                                qint64 low, qint64 high) {
    // The option's first name becomes the message's name, e.g. "--control-port".
    return number(QStringLiteral("--") + option.names().constFirst(), parser.value(option), low,
                  high);
}

QString unescape(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            // Requires two characters after the "x": i is the backslash, i + 2 and i + 3 the hex
            // digits; "\x02A" becomes the character with code 2, then "A".
            if (next == u'x' && i + 3 < text.size()) {
                bool ok = false;
                const int code = text.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    result += QChar(code);
                    // Together with the loop's ++i this skips the backslash, the "x" and both
                    // digits.
                    i += 3;
                    continue;
                }
            }
            // Any other escape, or a bad "\x" such as "\xZZ", maps to an empty string, so the
            // backslash is copied as it stands and the next character is handled on the following
            // pass.
            const QString simple = next == u'r'   ? QStringLiteral("\r")
                                   : next == u'n' ? QStringLiteral("\n")
                                   : next == u't' ? QStringLiteral("\t")
                                                  : QString();
            if (!simple.isEmpty()) {
                result += simple;
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// "box 123 4567 250" has four fields, so the piece count defaults to "1"; a line not starting with
// the word "box" yields nothing, so the caller can treat it as other input.
std::optional<platform::Result<QString>> boxShorthand(const QString& line) {
    using R = platform::Result<QString>;
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    if (fields.value(0) != QStringLiteral("box")) {
        return std::nullopt;
    }
    if (fields.size() < 4 || fields.size() > 5) {
        return R::failure(QStringLiteral("usage: box PRODUCT PRELABEL GRAMS [PIECES]"));
    }
    const auto product = number(QStringLiteral("the product code"), fields[1], 0, 999999999);
    const auto preLabel = number(QStringLiteral("the pre-label id"), fields[2], 0, 9999999999LL);
    const auto grams = number(QStringLiteral("the weight in grams"), fields[3], 0, 999999);
    const auto pieces =
        number(QStringLiteral("the piece count"), fields.value(4, QStringLiteral("1")), 0, 999);
    // Only the first failing field is reported, in the order product, pre-label, grams, pieces.
    for (const auto* field : {&product, &preLabel, &grams, &pieces}) {
        if (!*field) {
            return R::failure(field->error());
        }
    }
    return R(sim::readingText(product.value(), preLabel.value(), grams.value(),
                              static_cast<int>(pieces.value())));
}

void blockStopSignals() {
    const sigset_t set = stopSignals();
    // The mask applies to the calling thread only; threads created afterwards inherit it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A negative time-out waits without limit and always returns true; 1500 ms becomes 1 s plus
// 500000000 ns, and sigtimedwait returns -1 when it passes, hence false.
bool waitForStop(int timeoutMs) {
    const sigset_t set = stopSignals();
    if (timeoutMs < 0) {
        int signal = 0;
        sigwait(&set, &signal);
        return true;
    }
    timespec limit{};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    return sigtimedwait(&set, nullptr, &limit) > 0;
}

void feedStandardInput(LineHandler handle) {
    // The thread may still wait for input when the program ends; it holds nothing that the
    // program's end would have to release.
    std::thread([handle = std::move(handle)] {
        std::string line;
        while (std::getline(std::cin, line)) {
            // getline drops the "\n"; this also drops the "\r" of a CRLF line end.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const QString error =
                handle(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())));
            if (!error.isEmpty()) {
                complain(QStringLiteral("devsim: ") + error);
            }
        }
    }).detach();
}

// Lines from any client on the loopback interface, each answered on its connection.
class ControlPort : public sim::SocketService {
public:
    // Built with new because the constructor is private; listening comes before startThread so a
    // failed bind returns its error with no thread running.
    static platform::Result<std::shared_ptr<ControlPort>> start(quint16 port, LineHandler handle) {
        std::shared_ptr<ControlPort> control(new ControlPort(std::move(handle)));
        auto listening = control->listenLoopback(port);
        if (!listening) {
            return platform::Result<std::shared_ptr<ControlPort>>::failure(listening.error());
        }
        control->startThread();
        return control;
    }
    // Stopping here, before the members are destroyed, keeps the service thread from calling
    // onData on a handler or buffers that are already gone.
    ~ControlPort() override { stopThread(); }

protected:
    // Bytes arrive in arbitrary chunks, so each connection keeps the unfinished tail of its input
    // until the newline arrives; complete lines are handled in order and their answers sent in one
    // batch. The connection is closed when an unfinished line exceeds 65536 bytes or the send
    // fails.
    void onData(int fd, const std::string& bytes) override {
        std::string& buffer = buffers_[fd];
        buffer += bytes;
        std::string answers;
        for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const QString error =
                handle_(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())));
            answers += error.isEmpty() ? std::string("ok\n")
                                       : "error: " + error.toLocal8Bit().toStdString() + "\n";
        }
        if (buffer.size() > 65536 || (!answers.empty() && !sendAll(fd, answers))) {
            closeConnection(fd);
        }
    }
    // Dropping the buffer means a reused descriptor starts with no stale bytes.
    void onClosed(int fd) override { buffers_.erase(fd); }

private:
    explicit ControlPort(LineHandler handle) : handle_(std::move(handle)) {}
    LineHandler handle_;
    std::map<int, std::string> buffers_;  // service thread only
};

QCommandLineOption controlPortOption() {
    return QCommandLineOption(
        QStringLiteral("control-port"),
        QStringLiteral("Also take input lines on this TCP port of 127.0.0.1 (0 picks one)."),
        QStringLiteral("port"));
}

platform::Result<std::shared_ptr<ControlPort>> startControlPort(const QCommandLineParser& parser,
                                                                const QCommandLineOption& option,
                                                                LineHandler handle) {
    using R = platform::Result<std::shared_ptr<ControlPort>>;
    if (!parser.isSet(option)) {
        // An unset option is a success holding a null pointer, so callers keep the result either
        // way.
        return std::shared_ptr<ControlPort>();
    }
    const auto port = number(parser, option, 0, 65535);
    if (!port) {
        return R::failure(port.error());
    }
    auto control = ControlPort::start(static_cast<quint16>(port.value()), std::move(handle));
    if (!control) {
        return R::failure(control.error());
    }
    // The port is read back from the service, so with port 0 this prints the one the system chose.
    say(QStringLiteral("control 127.0.0.1:%1").arg(control.value()->port()));
    return control;
}

}  // namespace devsim
