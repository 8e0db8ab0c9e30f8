// The station's label view: the last label printed, and a booked row's label composed again
// from its layout without printing.
#include "labels/UltimaEtiqueta.h"
#include "station/ModeloProducao.h"
#include "station/TF_VisualizaEtiqueta.h"
#include "tests/station/EstacaoFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTableView>

namespace {

using EtiquetaEstacao = EstacaoTeste;
using teste_estacao::quandoModalAbrir;

// The label is only remembered, not printed. The view should show one label whose picture is 400
// by 200, the size set by ^PW400 and ^LL200, and list a single undrawn command, the ^ZZ, in
// lstNaoDesenhado.
TEST_F(EtiquetaEstacao, BotaoMostraAUltimaEtiquetaImpressaComOQueNaoFoiDesenhado) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    LembrarUltimaEtiqueta(QStringLiteral("^XA^PW400^LL200^FO20,20^GB100,50,3^FS^ZZ^XZ"));
    bool viu = false;
    // The callback gets the modal that the click opens, and its checks run while that modal is up;
    // viu proves it ran, since a view that never opened would otherwise leave every expectation
    // unchecked.
    quandoModalAbrir([&](QWidget* modal) {
        auto* vista = qobject_cast<TF_VisualizaEtiqueta*>(modal);
        ASSERT_NE(vista, nullptr);
        EXPECT_EQ(vista->quantidadeEtiquetas(), 1);
        ASSERT_EQ(vista->lstNaoDesenhado->count(), 1);
        EXPECT_TRUE(vista->lstNaoDesenhado->item(0)->text().startsWith(QStringLiteral("^ZZ")));
        const auto* figura = vista->findChild<QLabel*>(QStringLiteral("lblEtiqueta1"));
        ASSERT_NE(figura, nullptr);
        EXPECT_EQ(figura->pixmap().size(), QSize(400, 200));
        viu = true;
    });
    tela.btnEtiqueta->click();
    EXPECT_TRUE(viu);
}

TEST_F(EtiquetaEstacao, DuploCliqueNumaCaixaMostraSuaEtiquetaSemImprimir) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(0));
    tela.btnatualizarClick();
    int linha = -1;
    // Takes the first row whose Numero is not blank, that is a row with a booked box; the loop
    // stops as soon as linha is set.
    for (int i = 0; i < tela.modeloGrade->rowCount() && linha < 0; ++i) {
        if (!tela.modeloGrade->texto(i, ModeloProducao::Numero).trimmed().isEmpty()) {
            linha = i;
        }
    }
    ASSERT_GE(linha, 0);
    const QString numero = tela.modeloGrade->texto(linha, ModeloProducao::Numero).trimmed();
    // The number of the last label sent, taken before the double click, is compared again
    // afterwards to show the view composed the label without sending one.
    const quint64 enviadas = UltimaEtiqueta().numero;
    bool viu = false;
    quandoModalAbrir([&](QWidget* modal) {
        auto* vista = qobject_cast<TF_VisualizaEtiqueta*>(modal);
        ASSERT_NE(vista, nullptr) << modal->metaObject()->className();
        EXPECT_EQ(vista->quantidadeEtiquetas(), 1);
        EXPECT_EQ(vista->lstNaoDesenhado->count(), 0);
        // The title carries the box number shown in the grid's Numero column, trimmed the same
        // way.
        EXPECT_TRUE(vista->lblTitulo->text().contains(numero));
        viu = true;
    });
    emit tela.cxGrid1DBTableView1->doubleClicked(tela.modeloGrade->index(linha, 0));
    EXPECT_TRUE(viu);
    EXPECT_EQ(UltimaEtiqueta().numero, enviadas);  // nothing went to the printer

    // A row without a box has no label to show.
    int semCaixa = -1;
    // Looks for a row with a blank Numero; the seeded day must contain one, which the ASSERT
    // enforces before the double click.
    for (int i = 0; i < tela.modeloGrade->rowCount() && semCaixa < 0; ++i) {
        if (tela.modeloGrade->texto(i, ModeloProducao::Numero).trimmed().isEmpty()) {
            semCaixa = i;
        }
    }
    ASSERT_GE(semCaixa, 0);
    bool avisou = false;
    quandoModalAbrir([&](QWidget* modal) {
        // For a row without a box, the modal that opens is a message box instead of the label
        // view.
        EXPECT_NE(qobject_cast<QMessageBox*>(modal), nullptr);
        avisou = true;
    });
    emit tela.cxGrid1DBTableView1->doubleClicked(tela.modeloGrade->index(semCaixa, 0));
    EXPECT_TRUE(avisou);
}

}  // namespace
