#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The database utility routines that the dialogs use. The data module wires them when the
// module starts, so the dialogs run the same statements as every other screen.
struct RotinasDialogos {
    std::function<int()> EmpresaAtual;
    std::function<QString(double)> NomeEmpresa;
    std::function<QDateTime()> DataHoraServidor;
};
