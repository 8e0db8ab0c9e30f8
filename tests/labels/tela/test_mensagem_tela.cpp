/*
 * Runs a label job that names a connection which does not exist. A modal hook from the station
 * test app then checks that the error shows in the standard message box, with size 20 text and the
 * error sound, while the job is still unfinished. The job must finish within 10 seconds.
 */
#include "dialogs/TF_MensagemPadrao.h"
#include "labels/GeraEtiquetaTesteira.h"
#include "tests/station/AppTeste.h"

#include <QLabel>

#include <gtest/gtest.h>

// A label job's message is the standard message box on the screen thread; the job stands
// still until the operator closes it.
TEST(MensagemEtiquetaTela, StandardMessageBoxOnTheScreenThread) {
    TEtiqueta etq;
    etq.numeroCaixa = QStringLiteral("1");
    etq.usaSpoolImpressora = true;
    etq.dataBaseName = QStringLiteral("Conexao_Inexistente");
    // The spool flag and the bad connection name send the job straight into its error message.
    auto gerador = CriarEtq(etq);
    ASSERT_TRUE(gerador.ok());
    TGeraEtiquetaTesteira* g = gerador.value().get();

    bool visto = false;
    teste_estacao::quandoModalAbrir([&](QWidget* modal) {
        auto* caixa = qobject_cast<TF_MensagemPadrao*>(modal);
        ASSERT_NE(caixa, nullptr);
        visto = true;
        EXPECT_TRUE(caixa->lblMsg->text().contains(QStringLiteral("Conexao_Inexistente")))
            << caixa->lblMsg->text().toStdString();
        EXPECT_EQ(caixa->lblMsg->font().pointSize(), 20);
        EXPECT_TRUE(caixa->DisparaSomErro);
        EXPECT_FALSE(g->FprocessoTerminado());
    });
    // The job counts as finished only after the box is gone, so this wait also proves the hook ran
    // before the end.
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return g->FprocessoTerminado(); }, 10000));
    EXPECT_TRUE(visto);
    g->aguardarTermino();
}
