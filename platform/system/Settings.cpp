#include "platform/system/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "platform/system/Workstation.h"

namespace platform::system {

QString settingsFilePath() {
    const QString fromEnvironment = environmentVariable(QStringLiteral("KORVA_SETTINGS"));
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/korva/korva.ini");
}

QString settingValue(const QString& key, const QString& defaultValue) {
    const QString path = settingsFilePath();
    // QSettings would create nothing on read, but checking first keeps a missing file from
    // being treated as an empty one with a format guess.
    if (!QFileInfo(path).isFile()) {
        return defaultValue;
    }
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(key);
    if (!value.isValid()) {
        return defaultValue;
    }
    // An unquoted value with commas comes back from the INI syntax as a list; the setting is
    // its whole text, so the parts are joined again (quote a value to keep blanks around commas).
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(u',');
    }
    return value.toString();
}

}  // namespace platform::system
