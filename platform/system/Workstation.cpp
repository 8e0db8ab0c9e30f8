#include "platform/system/Workstation.h"

#include <QSysInfo>
#include <QtGlobal>

namespace platform::system {

QString environmentVariable(const QString& name) {
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString computerName() {
    // Host names may carry the domain ("press1.plant.local"); a workstation is known on the
    // plant network by its first label only.
    QString name = QSysInfo::machineHostName();
    const qsizetype dot = name.indexOf(u'.');
    if (dot > 0) {
        name.truncate(dot);
    }
    return name.left(15);
}

QString workstationNameFrom(const QString& clientName, const QString& computer) {
    const QString trimmed = clientName.trimmed();
    const bool unusable = trimmed.isEmpty() || trimmed == QStringLiteral("Console") ||
                          trimmed == QStringLiteral("MS Sans Serif") || trimmed.size() < 4 ||
                          clientName.contains(u'?') || clientName.contains(QChar(0x00FF));
    return (unusable ? computer : clientName).toUpper();
}

QString workstationName() {
    return workstationNameFrom(environmentVariable(QStringLiteral("ClientName")), computerName());
}

}  // namespace platform::system
