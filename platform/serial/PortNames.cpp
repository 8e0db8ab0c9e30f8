#include "platform/serial/PortNames.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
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

namespace {

// The existing path that matches `path` without regard to case, component by component; the
// path itself when it exists or when no match is found.
QString resolveCase(const QString& path) {
    if (QFileInfo::exists(path) || !path.startsWith(u'/')) {
        return path;
    }
    QString resolved;
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString exact = resolved + u'/' + part;
        if (QFileInfo::exists(exact)) {
            resolved = exact;
            continue;
        }
        const QStringList entries =
            QDir(resolved.isEmpty() ? QStringLiteral("/") : resolved)
                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        const auto match = std::find_if(entries.begin(), entries.end(), [&part](const QString& e) {
            return e.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (match == entries.end()) {
            return path;
        }
        resolved += u'/' + *match;
    }
    return resolved.isEmpty() ? path : resolved;
}

QString mappedPath(const QString& trimmed) {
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

}  // namespace

QString devicePathForName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    return resolveCase(mappedPath(trimmed));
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
