/*
 * Reads the two database passwords from the host's settings file, falling back to the delivered
 * constants when the file or key is missing.
 */
#include "platform/system/Secrets.h"

#include "platform/system/Settings.h"

namespace platform::system {

QString rolePassword() {
    return settingValue(QStringLiteral("database/role_password"),
                        QString::fromLatin1(kDeliveredRolePassword));
}

QString connectionPassword() {
    return settingValue(QStringLiteral("database/password"),
                        QString::fromLatin1(kDeliveredConnectionPassword));
}

}  // namespace platform::system
