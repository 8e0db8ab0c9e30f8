/*
 * Builds a box label from the reading thread's box record and the product and line rows, then has
 * it generated. MontaEtiquetaCaixa copies product identity, the PCP ids when the product row has
 * those columns, dates, lot, weights and language into a TEtiqueta. GeraEtiquetaCaixa checks both
 * source statements, takes the layout from the optional callback, passes the label to CriarEtq and
 * waits for it to finish. Errors and exceptions become a failed result.
 */
#include "station/EtiquetaCaixa.h"

#include "database/RotinasBanco.h"
#include "labels/GeraEtiquetaTesteira.h"
#include "platform/db/Query.h"
#include "platform/system/NumberFormat.h"
#include "station/OrdemProducao.h"

#include <exception>

using platform::db::DayCount;
using platform::db::Query;
using platform::db::Value;

namespace {

QDateTime comoData(double dias) {
    return platform::db::fromDayCount(DayCount{dias});
}

// The lot number as a number; text that is no number gives 0.
double numeroLote(const QString& texto) {
    // Tries a point as the decimal separator first, then the function's default separator.
    if (auto n = platform::system::textToFloat(texto, u'.')) {
        return *n;
    }
    if (auto n = platform::system::textToFloat(texto)) {
        return *n;
    }
    return 0;
}

}  // namespace

TEtiqueta MontaEtiquetaCaixa(const TDadosCaixa& caixa, const QString& numeroCaixa,
                             const TOrigemEtiquetaCaixa& origem) {
    const Query& produto = *origem.Q_DetalhesProduto;
    TEtiqueta etq;
    etq.numeroCaixa = numeroCaixa;
    etq.usaSpoolImpressora = false;
    etq.dataBaseName.clear();
    etq.idLinhaProducao = caixa.vLinhaProducao;
    etq.codigoFabricaCodBar =
        origem.Q_LinhaProducao->field(QStringLiteral("codigo_fabrica")).asString();
    etq.idLayoutImpressao = origem.idLayoutImpressao;
    etq.portaImpressora = origem.portaImpressora;
    etq.sequencialProduto = produto.field(QStringLiteral("sequencial_produto")).asFloat();
    etq.codigoProduto = produto.field(QStringLiteral("codigo_produto")).asString();
    if (produto.hasField(QStringLiteral("ID_TABELA_PCP"))) {
        etq.idTabelaPcp = TEtiqueta::deValor(produto.field(QStringLiteral("ID_TABELA_PCP")));
    }
    if (produto.hasField(QStringLiteral("ID_ITEM_TABELA_PCP"))) {
        etq.idItemTabelaPcp =
            TEtiqueta::deValor(produto.field(QStringLiteral("ID_ITEM_TABELA_PCP")));
    }
    if (!caixa.data_producao.isNull()) {
        etq.dataProducao = caixa.data_producao.asDateTime();
    }
    etq.dataImpressa = comoData(caixa.p_data);

    // Reprocessing boxes ("RE") and origin "T" never take the slaughter date from the product row.
    const bool especial =
        caixa.Operacao == QStringLiteral("RE") || caixa.Origem == QStringLiteral("T");
    const Value dataValidade = DataValidade(caixa, produto, etq.codigoProduto);
    // Without an expiry date, the label shows the print date p_data instead.
    etq.dataValidade = dataValidade.isNull() ? comoData(caixa.p_data) : dataValidade.asDateTime();

    const Value dataAbate = produto.field(QStringLiteral("data_abate"));
    // The product's slaughter date is used only for an ordinary box when the reprocessing flag is
    // off. With the flag on, the box's own data_abate is used, which may be null. Otherwise the
    // date is null.
    if (!especial && !dataAbate.isNull() && !caixa.v_imprime_data_abate_reprocesso) {
        etq.dataAbate = dataAbate.asDateTime();
    } else if (caixa.v_imprime_data_abate_reprocesso) {
        etq.dataAbate = TEtiqueta::deValor(caixa.data_abate);
    } else {
        etq.dataAbate = TEtiqueta::nulo();
    }

    etq.numeroLote = numeroLote(caixa.numero_lote);
    etq.pesoLiquido = caixa.Peso_Gravar;
    // Gross weight is net plus aggregated tare; for example, 10 kg net with 0.5 kg taraAgregada
    // gives 10.5.
    etq.pesoBruto = caixa.Peso_Gravar + caixa.taraAgregada;
    etq.taraEmbalagem = caixa.tara_embalagem;
    etq.taraCaixa = caixa.peso_embalagem_externa;
    etq.qtdPC = 0;
    // A box language of 0 means none, so the order's default language is used.
    etq.idIdioma = caixa.idioma != 0 ? caixa.idioma : caixa.idioma_padrao;
    etq.codigoCliente = TEtiqueta::nulo();
    etq.codigoProdutoSimilar = TEtiqueta::nulo();
    etq.sequencialProdutoSimilar = TEtiqueta::nulo();
    return etq;
}

platform::Result<bool> GeraEtiquetaCaixa(const TDadosCaixa& caixa, const QString& numeroCaixa,
                                         const TOrigemEtiquetaCaixa& origem) {
    // A box without a product code gets no label and still counts as success.
    if (caixa.FCodigoProduto.trimmed().isEmpty()) {
        return true;
    }
    try {
        if (origem.Q_DetalhesProduto == nullptr || origem.Q_LinhaProducao == nullptr) {
            return platform::Result<bool>::failure(
                QStringLiteral("The box label has no product or line to be filled from."));
        }
        // A copy, so the caller's origin keeps its own layout id.
        TOrigemEtiquetaCaixa completa = origem;
        if (origem.buscarLayout) {
            completa.idLayoutImpressao = origem.buscarLayout();
        }
        auto gerador = CriarEtq(MontaEtiquetaCaixa(caixa, numeroCaixa, completa));
        if (!gerador) {
            return platform::Result<bool>::failure(gerador.error());
        }
        // Blocks until the generator ends, so success is reported only after the label is done.
        gerador.value()->aguardarTermino();
        return true;
    } catch (const std::exception& e) {
        return platform::Result<bool>::failure(QString::fromUtf8(e.what()));
    }
}
