#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "platform/Result.h"

namespace sim {

// A pseudo-terminal whose slave side plays a device's serial port: programs open the slave
// path as they would open /dev/ttyUSB0, and the simulator writes and reads on the master side.
// The simulator keeps the slave open itself, in raw mode, so the terminal stays usable while
// the program under test closes and reopens its port.
class PseudoTerminal {
public:
    static platform::Result<std::unique_ptr<PseudoTerminal>> open();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device path to open, such as "/dev/pts/5".
    const QString& slavePath() const { return slavePath_; }
    int masterDescriptor() const { return master_; }

    // Writes all bytes without blocking; false when the terminal cannot take them now (its
    // buffer is full because nobody reads the port) or the write failed.
    bool write(const QByteArray& bytes);
    // What the program wrote to its port since the last call; never blocks.
    QByteArray readAvailable();

private:
    PseudoTerminal(int master, int slave, QString path);
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

}  // namespace sim
