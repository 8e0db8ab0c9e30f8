/*
 * Runs the socket thread behind the simulators. The constructor makes a wake-up pipe,
 * listenLoopback() and connectTcp() open descriptors, and run() loops on poll() over the pipe, the
 * listener and every connection, handing events to the derived hooks. Descriptors passed to
 * adopt() from other threads wait in adopted_ under adoptLock_ and join connections_ at the top of
 * each loop turn. stopThread() sets stopping_, wakes the loop, joins it and then closes every
 * descriptor the service holds. Accepted and connected sockets are put back in blocking mode with
 * a five-second send limit, so sendAll() blocks for at most that long.
 */
#include "sim/SocketService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace sim {

namespace {

// Builds "what: reason" from errno, so it must be called straight after the failing call, before
// anything else can change errno.
QString systemError(const char* what) {
    return QString::fromLatin1(what) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// With the send limit, a blocking send to a peer that stopped reading fails after five seconds
// instead of stalling the service thread; TCP_NODELAY sends each short frame at once instead of
// holding it back to batch it. Both results are ignored.
void setSendTimeout(int fd) {
    timeval limit{};
    limit.tv_sec = 5;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// Both ends are non-blocking, so wake() never blocks on a full pipe and run() can drain the pipe
// until read() fails.
SocketService::SocketService() {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = pipeEnds[0];
        wakeWrite_ = pipeEnds[1];
    }
}

// The thread is stopped before the pipe is closed because run() polls wakeRead_ until it returns;
// after a derived destructor's own stopThread() call, this second call finds the thread joined and
// the lists empty.
SocketService::~SocketService() {
    stopThread();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

platform::Result<quint16> SocketService::listenLoopback(quint16 port) {
    using R = platform::Result<quint16>;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return R::failure(systemError("socket"));
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        const QString error = QStringLiteral("listening on 127.0.0.1:%1: %2")
                                  .arg(port)
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return R::failure(error);
    }
    // With port 0 the kernel chooses the port at bind(); getsockname() reads it back so port()
    // reports the real number and not 0.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    listener_ = fd;
    port_ = ntohs(address.sin_port);
    return port_;
}

// Resolves IPv4 only and tries just the first address found; the caller owns the returned
// descriptor and may hand it to adopt().
platform::Result<int> SocketService::connectTcp(const QString& host, quint16 port, int timeoutMs) {
    using R = platform::Result<int>;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host.toLocal8Bit().constData(), service.constData(), &hints, &found) != 0 ||
        found == nullptr) {
        return R::failure(QStringLiteral("unknown host \"%1\"").arg(host));
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        ::freeaddrinfo(found);
        return R::failure(systemError("socket"));
    }
    int result = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    // A non-blocking connect returns EINPROGRESS at once; poll() then waits for writability up to
    // timeoutMs. A timeout or poll failure becomes ETIMEDOUT, otherwise SO_ERROR gives the outcome
    // (for example ECONNREFUSED), and errno is set so the message below names it.
    if (result != 0 && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        result = ::poll(&waiting, 1, timeoutMs) == 1 ? 0 : -1;
        int error = result == 0 ? 0 : ETIMEDOUT;
        socklen_t length = sizeof error;
        if (result == 0) {
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        errno = error;
        result = error == 0 ? 0 : -1;
    }
    if (result != 0) {
        const QString error = QStringLiteral("connecting to %1:%2: %3")
                                  .arg(host)
                                  .arg(port)
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return R::failure(error);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    setSendTimeout(fd);
    return fd;
}

void SocketService::startThread() {
    // The thread calls back into this object, so listenLoopback() must come first and stopThread()
    // must run before any part of the object is destroyed.
    thread_ = std::thread([this] { run(); });
}

void SocketService::stopThread() {
    {
        // Setting stopping_ under the lock makes run() return at its next loop top; wake() makes a
        // waiting poll() return so it gets there.
        std::lock_guard lock(adoptLock_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    // connections_ is touched here only after the join, when no service thread can use it; adopted
    // descriptors never merged by run() are closed too.
    for (const int fd : connections_) {
        ::close(fd);
    }
    connections_.clear();
    std::lock_guard lock(adoptLock_);
    for (const int fd : adopted_) {
        ::close(fd);
    }
    adopted_.clear();
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

void SocketService::wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

void SocketService::adopt(int fd) {
    {
        std::lock_guard lock(adoptLock_);
        adopted_.push_back(fd);
    }
    wake();
}

// Loops over partial sends: a 10-byte frame of which send() takes 6 goes on at offset 6 with the
// last 4. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
bool SocketService::sendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        // An adopted terminal is not a socket, so its bytes go through write() instead.
        if (n < 0 && errno == ENOTSOCK) {
            n = ::write(fd, bytes.data() + done, bytes.size() - done);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero, an error, or EAGAIN when the five-second send limit runs out all end the send with
        // false.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A descriptor not in connections_ is ignored, so closing the same connection twice closes it and
// calls onClosed() once.
void SocketService::closeConnection(int fd) {
    const auto it = std::find(connections_.begin(), connections_.end(), fd);
    if (it == connections_.end()) {
        return;
    }
    connections_.erase(it);
    ::close(fd);
    onClosed(fd);
}

void SocketService::acceptPending() {
    for (;;) {
        // The listener is non-blocking inside run(), so this loop takes every pending connection
        // and stops when accept4() fails with EAGAIN.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        setSendTimeout(fd);
        connections_.push_back(fd);
        onAccepted(fd);
    }
}

void SocketService::run() {
    // Made non-blocking here so acceptPending() ends instead of blocking when no connection is
    // waiting.
    if (listener_ >= 0) {
        ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
    }
    std::vector<pollfd> watched;
    std::string buffer(65536, '\0');
    for (;;) {
        {
            std::lock_guard lock(adoptLock_);
            if (stopping_) {
                return;
            }
            // Adopted descriptors join the poll set from this turn on; a descriptor adopted during
            // poll() is picked up after wake() ends the wait.
            connections_.insert(connections_.end(), adopted_.begin(), adopted_.end());
            adopted_.clear();
        }
        // Runs on every turn, so it follows each batch of events handled in the last turn, each
        // wake() and each passed deadline.
        onWake();
        watched.clear();
        watched.push_back({wakeRead_, POLLIN, 0});
        if (listener_ >= 0) {
            watched.push_back({listener_, POLLIN, 0});
        }
        for (const int fd : connections_) {
            watched.push_back({fd, POLLIN, 0});
        }
        int timeout = -1;
        const auto deadline = nextDeadline();
        if (deadline != std::chrono::steady_clock::time_point::max()) {
            // Rounded up so poll() does not return just before the deadline and spin: 2.3 ms left
            // gives 3 ms. A deadline already past gives 0, and -1 waits with no limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        // Any poll() failure other than an interrupting signal ends the thread.
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            return;
        }
        for (const pollfd& p : watched) {
            if (p.revents == 0) {
                continue;
            }
            if (p.fd == wakeRead_) {
                // Reads until the non-blocking pipe is empty, so many wake() calls cost one turn.
                while (::read(wakeRead_, buffer.data(), buffer.size()) > 0) {
                }
            } else if (p.fd == listener_) {
                acceptPending();
            } else if (std::find(connections_.begin(), connections_.end(), p.fd) !=
                       connections_.end()) {
                const ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
                if (n > 0) {
                    onData(p.fd, buffer.substr(0, static_cast<std::size_t>(n)));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    closeConnection(p.fd);
                }
            }
        }
    }
}

}  // namespace sim
