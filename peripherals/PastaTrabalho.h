#pragma once

#include <QString>

namespace peripherals {

// The folder used when the system names no temporary folder: "C:\TEMP\KORVA\" on Windows,
// "/var/tmp/KORVA/" elsewhere.
QString PastaTrabalhoReserva();

// The work folder for a given temporary folder: its subfolder "QUILDARO", or the reserve
// folder when `pastaTemporaria` is empty; always ending with a path separator.
QString caminhoPastaTrabalho(const QString& pastaTemporaria);

// Makes sure `pasta` exists as a folder of this user alone. On Linux it is created (with its
// parents) readable and writable by its owner only; an existing one must be a real folder
// owned by this user, and loses any access of group and others. False when it is refused: it
// belongs to another user, is a link or no folder, or cannot be created.
bool prepararPastaPrivada(const QString& pasta);

// The station's work folder (it keeps "PORT.INI"): the system's temporary folder with the
// subfolder "QUILDARO", private to the user (see prepararPastaPrivada); ends with a path
// separator. Empty when that folder is refused: then no settings file is read or written.
QString PastaTrabalho();

}  // namespace peripherals
