/*
 * Opens a printer port by name and pushes bytes to it without blocking past set time limits.
 * resolvePort turns a name into either a file path (COM and LPT names are mapped first) or a TCP
 * host and port. PrinterPort::open then opens the file or connects the socket, both non-blocking,
 * and hands the descriptor to a PrinterPort. write loops over partial writes, using poll against
 * one deadline that covers the whole buffer; close half-closes a socket and then closes the
 * descriptor. Failures leave the system's or resolver's text in error_.
 */
#include "platform/printing/PrinterPort.h"

#include "platform/serial/PortNames.h"
#include "platform/system/Settings.h"
#include "platform/system/Workstation.h"

#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace platform::printing {

namespace {

using Clock = std::chrono::steady_clock;

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Milliseconds left until `deadline`, never negative.
int remainingMs(Clock::time_point deadline) {
    // With 250 ms left this gives 250. A deadline already passed gives 0, which makes poll return
    // at once instead of waiting.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` can take more bytes; false when the time is up.
bool waitWritable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        // Each retry after EINTR recomputes the time left, so interruptions never stretch the
        // total wait past the deadline.
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        // A poll error other than EINTR also returns false, so callers report it as a time-out.
        if (errno != EINTR) {
            return false;
        }
    }
}

QString lptPath(int number) {
    const QString key = QStringLiteral("LPT%1").arg(number);
    const QString fromEnvironment =
        system::environmentVariable(QStringLiteral("KORVA_PRINTER_") + key);
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    const QString fromSettings = system::settingValue(QStringLiteral("printer/") + key, {});
    if (!fromSettings.isEmpty()) {
        return fromSettings;
    }
    // For example, LPT2 with neither the environment variable nor the setting set gives /dev/lp1.
    return QStringLiteral("/dev/lp%1").arg(number - 1);
}

// Opens a file or device for writing. Devices are never created: a missing printer device must
// fail rather than leave a plain file under /dev.
Result<int> openFile(const QString& path) {
    const bool device = path.startsWith(QStringLiteral("/dev/"));
    // O_NONBLOCK makes a device that stops taking bytes return EAGAIN. write can then wait with a
    // time limit instead of blocking indefinitely.
    int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    if (!device) {
        flags |= O_CREAT | O_TRUNC;
    }
    const QByteArray native = path.toLocal8Bit();
    int fd = -1;
    // An open interrupted by a signal is retried.
    do {
        fd = ::open(native.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Result<int>::failure(path + QStringLiteral(": ") + systemError(errno));
    }
    // A terminal device (serial port, pseudo-terminal) must pass the bytes unchanged: without
    // this, its output processing would turn every line feed into a carriage return and line
    // feed.
    if (::isatty(fd)) {
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    return fd;
}

Result<int> connectSocket(const QString& host, quint16 port, int timeoutMs) {
    // One deadline covers every address tried, so a host with several addresses still fails within
    // timeoutMs in total rather than per address.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int looked =
        ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    const QString target = host + u':' + QString::number(port);
    if (looked != 0) {
        return Result<int>::failure(target + QStringLiteral(": ") +
                                    QString::fromLocal8Bit(::gai_strerror(looked)));
    }
    // This is the reported reason when the resolver returns no addresses at all.
    QString lastError = QStringLiteral("no address");
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        // A non-blocking socket makes connect return EINPROGRESS, so the wait for an answer can be
        // bounded by poll.
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = systemError(errno);
            continue;
        }
        // A connect that completes at once skips the wait.
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            if (!waitWritable(fd, deadline)) {
                ::close(fd);
                lastError = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
                continue;
            }
            // Writability only means the attempt ended. SO_ERROR tells whether it succeeded, and
            // copying it into errno lets the failure branch report the real reason, such as a
            // refusal.
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 ? 0 : -1;
            errno = soError;
        }
        if (rc == 0) {
            ::freeaddrinfo(found);
            // The socket stays non-blocking, which write relies on to see EAGAIN.
            return fd;
        }
        // Only the reason from the last address tried reaches the caller.
        lastError = systemError(errno);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return Result<int>::failure(target + QStringLiteral(": ") + lastError);
}

}  // namespace

Result<PortTarget> resolvePort(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return Result<PortTarget>::failure(QStringLiteral("no port name"));
    }
    static const QRegularExpression socketPattern(
        QStringLiteral("^socket://(\\[[^\\]]+\\]|[^:/]+)(?::([0-9]{1,5}))?/?$"),
        QRegularExpression::CaseInsensitiveOption);
    if (trimmed.startsWith(QStringLiteral("socket:"), Qt::CaseInsensitive)) {
        const auto m = socketPattern.match(trimmed);
        const int port = m.hasMatch() && m.hasCaptured(2) ? m.captured(2).toInt() : 9100;
        // The range check rejects five-digit values such as 70000, and also port 0.
        if (!m.hasMatch() || port < 1 || port > 65535) {
            return Result<PortTarget>::failure(trimmed +
                                               QStringLiteral(": not socket://host:port"));
        }
        PortTarget t;
        t.kind = PortTarget::Kind::Socket;
        t.host = m.captured(1);
        if (t.host.startsWith(u'[')) {
            // The brackets are dropped so that getaddrinfo receives the bare address, for example
            // "::1".
            t.host = t.host.mid(1, t.host.size() - 2);
        }
        t.port = static_cast<quint16>(port);
        return t;
    }
    PortTarget t;
    int number = 0;
    static const QRegularExpression lptPattern(QStringLiteral("^LPT([1-9][0-9]{0,3})$"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (serial::comPortNumber(trimmed, &number)) {
        t.path = serial::devicePathForName(trimmed);
    } else if (const auto m = lptPattern.match(trimmed); m.hasMatch()) {
        t.path = lptPath(m.captured(1).toInt());
    } else {
        // A name that is neither a COM nor an LPT name is used as the file path just as given.
        t.path = name;
    }
    return t;
}

PrinterPort::PrinterPort(int fd, bool socket, PortTimeouts timeouts)
    : fd_(fd), socket_(socket), timeouts_(timeouts) {}

PrinterPort::~PrinterPort() {
    // This covers a port that was never closed explicitly; any error from this close is not
    // reported.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

Result<std::unique_ptr<PrinterPort>> PrinterPort::open(const QString& name,
                                                       const PortTimeouts& timeouts) {
    using R = Result<std::unique_ptr<PrinterPort>>;
    auto target = resolvePort(name);
    if (!target) {
        return R::failure(target.error());
    }
    const bool socket = target->kind == PortTarget::Kind::Socket;
    Result<int> fd = socket ? connectSocket(target->host, target->port, timeouts.connectMs)
                            : openFile(target->path);
    if (!fd) {
        return R::failure(fd.error());
    }
    // The PrinterPort takes over the descriptor and closes it when it is closed or destroyed.
    return std::unique_ptr<PrinterPort>(new PrinterPort(fd.value(), socket, timeouts));
}

bool PrinterPort::write(const QByteArray& bytes) {
    if (fd_ < 0) {
        error_ = QStringLiteral("the port is closed");
        return false;
    }
    // The limit applies to the whole buffer, not to each chunk. With writeMs 10000, every byte
    // must be accepted within 10 s of the call.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeouts_.writeMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.constData() + done;
        const size_t count = static_cast<size_t>(bytes.size() - done);
        const ssize_t n =
            socket_ ? ::send(fd_, from, count, MSG_NOSIGNAL) : ::write(fd_, from, count);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable(fd_, deadline)) {
                error_ = QStringLiteral(
                             "the printer took no more data within %1 ms (%2 of %3 "
                             "bytes sent)")
                             .arg(timeouts_.writeMs)
                             .arg(done)
                             .arg(bytes.size());
                return false;
            }
            continue;
        }
        // A zero-byte write is treated as a failure, so the loop cannot spin without making
        // progress.
        error_ = n < 0 ? systemError(errno) : QStringLiteral("nothing written");
        return false;
    }
    return true;
}

bool PrinterPort::close() {
    if (fd_ < 0) {
        return true;
    }
    bool ok = true;
    // SHUT_WR sends the end of the stream so the printer sees the job's end. ENOTCONN, when the
    // peer is already gone, does not count as a failure.
    if (socket_ && ::shutdown(fd_, SHUT_WR) != 0 && errno != ENOTCONN) {
        error_ = systemError(errno);
        ok = false;
    }
    const int fd = fd_;
    // fd_ is cleared before closing, so a second close() or the destructor never closes the same
    // descriptor again, even when this close fails.
    fd_ = -1;
    // An EINTR from close is not treated as a failure, and the close is not retried.
    if (::close(fd) != 0 && errno != EINTR) {
        error_ = systemError(errno);
        ok = false;
    }
    return ok;
}

}  // namespace platform::printing
