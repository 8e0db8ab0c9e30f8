#pragma once

#include <QCoreApplication>
#include <QString>

// The texts the label side shows the operator, in the screens' language (Portuguese source,
// Spanish and English in translations/labels_*.ts under the context "Etiquetas").
inline QString TextoEtiqueta(const char* fonte) {
    return QCoreApplication::translate("Etiquetas", fonte);
}

// Trims blanks and control characters (every character up to the space) from both ends.
inline QString AparaControle(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= 0x20) {
        ++inicio;
    }
    while (fim > inicio && texto[fim - 1].unicode() <= 0x20) {
        --fim;
    }
    return texto.mid(inicio, fim - inicio);
}
