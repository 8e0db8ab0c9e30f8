#include "platform/serial/PacketFramer.h"

#include "platform/system/Boundary.h"

namespace platform::serial {

PacketFramer::PacketFramer(QObject* parent) : QObject(parent) {}

void PacketFramer::setStartText(const QString& text) {
    start_ = text.toLatin1();
    pending_.clear();
}

void PacketFramer::setStopText(const QString& text) {
    stop_ = text.toLatin1();
    pending_.clear();
}

void PacketFramer::setDevice(QIODevice* device) {
    if (readConnection_) {
        disconnect(readConnection_);
    }
    pending_.clear();
    device_ = device;
    if (device != nullptr) {
        readConnection_ = connect(device, &QIODevice::readyRead, this, &PacketFramer::readDevice);
    }
}

void PacketFramer::readDevice() {
    // Entered from the event loop: a failure in a receiver of the packets must not cross it.
    platform::system::atBoundary([this] {
        if (device_ == nullptr) {
            return;
        }
        const QByteArray bytes = device_->readAll();
        if (!bytes.isEmpty()) {
            feed(bytes);
        }
    });
}

void PacketFramer::feed(const QByteArray& bytes) {
    if (start_.isEmpty() && stop_.isEmpty()) {
        emit packet(QString::fromLatin1(bytes));
        return;
    }
    pending_.append(bytes);
    cutPackets();
    if (pending_.size() > maximumPending_) {
        pending_ = pending_.right(maximumPending_);
    }
}

void PacketFramer::cutPackets() {
    // Packets are collected first and emitted afterwards, so that a receiver that changes the
    // framer (or deletes it) cannot disturb the walk over the buffer.
    QList<QByteArray> ready;
    for (;;) {
        qsizetype bodyBegin = 0;
        if (!start_.isEmpty()) {
            const qsizetype s = pending_.indexOf(start_);
            if (s < 0) {
                // Keep only what may be the beginning of a start text split across reads.
                pending_ = pending_.right(start_.size() - 1);
                break;
            }
            pending_.remove(0, s);
            bodyBegin = start_.size();
        }
        qsizetype bodyEnd = -1;
        qsizetype consumed = 0;
        if (!stop_.isEmpty()) {
            bodyEnd = pending_.indexOf(stop_, bodyBegin);
            consumed = bodyEnd + stop_.size();
        } else {
            bodyEnd = pending_.indexOf(start_, bodyBegin);
            consumed = bodyEnd;
        }
        if (bodyEnd < 0) {
            break;
        }
        ready.append(pending_.mid(bodyBegin, bodyEnd - bodyBegin));
        pending_.remove(0, consumed);
    }
    QPointer<PacketFramer> self(this);
    for (const QByteArray& p : ready) {
        if (self == nullptr) {
            return;
        }
        emit packet(QString::fromLatin1(p));
    }
}

}  // namespace platform::serial
