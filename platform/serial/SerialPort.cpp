/*
 * Keeps a port's ERP name beside its device path, and lets code holding a plain QSerialPort read
 * or set that name without knowing which kind of port it has.
 */
#include "platform/serial/SerialPort.h"

#include "platform/serial/PortNames.h"

namespace platform::serial {

void SerialPort::setName(const QString& name) {
    name_ = name;
    setPortName(devicePathForName(name));
}

QString portNameOf(const QSerialPort& port) {
    // qobject_cast picks out a SerialPort, whose portName() holds the mapped device path rather
    // than the ERP name.
    if (const auto* own = qobject_cast<const SerialPort*>(&port)) {
        return own->name();
    }
    return port.portName();
}

void setPortNameOf(QSerialPort& port, const QString& name) {
    if (auto* own = qobject_cast<SerialPort*>(&port)) {
        own->setName(name);
    } else {
        port.setPortName(devicePathForName(name));
    }
}

void discardPending(QSerialPort& port) {
    if (!port.isOpen()) {
        return;
    }
    // Only the output side is cleared; readAll() empties what the port has buffered for reading.
    port.clear(QSerialPort::Output);
    port.readAll();
}

}  // namespace platform::serial
