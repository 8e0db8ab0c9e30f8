#pragma once

#include <QString>

namespace platform::system {

// The value of an environment variable of this process, empty when it is not set.
QString environmentVariable(const QString& name);

// This computer's own name: the host name without its domain part, cut to its first 15
// characters, the length a workstation name has on the plant's network.
QString computerName();

// The station rule applied to given inputs: the remote-desktop client's name when it is a
// usable name, else the computer's name; upper case either way. A client name is unusable when,
// trimmed of blanks, it is empty, "Console", "MS Sans Serif" or shorter than four characters,
// or when it holds "?" or "ÿ" (names garbled by the terminal client). A usable client name is
// kept as read, untrimmed.
QString workstationNameFrom(const QString& clientName, const QString& computer);

// The name of this station: the rule above over the environment variable "ClientName" and
// computerName(). Parameters of scales and printers are stored under this name.
QString workstationName();

}  // namespace platform::system
