#pragma once

#include <QString>

namespace platform::system {

// The host's settings file: the path in the environment variable KORVA_SETTINGS, else
// "korva/korva.ini" under the user's configuration folder (~/.config on Linux).
QString settingsFilePath();

// The value stored under `key` (QSettings INI syntax, e.g. "database/role_password") in the
// host's settings file, or `defaultValue` when the file or the key is missing. The file is only
// read, never created; values are returned as stored and never logged.
QString settingValue(const QString& key, const QString& defaultValue);

}  // namespace platform::system
