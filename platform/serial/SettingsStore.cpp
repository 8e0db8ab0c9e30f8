/*
 * Copies serial settings between a QSerialPort and PortSettings, and writes or reads them in the
 * "ComPort" group of an INI file. The names pass through portNameOf and setPortNameOf, so the file
 * keeps the ERP name ("COM7") rather than the device path. Stop bits, parity and flow control are
 * stored as words, looked up in both directions through the small tables below.
 */
#include "platform/serial/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <utility>

#include "platform/serial/SerialPort.h"

namespace platform::serial {

namespace {

// One enum value and the INI word that stands for it.
template <typename E>
struct Word {
    E value;
    const char* text;
};

// The first entry of each table is the word written for a value the table lacks.
constexpr Word<QSerialPort::StopBits> stopWords[] = {
    {QSerialPort::OneStop, "1"}, {QSerialPort::OneAndHalfStop, "1.5"}, {QSerialPort::TwoStop, "2"}};
constexpr Word<QSerialPort::Parity> parityWords[] = {{QSerialPort::NoParity, "None"},
                                                     {QSerialPort::EvenParity, "Even"},
                                                     {QSerialPort::OddParity, "Odd"},
                                                     {QSerialPort::MarkParity, "Mark"},
                                                     {QSerialPort::SpaceParity, "Space"}};
constexpr Word<QSerialPort::FlowControl> flowWords[] = {{QSerialPort::NoFlowControl, "None"},
                                                        {QSerialPort::HardwareControl, "Hardware"},
                                                        {QSerialPort::SoftwareControl, "Software"}};

// Linear search; a value not listed is written as the first entry's word, so an unlisted parity is
// stored as "None".
template <typename E, std::size_t N>
QString wordOf(const Word<E> (&words)[N], E value) {
    for (const auto& w : words) {
        if (w.value == value) {
            return QString::fromLatin1(w.text);
        }
    }
    return QString::fromLatin1(words[0].text);
}

// Case-insensitive, so "even" reads as EvenParity; empty or unknown text, as from a missing key,
// gives `fallback`.
template <typename E, std::size_t N>
E valueOf(const Word<E> (&words)[N], const QString& text, E fallback) {
    for (const auto& w : words) {
        if (text.compare(QLatin1StringView(w.text), Qt::CaseInsensitive) == 0) {
            return w.value;
        }
    }
    return fallback;
}

}  // namespace

PortSettings settingsOf(const QSerialPort& port) {
    PortSettings s;
    s.name = portNameOf(port);
    s.baudRate = port.baudRate();
    s.dataBits = port.dataBits();
    s.stopBits = port.stopBits();
    s.parity = port.parity();
    s.flowControl = port.flowControl();
    return s;
}

void applySettings(QSerialPort& port, const PortSettings& settings) {
    setPortNameOf(port, settings.name);
    port.setBaudRate(settings.baudRate);
    port.setDataBits(settings.dataBits);
    port.setStopBits(settings.stopBits);
    port.setParity(settings.parity);
    port.setFlowControl(settings.flowControl);
}

bool storeSettings(const PortSettings& settings, const QString& path) {
    // Without the folder QSettings could not write the file; failing here reports it at once.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("ComPort"));
    ini.setValue(QStringLiteral("Port"), settings.name);
    ini.setValue(QStringLiteral("BaudRate"), settings.baudRate);
    // Stored as a plain number; Qt's Data5 to Data8 are the values 5 to 8.
    ini.setValue(QStringLiteral("DataBits"), static_cast<int>(settings.dataBits));
    ini.setValue(QStringLiteral("StopBits"), wordOf(stopWords, settings.stopBits));
    ini.setValue(QStringLiteral("Parity"), wordOf(parityWords, settings.parity));
    ini.setValue(QStringLiteral("FlowControl"), wordOf(flowWords, settings.flowControl));
    ini.endGroup();
    // sync() writes now, so status() reflects this write and not a later one.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

PortSettings loadSettings(const QString& path, const PortSettings& fallback) {
    PortSettings s = fallback;
    // No file means every field keeps its fallback, and QSettings is never opened on a guessed
    // format.
    if (!QFileInfo(path).isFile()) {
        return s;
    }
    const QSettings ini(path, QSettings::IniFormat);
    // A missing key reads as an empty string, which fails toInt and every word lookup, keeping the
    // fallback.
    const auto text = [&ini](const char* key) {
        return ini.value(QStringLiteral("ComPort/") + QLatin1StringView(key)).toString();
    };
    s.name = ini.value(QStringLiteral("ComPort/Port"), fallback.name).toString();
    bool ok = false;
    const int baud = text("BaudRate").toInt(&ok);
    // "0", "-5" or "fast" all keep the fallback rate.
    if (ok && baud > 0) {
        s.baudRate = baud;
    }
    const int bits = text("DataBits").toInt(&ok);
    // Only 5 to 8 map to a DataBits value; "9" keeps the fallback.
    if (ok && bits >= 5 && bits <= 8) {
        s.dataBits = static_cast<QSerialPort::DataBits>(bits);
    }
    s.stopBits = valueOf(stopWords, text("StopBits"), fallback.stopBits);
    s.parity = valueOf(parityWords, text("Parity"), fallback.parity);
    s.flowControl = valueOf(flowWords, text("FlowControl"), fallback.flowControl);
    return s;
}

}  // namespace platform::serial
