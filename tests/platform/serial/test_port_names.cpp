/*
 * Checks how serial port names become device paths. COM names are trimmed and case-insensitive,
 * and map through an environment variable, then the [serial] section of the settings file, then a
 * ttyS default; other names pass through. Each test points KORVA_SETTINGS at its own temporary
 * file and clears KORVA_SERIAL_COM1 to COM20, so mappings left by the shell or other tests cannot
 * change results. The tests also check that SerialPort keeps the name it was given, and that
 * portExists accepts only a tty that can be opened now.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

#include "platform/serial/PortNames.h"
#include "platform/serial/SerialPort.h"
#include "sim/PseudoTerminal.h"

namespace {

using platform::serial::devicePathForName;
using platform::serial::portExists;

// Every test starts without COM mappings and with a settings file of its own.
class PortNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("korva.ini"));
        qputenv("KORVA_SETTINGS", settings_.toLocal8Bit());
        // Only COM1 through COM20 are cleared; a mapping for a higher number set elsewhere would
        // still apply.
        for (int n = 1; n <= 20; ++n) {
            qunsetenv(QStringLiteral("KORVA_SERIAL_COM%1").arg(n).toLatin1().constData());
        }
    }
    void TearDown() override { qunsetenv("KORVA_SETTINGS"); }

    // Writes this test's own settings file, the one KORVA_SETTINGS points at.
    void writeSettings(const QByteArray& text) {
        QFile f(settings_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir_;
    QString settings_;
};

TEST_F(PortNamesTest, MapsNamesToDevices) {
    struct Case {
        const char* name;
        const char* device;
    };
    // COMn maps to /dev/ttyS(n-1), so COM12 gives ttyS11. Blank names give an empty path. COM0 and
    // COMX are not COM numbers and get /dev/ prefixed like any bare name. Absolute paths stay as
    // given.
    const Case cases[] = {{"", ""},
                          {"  ", ""},
                          {"/dev/pts/3", "/dev/pts/3"},
                          {"COM1", "/dev/ttyS0"},
                          {"com12", "/dev/ttyS11"},
                          {" COM20 ", "/dev/ttyS19"},
                          {"ttyUSB0", "/dev/ttyUSB0"},
                          {"COM0", "/dev/COM0"},
                          {"COMX", "/dev/COMX"}};
    for (const Case& c : cases) {
        EXPECT_EQ(devicePathForName(QString::fromLatin1(c.name)), QString::fromLatin1(c.device))
            << c.name;
    }
}

TEST_F(PortNamesTest, EnvironmentThenSettingsThenDefault) {
    // COM3 is set in both places and the environment wins. COM4 is only in the file. COM5 is in
    // neither and falls back to ttyS4.
    writeSettings("[serial]\nCOM3=/dev/ttyUSB7\nCOM4=/dev/ttyACM0\n");
    qputenv("KORVA_SERIAL_COM3", "/dev/pts/99");
    EXPECT_EQ(devicePathForName(QStringLiteral("COM3")), QStringLiteral("/dev/pts/99"));
    EXPECT_EQ(devicePathForName(QStringLiteral("com4")), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(devicePathForName(QStringLiteral("COM5")), QStringLiteral("/dev/ttyS4"));
}

TEST_F(PortNamesTest, SerialPortKeepsErpName) {
    qputenv("KORVA_SERIAL_COM7", "/dev/pts/42");
    platform::serial::SerialPort port;
    port.setName(QStringLiteral("COM7"));
    EXPECT_EQ(port.name(), QStringLiteral("COM7"));
    // name() keeps the name as given, while portName() holds the resolved device without its /dev/
    // prefix.
    EXPECT_EQ(port.portName(), QStringLiteral("pts/42"));
    EXPECT_EQ(platform::serial::portNameOf(port), QStringLiteral("COM7"));

    QSerialPort plain;
    // setPortNameOf resolves the name the same way for a plain QSerialPort.
    platform::serial::setPortNameOf(plain, QStringLiteral("COM7"));
    EXPECT_EQ(plain.portName(), QStringLiteral("pts/42"));
}

TEST_F(PortNamesTest, ExistsOnlyWhenItCanBeOpenedNow) {
    auto terminal = sim::PseudoTerminal::open();
    ASSERT_TRUE(terminal.ok()) << terminal.error().toStdString();
    const QString path = terminal.value()->slavePath();
    EXPECT_TRUE(portExists(path));

    qputenv("KORVA_SERIAL_COM9", path.toLocal8Bit());
    EXPECT_TRUE(portExists(QStringLiteral("COM9")));
    // Port names come from the database in upper case; the device is found all the same.
    EXPECT_EQ(devicePathForName(path.toUpper()), path);
    EXPECT_TRUE(portExists(path.toUpper()));

    // A port that the station (or anyone) holds open is not available.
    QSerialPort holder;
    holder.setPortName(path);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    EXPECT_FALSE(portExists(path));
    holder.close();
    EXPECT_TRUE(portExists(path));

    const QString regular = dir_.filePath(QStringLiteral("not-a-tty"));
    QFile file(regular);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file is not a tty, so it does not count. Neither do a missing path, an empty name,
    // or a COM name mapped to a missing path.
    EXPECT_FALSE(portExists(regular));
    EXPECT_FALSE(portExists(dir_.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(portExists(QString()));
    qputenv("KORVA_SERIAL_COM9", dir_.filePath(QStringLiteral("missing")).toLocal8Bit());
    EXPECT_FALSE(portExists(QStringLiteral("COM9")));
}

}  // namespace
