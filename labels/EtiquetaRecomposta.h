#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

// A booked box's label composed again from a ZPL layout, exactly as the label generator
// composes it, but neither sent to a printer nor stamped on the layout: for showing it.
struct TEtiquetaComposta {
    QStringList textos;  // one label per row of the layout's statement
    QString resolucao;   // the station printer's resolution code the template was chosen by
};

// The job values of the box numbered `numeroCaixa` are read back from its lot entry (line,
// product, weights, tares, dates, order, language); its layout `idLayout` must be a new (ZPL)
// layout. Runs on "Data_Base" with the station's parameters. Failures (no such box, no such
// layout, the layout's own messages) come back as their text.
platform::Result<TEtiquetaComposta> ComporEtiquetaCaixa(double idLayout,
                                                        const QString& numeroCaixa);
