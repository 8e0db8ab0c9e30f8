#pragma once

#include <QString>

namespace platform::system {

// The system's folder for temporary files ($TMPDIR, else /tmp), without a closing separator.
// Empty when the system names no such folder or the folder it names is not an existing,
// writable directory.
QString temporaryFolder();

}  // namespace platform::system
