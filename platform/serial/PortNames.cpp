#include "platform/serial/PortNames.h"

#include <QRegularExpression>
#include <QSerialPort>

#include "platform/system/Settings.h"
#include "platform/system/Workstation.h"

namespace platform::serial {

bool comPortNumber(const QString& name, int* number) {
    static const QRegularExpression pattern(QStringLiteral("^COM([1-9][0-9]{0,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(name.trimmed());
    if (!match.hasMatch()) {
        return false;
    }
    if (number != nullptr) {
        *number = match.captured(1).toInt();
    }
    return true;
}

QString devicePathForName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    if (trimmed.contains(u'/')) {
        return trimmed;
    }
    int number = 0;
    if (comPortNumber(trimmed, &number)) {
        const QString key = QStringLiteral("COM%1").arg(number);
        const QString fromEnvironment =
            system::environmentVariable(QStringLiteral("KORVA_SERIAL_") + key);
        if (!fromEnvironment.isEmpty()) {
            return fromEnvironment;
        }
        const QString fromSettings = system::settingValue(QStringLiteral("serial/") + key, {});
        if (!fromSettings.isEmpty()) {
            return fromSettings;
        }
        return QStringLiteral("/dev/ttyS%1").arg(number - 1);
    }
    return QStringLiteral("/dev/") + trimmed;
}

bool portExists(const QString& name) {
    const QString path = devicePathForName(name);
    if (path.isEmpty()) {
        return false;
    }
    // Opening through QSerialPort takes the same device lock and exclusive mode that the
    // station's own ports take, so a device that is busy elsewhere counts as unavailable, and
    // a file that is not a terminal device fails to open as one.
    QSerialPort probe;
    probe.setPortName(path);
    if (!probe.open(QIODevice::ReadWrite)) {
        return false;
    }
    probe.close();
    return true;
}

}  // namespace platform::serial
