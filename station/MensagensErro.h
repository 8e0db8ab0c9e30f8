#pragma once

#include <QString>
#include <QStringList>

// The station's numbered error texts. Each begins with its code ("ERROR_0005"), a colon and a
// blank, so that characters 7 to 10 of a stored message are the code's digits. The table is
// filled when the module is loaded and emptied when it is unloaded; a box's error travels as
// the whole text.
namespace MensagensErro {

// Fills the table (idempotent).
void Carregar();
// Empties the table.
void Descarregar();
bool Carregada();

// All texts in their fixed order; empty while the table is not loaded.
QStringList Todas();
// The text of a code such as 5 or 9994; empty when the code is unknown or the table is empty.
QString Texto(int codigo);

}  // namespace MensagensErro
