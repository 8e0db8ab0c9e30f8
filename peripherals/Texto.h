#pragma once

#include <QString>

namespace peripherals {

// The characters "0" to "9" of a text, in order; every other character is dropped.
QString somenteDigitos(const QString& texto);

// A number from text in the number format in force. The format's group separator (the period
// when the decimal comma is in force, else the comma) is dropped before converting; a text that
// still does not convert gives `padrao`.
double TextoParaNumero(const QString& texto, double padrao);

// `n` characters of `texto` from the 1-based position `p`: a start below 1 counts as 1, a start
// beyond the end or a length below 1 gives an empty text, and a length past the end is cut.
QString copiar(const QString& texto, int p, int n);

// Removes the leftmost occurrence of `c`, when there is one.
void removerPrimeiro(QString& texto, QChar c);

// The text without carriage returns and line feeds.
QString semQuebrasDeLinha(const QString& texto);

}  // namespace peripherals
