#include "host/ServerSession.h"

#include "platform/system/Secrets.h"
#include "platform/system/Settings.h"
#include "server/DemoPlant.h"

namespace host {

server::ErpServerOptions serverOptions(const QString& folder, const QString& user) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = user.trimmed().toUpper();
    options.rolePassword = platform::system::rolePassword();
    // A folder the user named is created only when the command asks for it, so a mistyped
    // path is reported instead of becoming a new, empty data folder.
    options.create = false;
    return options;
}

QString defaultUser() {
    return platform::system::settingValue(QStringLiteral("host/user"),
                                          QString::fromLatin1(server::kDemoOperator));
}

}  // namespace host
