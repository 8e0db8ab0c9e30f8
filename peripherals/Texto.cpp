/*
 * Small text helpers for reading peripherals: keeping digits, converting numbers in the number
 * format in force, 1-based substrings, and removing characters.
 */
#include "peripherals/Texto.h"

#include "platform/system/NumberFormat.h"

namespace peripherals {

QString somenteDigitos(const QString& texto) {
    QString digitos;
    digitos.reserve(texto.size());
    for (const QChar c : texto) {
        if (c >= u'0' && c <= u'9') {
            digitos.append(c);
        }
    }
    return digitos;
}

double TextoParaNumero(const QString& texto, double padrao) {
    const QChar decimal = platform::system::decimalSeparator();
    QString limpo = texto;
    // With a decimal comma, "1.234,5" becomes "1234,5", giving 1234.5; with a decimal period,
    // "1,234.5" becomes "1234.5".
    limpo.remove(decimal == u',' ? QChar(u'.') : QChar(u','));
    return platform::system::textToFloat(limpo, decimal).value_or(padrao);
}

QString copiar(const QString& texto, int p, int n) {
    // copiar("ABCDE", 2, 3) starts at index 1 and gives "BCD"; p = 0 starts at index 0.
    const qsizetype inicio = p < 1 ? 0 : static_cast<qsizetype>(p) - 1;
    if (n < 1 || inicio >= texto.size()) {
        return {};
    }
    return texto.mid(inicio, n);
}

void removerPrimeiro(QString& texto, QChar c) {
    const qsizetype i = texto.indexOf(c);
    if (i >= 0) {
        texto.remove(i, 1);
    }
}

QString semQuebrasDeLinha(const QString& texto) {
    QString t = texto;
    t.remove(QChar(13));
    t.remove(QChar(10));
    return t;
}

}  // namespace peripherals
