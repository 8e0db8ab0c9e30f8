#pragma once

#include <QString>

namespace platform::system {

// The passwords the ERP delivers; an installation replaces them in the host's settings file.
inline constexpr char kDeliveredRolePassword[] = "QRZ740263957W3MNP8805KB097654";
inline constexpr char kDeliveredConnectionPassword[] = "tuxa845";

// The password of the database role KORVA_USER (setting "database/role_password"), which the
// module presents and the embedded server checks. Never logged or shown.
QString rolePassword();
// The password of the module's own connection (setting "database/password"). Never logged or
// shown.
QString connectionPassword();

}  // namespace platform::system
