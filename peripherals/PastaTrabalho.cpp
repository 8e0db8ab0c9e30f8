#include "peripherals/PastaTrabalho.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#include "platform/system/TempFolder.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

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

bool prepararPastaPrivada(const QString& pasta) {
    QString caminho = QDir::cleanPath(QDir::fromNativeSeparators(pasta));
#ifdef Q_OS_UNIX
    // The temporary folder is shared by every user of the machine: the work folder is created
    // for its user alone, and one that someone else made (or a link planted in its place) is
    // never used, so nobody else can hand the station a "PORT.INI".
    QDir().mkpath(QDir(caminho).absolutePath().section(u'/', 0, -2));
    const QByteArray nome = QFile::encodeName(caminho);
    if (mkdir(nome.constData(), S_IRWXU) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat estado {};
    if (lstat(nome.constData(), &estado) != 0 || !S_ISDIR(estado.st_mode) ||
        estado.st_uid != geteuid()) {
        return false;
    }
    if ((estado.st_mode & (S_IRWXG | S_IRWXO)) != 0 && chmod(nome.constData(), S_IRWXU) != 0) {
        return false;
    }
    return true;
#else
    return QDir().mkpath(caminho);
#endif
}

QString PastaTrabalho() {
    const QString pasta = caminhoPastaTrabalho(platform::system::temporaryFolder());
    if (!prepararPastaPrivada(pasta)) {
        qWarning(
            "The work folder %s is refused: it is not a folder of this user alone; the "
            "serial settings file is neither read nor written",
            qUtf8Printable(pasta));
        return {};
    }
    return pasta;
}

}  // namespace peripherals
