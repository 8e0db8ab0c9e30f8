/*
 * Binds the station library at run time. load opens it with every symbol resolved at once and kept
 * local, then looks up its three exports. open passes the database handle to DBSync and then opens
 * the station. exit calls LibExit at most once, and the destructor calls exit before it closes the
 * library.
 */
#include "host/StationModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

namespace host {

StationModule::~StationModule() {
    exit();
    if (library_ != nullptr) {
        dlclose(library_);
    }
}

platform::Result<bool> StationModule::load(const QString& path) {
    library_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        return platform::Result<bool>::failure(QString::fromLocal8Bit(dlerror()));
    }
    dbSync_ = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(library_, "DBSync"));
    abrir_ = reinterpret_cast<void (*)(void*, bool)>(dlsym(library_, "Ex_F_ProducaoAutomatizada"));
    libExit_ = reinterpret_cast<void (*)()>(dlsym(library_, "LibExit"));
    if (dbSync_ == nullptr || abrir_ == nullptr || libExit_ == nullptr) {
        return platform::Result<bool>::failure(
            QStringLiteral("%1 lacks the station exports").arg(path));
    }
    return true;
}

void StationModule::open(void* databaseHandle, bool modal) {
    // The handle is synced before the station opens; both pointers come from load, so open needs a
    // load that returned true.
    dbSync_(nullptr, databaseHandle, nullptr);
    abrir_(nullptr, modal);
}

void StationModule::exit() {
    // exited_ turns every call after the first, the destructor's included, into a no-op.
    if (libExit_ != nullptr && !exited_) {
        exited_ = true;
        libExit_();
    }
}

QString defaultModulePath() {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("../lib/libproducaoautomatizada.so"));
}

}  // namespace host
