#pragma once

#include <QSerialPort>
#include <QString>

namespace platform::serial {

// A serial port that keeps the name the ERP knows it by ("COM7", "/dev/ttyUSB0") next to the
// device it opens. setName() maps the name to its device path (see devicePathForName).
class SerialPort : public QSerialPort {
    Q_OBJECT

public:
    explicit SerialPort(QObject* parent = nullptr) : QSerialPort(parent) {}

    void setName(const QString& name);
    const QString& name() const { return name_; }

private:
    QString name_;
};

// The ERP name of a serial port: the kept name of a SerialPort, else the port's own name.
QString portNameOf(const QSerialPort& port);
// Gives a port an ERP name, mapped to its device path.
void setPortNameOf(QSerialPort& port, const QString& name);

// Drops what an open port has received and not yet handed out, and what still waits to be
// sent, while the port goes on reading. The device's input queue is not flushed: a flush that
// lands between the event loop seeing the port readable and the port reading makes that read
// find nothing, which the port takes for a lost device, and it never reads again.
void discardPending(QSerialPort& port);

}  // namespace platform::serial
