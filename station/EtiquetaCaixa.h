#pragma once

#include "labels/Etiqueta.h"
#include "platform/Result.h"
#include "station/DadosCaixa.h"

#include <QString>

#include <functional>

namespace platform::db {
class Query;
}

// The label job hand-off of a registered box, on the reading thread.
//
// What the box's label job is filled from besides the box values: the thread's product details
// (Q_DetalhesProduto, standing on the box's product) and line (Q_LinhaProducao), the station's
// printer port (PORTA_IMPRESSORA_1 of the screen's production parameters) and the label layout
// the order resolution chose (LayoutEtiqueta).
struct TOrigemEtiquetaCaixa {
    const platform::db::Query* Q_DetalhesProduto = nullptr;
    const platform::db::Query* Q_LinhaProducao = nullptr;
    QString portaImpressora;
    double idLayoutImpressao = 0;
    // When set, looks the layout up (LayoutEtiqueta) in place of idLayoutImpressao. It runs
    // inside the hand-off, so a failing lookup is a label failure of the box like any other,
    // and it does not run for a box without a product code.
    std::function<double()> buscarLayout;
};

// Fills the job record of the box's label (numbered `numeroCaixa`): the line, factory code,
// layout, port, product, dates (expiry and slaughter by the box's operation and origin), lot,
// weights and tares, language; qtdPC 0; client and similar product null; everything else
// cleared. Raises on a statement failure (the expiry fallback reads KORVA_VEN.PRODUTO).
TEtiqueta MontaEtiquetaCaixa(const TDadosCaixa& caixa, const QString& numeroCaixa,
                             const TOrigemEtiquetaCaixa& origem);

// GeraEtiquetaCaixa: when the box has a product code, looks up its layout, fills its label job,
// starts a label generator and waits until it has finished. An empty product code does nothing.
// Any failure (the layout lookup, filling, a generator that could not be created) comes back as
// an error text; the reading
// thread then sets vERRO to ERROR_9992 and writes its failure row (line, reading, error text,
// pre-label, lot entry, production date) with a newly drawn id, as its failure registration
// does. Never raises.
platform::Result<bool> GeraEtiquetaCaixa(const TDadosCaixa& caixa, const QString& numeroCaixa,
                                         const TOrigemEtiquetaCaixa& origem);
