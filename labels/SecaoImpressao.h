#pragma once

#include <QMutex>

// The printer lock, `SecaoImpressaoEtiqueta`: a label job that prints to a port holds it for
// the whole job, so two such jobs never interleave their bytes. The module creates it when
// it is loaded and hands it over here; until then (and in programs without the module) the
// label side uses a lock of its own. The lock sits on a cache line of its own.
void DefinirSecaoImpressaoEtiqueta(QMutex* trava);
QMutex& SecaoImpressaoEtiqueta();
