/*
 * Prints a generator's job with its layout, on the generator's connection. It reads the layout row
 * and sends new (ZPL) layouts through the label parameter list, built from the names the layout's
 * statement declares. Other layouts go to the export-layout printer. On every path past the layout
 * lookup, it clears Impressaodll and records the result in etiquetaImpressa, which run reads to
 * decide on the pause.
 */
#include "labels/GeraEtiquetaTesteira.h"
#include "labels/LayoutExportacao.h"
#include "labels/ParametrosEtiqueta.h"
#include "labels/TextosEtiqueta.h"
#include "platform/db/Query.h"

#include <exception>

using platform::db::Query;

bool TGeraEtiquetaTesteira::ImprimirEtiqueta() {
    const double idLayout = etiqueta.idLayoutImpressao;
    bool impresso = false;
    Query layout(dataBaseNameThread);
    layout.setSql(QStringLiteral(
        "SELECT /*PRG #8214*/ L.ID_LAYOUT_EXP,        L.DESCRICAO,        L.PREFIXO,        "
        "L.EXTENSAO,        L.TIPO,        L.ID_IDIOMA,        L.SQL,        L.ATIVO,        "
        "NVL(L.NOVO_LAYOUT, 0) NOVO_LAYOUT  FROM KORVA_VEN.LAYOUT_EXP L  WHERE L.ID_LAYOUT_EXP "
        "= :ID_LAYOUT "));
    layout.setFloat(QStringLiteral("ID_LAYOUT"), idLayout);
    layout.open();
    // A missing layout is shown to the operator and counts as not printed.
    if (layout.isEmpty()) {
        mostrar(TextoEtiqueta("Verifique a existência do Layout Informado(%1)!")
                    .arg(platform::db::plainNumber(idLayout)),
                20, true);
        etiquetaImpressa = false;
        return false;
    }
    // The query already maps a null NOVO_LAYOUT to 0, so such a layout takes the export path.
    if (layout.field(QStringLiteral("NOVO_LAYOUT")).asFloat() == 1) {
        try {
            TParametrosEtiquetaList lista;
            // A blank statement declares nothing; the composition then reports it as such.
            const QString sql = layout.field(QStringLiteral("SQL")).asString();
            QStringList nomes;
            if (!sql.trimmed().isEmpty()) {
                Query declarados(dataBaseNameThread);
                declarados.setSql(sql);
                nomes = declarados.parameterNames();
            }
            MontarParametrosZPL(etiqueta, nomes, lista);
            impresso = lista.ImprimirEtiquetaZPL(etiqueta.portaImpressora, idLayout);
        } catch (const std::exception& e) {
            mostrar(QString::fromUtf8(e.what()), 20, true);
            impresso = false;
        }
    } else {
        impresso = ImprimirLayoutExportacao(*this, layout);
    }
    // The direct-to-port mode is reset after each print, whichever path set it.
    Impressaodll = false;
    etiquetaImpressa = impresso;
    return impresso;
}
