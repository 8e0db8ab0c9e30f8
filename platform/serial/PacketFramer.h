#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform::serial {

// Cuts the byte stream of a device into packets between a start text and a stop text and
// delivers each packet without them, as 8-bit text (one character per byte).
//
// - Start and stop set: bytes before a start text are dropped; a packet is what lies between
//   the start text and the first stop text after it.
// - Only a stop text: a packet is what lies before each stop text.
// - Only a start text: a packet is what lies between one start text and the next.
// - Neither: every chunk read from the device is one packet.
//
// A partial packet waits for the rest. When more than maximumPending() bytes wait without
// completing a packet, the oldest bytes are dropped, so a noisy line cannot grow the buffer
// without bound.
class PacketFramer : public QObject {
    Q_OBJECT

public:
    explicit PacketFramer(QObject* parent = nullptr);

    void setStartText(const QString& text);
    void setStopText(const QString& text);
    QString startText() const { return QString::fromLatin1(start_); }
    QString stopText() const { return QString::fromLatin1(stop_); }

    // Reads from `device` whenever it has data; null detaches. Pending bytes are dropped.
    void setDevice(QIODevice* device);
    QIODevice* device() const { return device_; }

    // Feeds received bytes as if the device had delivered them.
    void feed(const QByteArray& bytes);
    // Drops bytes of a packet not yet complete.
    void clear() { pending_.clear(); }

    qsizetype maximumPending() const { return maximumPending_; }
    void setMaximumPending(qsizetype bytes) { maximumPending_ = bytes > 0 ? bytes : 1; }

signals:
    void packet(const QString& text);

private:
    void readDevice();
    void cutPackets();

    QByteArray start_;
    QByteArray stop_;
    QByteArray pending_;
    QPointer<QIODevice> device_;
    QMetaObject::Connection readConnection_;
    qsizetype maximumPending_ = 64 * 1024;
};

}  // namespace platform::serial
