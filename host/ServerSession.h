#pragma once

#include "server/ErpServer.h"

#include <QString>

namespace host {

// The options with which every erp-host command opens the embedded server on `folder` for the
// session user `user` (upper case), with the installation's role password.
server::ErpServerOptions serverOptions(const QString& folder, const QString& user);

// The session user when none is given: the setting "host/user", else the demo plant's operator.
QString defaultUser();

}  // namespace host
