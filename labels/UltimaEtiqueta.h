#pragma once

#include <QDateTime>
#include <QString>

// The last label this process sent to a printer, kept so that the station can show it. Each
// send replaces it as a whole under a lock, so any thread may read it.
struct TUltimaEtiqueta {
    QString texto;  // the label as sent (empty: none since start)
    QDateTime enviadaEm;
    quint64 numero = 0;  // counts the labels sent, so that a reader sees a new one
};

void LembrarUltimaEtiqueta(const QString& texto);
TUltimaEtiqueta UltimaEtiqueta();
