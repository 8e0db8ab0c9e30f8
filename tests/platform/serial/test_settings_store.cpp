/*
 * Checks that port settings round-trip through an INI file and that loading falls back on missing
 * or unreadable values. storeSettings writes the file, loadSettings reads it back with an optional
 * fallback, and applySettings copies the result onto a QSerialPort.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>

#include "platform/serial/SettingsStore.h"

namespace {

using namespace platform::serial;

TEST(SettingsStore, RoundTripsEverySetting) {
    QTemporaryDir dir;
    // The sub directory does not exist yet, so storeSettings has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/PORT.INI"));
    PortSettings s;
    s.name = QStringLiteral("COM4");
    s.baudRate = 4800;
    s.dataBits = QSerialPort::Data7;
    s.stopBits = QSerialPort::OneAndHalfStop;
    s.parity = QSerialPort::SpaceParity;
    s.flowControl = QSerialPort::SoftwareControl;
    ASSERT_TRUE(storeSettings(s, path));
    EXPECT_EQ(loadSettings(path), s);

    QSerialPort port;
    applySettings(port, loadSettings(path));
    // COM4 resolves to ttyS3; portName() shows the device without /dev/.
    EXPECT_EQ(port.portName(), QStringLiteral("ttyS3"));
    EXPECT_EQ(port.baudRate(), 4800);
    EXPECT_EQ(port.dataBits(), QSerialPort::Data7);
    EXPECT_EQ(port.stopBits(), QSerialPort::OneAndHalfStop);
    EXPECT_EQ(port.parity(), QSerialPort::SpaceParity);
    EXPECT_EQ(port.flowControl(), QSerialPort::SoftwareControl);
}

TEST(SettingsStore, MissingOrGarbledValuesKeepFallback) {
    QTemporaryDir dir;
    PortSettings fallback;
    fallback.name = QStringLiteral("/dev/ttyUSB0");
    fallback.baudRate = 19200;
    EXPECT_EQ(loadSettings(dir.filePath(QStringLiteral("none.ini")), fallback), fallback);

    const QString path = dir.filePath(QStringLiteral("PORT.INI"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Every value here is unusable: a non-numeric baud rate, 9 data bits, 3 stop bits and an
    // unknown parity. Each one must keep its fallback value.
    f.write("[ComPort]\nBaudRate=fast\nDataBits=9\nStopBits=3\nParity=Weird\n");
    f.close();
    EXPECT_EQ(loadSettings(path, fallback), fallback);
}

}  // namespace
