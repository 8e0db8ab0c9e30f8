#pragma once

#include <QString>

namespace peripherals {

// The folder used when the system names no temporary folder: "C:\TEMP\KORVA\" on Windows,
// "/var/tmp/KORVA/" elsewhere.
QString PastaTrabalhoReserva();

// The work folder for a given temporary folder: its subfolder "QUILDARO", or the reserve
// folder when `pastaTemporaria` is empty; always ending with a path separator.
QString caminhoPastaTrabalho(const QString& pastaTemporaria);

// The station's work folder (it keeps "PORT.INI"): the system's temporary folder with the
// subfolder "QUILDARO", created with its parents when missing; ends with a path separator.
QString PastaTrabalho();

}  // namespace peripherals
