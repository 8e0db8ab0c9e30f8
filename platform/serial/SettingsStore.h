#pragma once

#include <QSerialPort>
#include <QString>

namespace platform::serial {

// The settings of a serial port as they are kept between runs in an INI file (section
// "ComPort": Port, BaudRate, DataBits, StopBits, Parity, FlowControl, in readable words).
struct PortSettings {
    QString name;
    qint32 baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::FlowControl flowControl = QSerialPort::NoFlowControl;

    bool operator==(const PortSettings&) const = default;
};

PortSettings settingsOf(const QSerialPort& port);
// Applies every setting, the name included (mapped to its device path).
void applySettings(QSerialPort& port, const PortSettings& settings);

// Writes the settings to the INI file at `path`, creating its folder; false when the file
// could not be written.
bool storeSettings(const PortSettings& settings, const QString& path);
// Reads settings from the INI file at `path`; a missing file or key keeps the value of
// `fallback`, and a value that is not understood keeps it too.
PortSettings loadSettings(const QString& path, const PortSettings& fallback = {});

}  // namespace platform::serial
