#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform::printing {

// Time limits of a port. A network printer that refuses, never answers or stops reading is a
// failure within these limits, never a hang; a device that stops taking bytes likewise.
struct PortTimeouts {
    int connectMs = 5000;
    int writeMs = 10000;
};

// Where a port name leads.
//
// - "socket://host:port" (any case; port 9100 when omitted): a network printer's raw TCP port.
// - "COM1", "COM2", ...: the serial device of the existing COMn mapping
//   (platform/serial/PortNames.h).
// - "LPT1", "LPT2", ...: the environment variable KORVA_PRINTER_LPTn when set, else the key
//   "printer/LPTn" of the host's settings file, else the parallel port /dev/lp<n-1>.
// - Any other name is a file name of the system: a device ("/dev/usb/lp0"), a shared printer
//   mounted as a file, or a plain file (created when missing, emptied when it exists).
struct PortTarget {
    enum class Kind { File, Socket };
    Kind kind = Kind::File;
    QString path;  // File
    QString host;  // Socket
    quint16 port = 0;
};
Result<PortTarget> resolvePort(const QString& name);

// A port opened by name for one print: write the bytes, then close. Each stage reports its own
// failure with the system's reason in errorString().
class PrinterPort {
public:
    // Opens the port; an error text when it cannot be opened (a missing device, a refused or
    // silent network printer, a bad name).
    static Result<std::unique_ptr<PrinterPort>> open(const QString& name,
                                                     const PortTimeouts& timeouts = {});
    ~PrinterPort();
    PrinterPort(const PrinterPort&) = delete;
    PrinterPort& operator=(const PrinterPort&) = delete;

    // Writes all the bytes within the write time limit.
    bool write(const QByteArray& bytes);
    // Closes the port; for a network printer, hands over the end of the data first.
    bool close();
    QString errorString() const { return error_; }

private:
    PrinterPort(int fd, bool socket, PortTimeouts timeouts);
    int fd_ = -1;
    bool socket_ = false;
    PortTimeouts timeouts_;
    QString error_;
};

}  // namespace platform::printing
