#pragma once

#include <QString>

#include <functional>

namespace peripherals {

// The two kinds of warning that the peripheral set-up shows the operator.
enum class TipoAviso {
    // A warning box with the caption ".:: Advertência ::.".
    Advertencia,
    // A plain warning dialog with one OK button ("Balança não localizada").
    Dialogo,
};

inline const QString TituloAdvertencia = QStringLiteral(".:: Advertência ::.");

// Shows a modal warning. Lines of the text are separated by carriage returns. Called from
// another thread, the warning is shown on the application's thread and the caller waits.
void exibirAviso(TipoAviso tipo, const QString& texto);

// Replaces how warnings are shown (tests capture them; the module's own message box takes
// over later). An empty function restores the default modal QMessageBox. Returns the one that
// was in place.
using ExibidorAvisos = std::function<void(TipoAviso, const QString&)>;
ExibidorAvisos definirExibidorAvisos(ExibidorAvisos exibidor);

}  // namespace peripherals
