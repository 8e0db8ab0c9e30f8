#include "sim/DemoSerialLine.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

platform::Result<int> watch(const QString& path) {
    const int fd =
        ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return platform::Result<int>::failure(
            QStringLiteral("opening %1: %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return fd;
}

// Whether bytes written to the device side were not yet read by anyone.
bool unread(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

// Drops what was written to the device side and not yet read by anyone; true when there was
// such a rest.
bool dropUnread(int fd) {
    if (unread(fd)) {
        ::tcflush(fd, TCIFLUSH);
        return true;
    }
    return false;
}

}  // namespace

platform::Result<std::unique_ptr<DemoSerialLine>> DemoSerialLine::open() {
    using R = platform::Result<std::unique_ptr<DemoSerialLine>>;
    auto reader = PseudoTerminal::open();
    if (!reader) {
        return R::failure(reader.error());
    }
    auto scale = PseudoTerminal::open();
    if (!scale) {
        return R::failure(scale.error());
    }
    auto readerWatch = watch(reader.value()->slavePath());
    if (!readerWatch) {
        return R::failure(readerWatch.error());
    }
    auto scaleWatch = watch(scale.value()->slavePath());
    if (!scaleWatch) {
        ::close(readerWatch.value());
        return R::failure(scaleWatch.error());
    }
    return std::unique_ptr<DemoSerialLine>(
        new DemoSerialLine(std::move(reader).value(), std::move(scale).value(), readerWatch.value(),
                           scaleWatch.value()));
}

DemoSerialLine::DemoSerialLine(std::unique_ptr<PseudoTerminal> reader,
                               std::unique_ptr<PseudoTerminal> scale, int readerWatch,
                               int scaleWatch)
    : reader_(std::move(reader)),
      scale_(std::move(scale)),
      readerWatch_(readerWatch),
      scaleWatch_(scaleWatch) {}

DemoSerialLine::~DemoSerialLine() {
    ::close(readerWatch_);
    ::close(scaleWatch_);
}

QByteArray DemoSerialLine::scaleFrame(double kilograms) {
    const auto grams = static_cast<long long>(std::llround(std::max(kilograms, 0.0) * 1000));
    return '\x02' + QByteArray::number(std::min(grams, 999999LL)).rightJustified(6, '0') +
           QByteArrayLiteral(" E\r");
}

void DemoSerialLine::tick() {
    // What a station writes to the scale is read and dropped, so that the terminal never
    // fills toward the simulator.
    scale_->readAvailable();
    dropUnread(scaleWatch_);
    scale_->write(scaleFrame(kilograms_));
}

bool DemoSerialLine::sendPacket(const QString& packet) {
    reader_->readAvailable();
    dropUnread(readerWatch_);
    return reader_->write(packet.toLatin1() + '\r');
}

bool DemoSerialLine::packetUnread() const {
    return unread(readerWatch_);
}

bool DemoSerialLine::packetRead() {
    reader_->readAvailable();
    return !dropUnread(readerWatch_);
}

}  // namespace sim
