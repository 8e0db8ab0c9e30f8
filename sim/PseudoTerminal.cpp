/*
 * Opens a pseudo-terminal and does unbuffered, non-blocking input and output on its master side.
 * open builds the pair in order: master, grant and unlock, slave name, non-blocking master, slave
 * open, raw mode. On any failure it closes what was opened and returns the error text.
 */
#include "sim/PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

platform::Result<std::unique_ptr<PseudoTerminal>> PseudoTerminal::open() {
    using R = platform::Result<std::unique_ptr<PseudoTerminal>>;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return R::failure(QStringLiteral("posix_openpt: ") +
                          QString::fromLocal8Bit(std::strerror(errno)));
    }
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        const int error = errno;
        ::close(master);
        return R::failure(QStringLiteral("pseudo-terminal set-up: ") +
                          QString::fromLocal8Bit(std::strerror(error)));
    }
    // Without O_NONBLOCK, a read with nothing waiting or a write into a full buffer would stall
    // the caller.
    const int flags = ::fcntl(master, F_GETFL);
    ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int error = errno;
        ::close(master);
        return R::failure(QStringLiteral("opening ") + QString::fromLocal8Bit(name) +
                          QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    // Raw mode: no echo, no line editing, no character translation, as a serial line.
    termios settings{};
    if (::tcgetattr(slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(slave, TCSANOW, &settings);
    }
    return std::unique_ptr<PseudoTerminal>(
        new PseudoTerminal(master, slave, QString::fromLocal8Bit(name)));
}

PseudoTerminal::PseudoTerminal(int master, int slave, QString path)
    : master_(master), slave_(slave), slavePath_(std::move(path)) {}

PseudoTerminal::~PseudoTerminal() {
    ::close(slave_);
    ::close(master_);
}

bool PseudoTerminal::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // A partial write advances done and the loop carries on; a full buffer fails with EAGAIN and
    // returns false, and any bytes already written stay written.
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done,
                                  static_cast<std::size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray PseudoTerminal::readAvailable() {
    QByteArray all;
    char buffer[4096];
    // The loop drains everything waiting and stops when read returns 0 or fails, which on the
    // non-blocking master includes EAGAIN once it is empty; only EINTR retries.
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n > 0) {
            all.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    return all;
}

}  // namespace sim
