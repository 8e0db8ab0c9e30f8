#include "peripherals/PastaTrabalho.h"

#include <QDir>

#include "platform/system/TempFolder.h"

namespace peripherals {

QString PastaTrabalhoReserva() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\TEMP\\KORVA\\");
#else
    return QStringLiteral("/var/tmp/KORVA/");
#endif
}

QString caminhoPastaTrabalho(const QString& pastaTemporaria) {
    if (pastaTemporaria.isEmpty()) {
        return PastaTrabalhoReserva();
    }
    QString pasta = QDir::toNativeSeparators(pastaTemporaria);
    if (!pasta.endsWith(QDir::separator())) {
        pasta += QDir::separator();
    }
    return pasta + QStringLiteral("QUILDARO") + QDir::separator();
}

QString PastaTrabalho() {
    const QString pasta = caminhoPastaTrabalho(platform::system::temporaryFolder());
    // A folder that cannot be created shows up later as a settings file that is not written.
    QDir().mkpath(pasta);
    return pasta;
}

}  // namespace peripherals
