/*
 * Holds the last label sent in one mutex-guarded record; a send updates text, time and counter
 * together, and readers get a copy.
 */
#include "labels/UltimaEtiqueta.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex mutex;
TUltimaEtiqueta ultima;

}  // namespace

void LembrarUltimaEtiqueta(const QString& texto) {
    QMutexLocker lock(&mutex);
    ultima.texto = texto;
    ultima.enviadaEm = QDateTime::currentDateTime();
    ++ultima.numero;
}

TUltimaEtiqueta UltimaEtiqueta() {
    QMutexLocker lock(&mutex);
    return ultima;
}
