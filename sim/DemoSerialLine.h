#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "platform/Result.h"
#include "sim/PseudoTerminal.h"

namespace sim {

// The barcode reader and the scale of a serial line, for the live demo, on two
// pseudo-terminals. The scale writes a frame of its current weight at every tick() in the
// layout of the demo plant's scale parameters (weight field of six digits with three implied
// decimals at position 1, stability character "E" at position 8, between STX and CR); the
// reader writes a packet followed by CR.
//
// Nothing piles up for a station that does not read: a frame still unread when the next one is
// due is withdrawn from the port, and so is a packet found unread (see packetRead()), so a
// station that opens its ports later starts with the box of the moment and not with a backlog
// of stale boxes and weights.
// Not thread-safe: one thread drives it.
class DemoSerialLine {
public:
    static platform::Result<std::unique_ptr<DemoSerialLine>> open();
    ~DemoSerialLine();
    DemoSerialLine(const DemoSerialLine&) = delete;
    DemoSerialLine& operator=(const DemoSerialLine&) = delete;

    const QString& readerPath() const { return reader_->slavePath(); }
    const QString& scalePath() const { return scale_->slavePath(); }

    // The weight the scale shows from now on; 0 for an empty scale.
    void setWeight(double kilograms) { kilograms_ = kilograms; }
    // Writes the scale's next frame.
    void tick();
    // Writes a reader packet; false when the terminal took nothing.
    bool sendPacket(const QString& packet);
    // Whether the packet written last was read. When it was not, no station reads the port:
    // the packet is withdrawn, to be written again later.
    bool packetRead();
    // Whether the packet written last still waits to be read; withdraws nothing.
    bool packetUnread() const;
    // The scale frame of a weight, start and end characters included.
    static QByteArray scaleFrame(double kilograms);

private:
    DemoSerialLine(std::unique_ptr<PseudoTerminal> reader, std::unique_ptr<PseudoTerminal> scale,
                   int readerWatch, int scaleWatch);

    std::unique_ptr<PseudoTerminal> reader_;
    std::unique_ptr<PseudoTerminal> scale_;
    // Descriptors of the device sides, kept to see what the station has not read yet.
    int readerWatch_ = -1;
    int scaleWatch_ = -1;
    double kilograms_ = 0;
};

}  // namespace sim
