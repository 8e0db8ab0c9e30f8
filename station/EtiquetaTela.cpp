// The station's label view: the last label this station printed, and a booked box's label
// composed again from its layout without printing.
#include "labels/EtiquetaRecomposta.h"
#include "labels/UltimaEtiqueta.h"
#include "platform/db/Query.h"
#include "platform/zpl/ZplRenderer.h"
#include "station/ConsultasLeitura.h"
#include "station/ModeloProducao.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/TF_VisualizaEtiqueta.h"

#include <QLocale>
#include <QMessageBox>

using platform::db::Query;

namespace {

// The layout the station chose for a box: its order item's layout, else its material's
// (the order-resolution rule of an ordinary box).
double layoutDaCaixa(const QString& codigoProduto, const platform::db::Value& op) {
    // The order item's layout is asked for first, always with layout_reprocesso bound to "N"; only
    // when this statement returns no row does the material's layout below get a chance.
    Query ordem;
    ordem.setSql(ConsultasLeitura::Q_Layout_Ordem());
    ordem.setString(QStringLiteral("layout_reprocesso"), QStringLiteral("N"));
    ordem.setString(QStringLiteral("codigo_produto"), codigoProduto);
    // A grid row without an order (null OP cell) binds id_tabela_pcp as null rather than as 0.
    if (op.isNull()) {
        ordem.setNull(QStringLiteral("id_tabela_pcp"));
    } else {
        ordem.setFloat(QStringLiteral("id_tabela_pcp"), op.asFloat());
    }
    ordem.open();
    // Any row found here wins, whatever its ID_LAYOUT_EXP holds; the material lookup runs only on
    // an empty result.
    if (!ordem.isEmpty()) {
        return ordem.field(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
    }
    Query material;
    material.setSql(ConsultasLeitura::Q_Layout());
    material.setString(QStringLiteral("CODIGO_PRODUTO"), codigoProduto);
    material.open();
    // No material row, or one whose ATIVO is 0, gives layout 0.
    if (material.isEmpty() || material.field(QStringLiteral("ATIVO")).asFloat() == 0) {
        return 0;
    }
    return material.field(QStringLiteral("ID_LAYOUT_EXP")).asFloat();
}

}  // namespace

// The resolution code is read only when the parameters query is open, has a row and carries the
// field; any other case falls back to 203 dpi.
int TF_ProducaoAutomatizada::dpiImpressora() const {
    if (Q_ParametrosProducao.isOpen() && !Q_ParametrosProducao.isEmpty() &&
        Q_ParametrosProducao.hasField(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA"))) {
        return platform::zpl::dpiForResolutionCode(
            Q_ParametrosProducao.field(QStringLiteral("RESOLUCAO_IMPRESSORA_ZEBRA")).asString());
    }
    return 203;
}

void TF_ProducaoAutomatizada::btnEtiquetaClick() {
    // An empty text is taken to mean that this station has sent no label yet, so no view is
    // opened.
    const TUltimaEtiqueta ultima = UltimaEtiqueta();
    if (ultima.texto.isEmpty()) {
        QMessageBox::information(this, tr("Etiqueta"),
                                 tr("Nenhuma etiqueta foi impressa por esta estação."));
        return;
    }
    // The send time is shown in the user's locale, short format, in the view's title.
    const QString hora = QLocale().toString(ultima.enviadaEm, QLocale::ShortFormat);
    TF_VisualizaEtiqueta vista(this, tr("Última etiqueta impressa (%1)").arg(hora),
                               ultima.texto.toUtf8(), dpiImpressora());
    vista.exec();
}

void TF_ProducaoAutomatizada::cxGrid1DBTableView1DblClick(int linha) {
    // The box number cell is trimmed, so a row holding only blanks counts as having no box.
    const QString numero = modeloGrade->valor(linha, ModeloProducao::Numero).asString().trimmed();
    if (numero.isEmpty()) {
        QMessageBox::information(this, tr("Etiqueta"),
                                 tr("Esta linha não tem caixa registrada: não há etiqueta."));
        return;
    }
    const QString produto = modeloGrade->valor(linha, ModeloProducao::Produto).asString();
    // The layout is resolved from the grid row's own product and OP cells, by the same two-step
    // lookup as layoutDaCaixa.
    const double layout = layoutDaCaixa(produto, modeloGrade->valor(linha, ModeloProducao::OP));
    auto composta = ComporEtiquetaCaixa(layout, numero);
    if (!composta.ok()) {
        QMessageBox::warning(this, tr("Etiqueta"), composta.error());
        return;
    }
    // Unlike btnEtiquetaClick, the view's dpi comes from the composed label's own resolution code,
    // not from the station's production parameters; the label's text parts are joined with no
    // separator.
    TF_VisualizaEtiqueta vista(
        this, tr("Caixa %1 - etiqueta composta novamente, não impressa").arg(numero),
        composta->textos.join(QString()).toUtf8(),
        platform::zpl::dpiForResolutionCode(composta->resolucao));
    vista.exec();
}
