/*
 * Rebuilds a booked box's label for display. ComporEtiquetaCaixa reads the lot entry with the
 * box's number, turns it into a label job through etiquetaDaCaixa, and fetches the statement of a
 * new-style layout. It then collects the parameter names that statement declares and lets the
 * label parameter list compose the ZPL texts without printing them. Each composed text is appended
 * to the result, and a std::exception from the queries or the composition comes back as failure
 * text.
 */
#include "labels/EtiquetaRecomposta.h"

#include "labels/Etiqueta.h"
#include "labels/ParametrosEtiqueta.h"
#include "labels/TextosEtiqueta.h"
#include "platform/db/Query.h"

#include <exception>

using platform::db::Query;
using platform::db::Value;

namespace {

// A null column becomes an empty QDateTime, the cleared state of a job date, instead of being
// converted.
QDateTime comoData(const Value& v) {
    return v.isNull() ? QDateTime() : v.asDateTime();
}

// The box's job as the reading thread filled it when it booked the box, from what the lot
// entry kept of it. A box label carries no lot-entry id: layouts find the box by its number.
TEtiqueta etiquetaDaCaixa(const Query& le, const QString& numeroCaixa) {
    TEtiqueta etq;
    etq.numeroCaixa = numeroCaixa;
    // Fields come from the row current after open, the first in descending lot-entry order, so the
    // highest id wins when a box number was booked more than once.
    etq.idLinhaProducao = le.field(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat();
    etq.codigoFabricaCodBar = le.field(QStringLiteral("CODIGO_FABRICA")).asString();
    etq.codigoProduto = le.field(QStringLiteral("CODIGO_PRODUTO")).asString();
    etq.sequencialProduto = le.field(QStringLiteral("SEQUENCIAL_PRODUTO")).asFloat();
    etq.pesoLiquido = le.field(QStringLiteral("PESO")).asFloat();
    // Gross weight is derived as net plus total tare; for example, PESO 10.5 and TARA_TOTAL 0.7
    // give 11.2.
    etq.pesoBruto = etq.pesoLiquido + le.field(QStringLiteral("TARA_TOTAL")).asFloat();
    etq.taraEmbalagem = le.field(QStringLiteral("TARA_EMBALAGEM")).asFloat();
    etq.taraCaixa = le.field(QStringLiteral("TARA_CAIXA")).asFloat();
    etq.dataProducao = comoData(le.field(QStringLiteral("DATA_PRODUCAO")));
    etq.dataImpressa = comoData(le.field(QStringLiteral("DATA_IMPRESSA")));
    etq.dataValidade = comoData(le.field(QStringLiteral("DATA_VALIDADE")));
    // These go through deValor, so a null column reaches the layout as null rather than as an
    // unassigned variant.
    etq.dataAbate = TEtiqueta::deValor(le.field(QStringLiteral("DATA_ABATE")));
    etq.idIdioma = TEtiqueta::deValor(le.field(QStringLiteral("ID_IDIOMA")));
    etq.idTabelaPcp = TEtiqueta::deValor(le.field(QStringLiteral("ID_TABELA_PCP")));
    etq.idItemTabelaPcp = TEtiqueta::deValor(le.field(QStringLiteral("ID_ITEM_TABELA_PCP")));
    // These are set to null explicitly rather than left unassigned, so layouts that read them as
    // numbers see null, not 0.
    etq.codigoCliente = TEtiqueta::nulo();
    etq.codigoProdutoSimilar = TEtiqueta::nulo();
    etq.sequencialProdutoSimilar = TEtiqueta::nulo();
    return etq;
}

}  // namespace

platform::Result<TEtiquetaComposta> ComporEtiquetaCaixa(double idLayout,
                                                        const QString& numeroCaixa) {
    using R = platform::Result<TEtiquetaComposta>;
    try {
        Query le;
        le.setSql(QStringLiteral(
            "select le.id_linha_producao, lp.codigo_fabrica, pr.codigo_produto,\n"
            "       le.sequencial_produto, le.peso, le.tara_total, le.tara_embalagem,\n"
            "       le.tara_caixa, le.data_producao, le.data_impressa, le.data_validade,\n"
            "       le.data_abate, le.id_idioma, le.id_tabela_pcp, le.id_item_tabela_pcp\n"
            "  from korva_pcp.lote_entrada le\n"
            "  left join korva_ven.produto pr on pr.sequencial_produto = le.sequencial_produto\n"
            "  left join korva_pcp.linha_producao lp\n"
            "    on lp.id_linha_producao = le.id_linha_producao\n"
            " where le.numero_caixa = :numero_caixa\n"
            " order by le.id_lote_entrada desc"));
        le.setString(QStringLiteral("numero_caixa"), numeroCaixa);
        le.open();
        // An unknown box fails before any layout is read.
        if (le.isEmpty()) {
            return R::failure(TextoEtiqueta("Caixa %1 não localizada.").arg(numeroCaixa));
        }
        const TEtiqueta etq = etiquetaDaCaixa(le, numeroCaixa);

        Query layout;
        // The nvl condition keeps only new (ZPL) layouts, so an older export layout is reported as
        // not found.
        layout.setSql(
            QStringLiteral("select l.sql from korva_ven.layout_exp l\n"
                           " where l.id_layout_exp = :id_layout and nvl(l.novo_layout, 0) = 1"));
        layout.setFloat(QStringLiteral("id_layout"), idLayout);
        layout.open();
        if (layout.isEmpty()) {
            return R::failure(
                TextoEtiqueta("Layout Etiqueta (%1) não localizado. Por favor verifique.")
                    .arg(platform::db::plainNumber(idLayout)));
        }
        QStringList declarados;
        const QString sql = layout.field(QStringLiteral("SQL")).asString();
        // A blank statement prepares no query and leaves declarados empty, so MontarParametrosZPL
        // gets no names.
        if (!sql.trimmed().isEmpty()) {
            Query q;
            q.setSql(sql);
            declarados = q.parameterNames();
        }
        TParametrosEtiquetaList lista;
        MontarParametrosZPL(etq, declarados, lista);
        TEtiquetaComposta composta;
        // The callback collects each composed text in order instead of sending it to a printer;
        // its bool argument is ignored.
        composta.resolucao = lista.ComporEtiquetasZPL(
            idLayout, [&](const QString& texto, bool) { composta.textos << texto; });
        return composta;
    } catch (const std::exception& e) {
        return R::failure(QString::fromUtf8(e.what()));
    }
}
