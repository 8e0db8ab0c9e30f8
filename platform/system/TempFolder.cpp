/*
 * Returns the system's temporary folder as a cleaned absolute path, or empty when Qt reports none
 * or it is not a writable directory.
 */
#include "platform/system/TempFolder.h"

#include <QDir>
#include <QFileInfo>

namespace platform::system {

QString temporaryFolder() {
    const QString path = QDir::tempPath();
    if (path.isEmpty()) {
        return {};
    }
    const QFileInfo info(path);
    if (!info.isDir() || !info.isWritable()) {
        return {};
    }
    return QDir::cleanPath(info.absoluteFilePath());
}

}  // namespace platform::system
