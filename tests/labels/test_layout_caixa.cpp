// Which layout a box label is printed with, and how a failing lookup reaches the label's
// failure net.

#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/OrdemProducao.h"
#include "station/ThreadLeitura.h"
#include "tests/labels/EtiquetasFixture.h"

class LayoutCaixaTeste : public EtiquetasTeste {
protected:
    void SetUp() override {
        EtiquetasTeste::SetUp();
        q_ = std::make_unique<TConsultasLeitura>(QStringLiteral("Data_Base"));
        produto_ = valor(QStringLiteral("SELECT P.CODIGO_PRODUTO FROM KORVA_VEN.PRODUTO P, "
                                        "KORVA_PCP.ITEM_TABELA_PCP I WHERE I.SEQUENCIAL_PRODUTO "
                                        "= P.SEQUENCIAL_PRODUTO AND I.ID_ITEM_TABELA_PCP = 1011"))
                       .asString();
        ASSERT_FALSE(produto_.isEmpty());
    }

    // The product details as the order search leaves them: the box's product on order 101.
    void detalhes() {
        q_->Q_DetalhesProduto.setSql(
            QStringLiteral("SELECT :c codigo_produto, 101 id_tabela_pcp FROM DUAL"));
        q_->Q_DetalhesProduto.setString(QStringLiteral("c"), produto_);
        q_->Q_DetalhesProduto.open();
    }

    std::unique_ptr<TConsultasLeitura> q_;
    QString produto_;
};

// The three sources of a box's layout: the order item's layout (its reprocessing layout when the
// company asks for it on a reprocessing line), else the product material's active layout, else
// none; a reprocessed box ("RE") never looks at the order.
TEST_F(LayoutCaixaTeste, LayoutOfTheOrderItemOrOfTheMaterial) {
    const QString material =
        QStringLiteral(
            "UPDATE KORVA_MAT.MATERIAL SET ID_LAYOUT_EXP = %1 WHERE CODIGO_MATERIAL = "
            "(SELECT CODIGO_MATERIAL FROM KORVA_VEN.PRODUTO WHERE CODIGO_PRODUTO = '") +
        produto_ + QStringLiteral("')");
    struct Caso {
        const char* nome;
        QString preparo;  // run before the case, on top of the earlier cases
        const char* operacao;
        double informarReprocesso;
        double esperado;
    };
    const Caso casos[] = {
        {"item without layout: the material's", {}, "P", 0, 1},
        {"the item's own layout, active or not",
         QStringLiteral("UPDATE KORVA_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP = 3 WHERE "
                        "ID_ITEM_TABELA_PCP = 1011; UPDATE KORVA_VEN.LAYOUT_EXP SET ATIVO = 0 "
                        "WHERE ID_LAYOUT_EXP = 3"),
         "P", 0, 3},
        {"reprocessing asked for, item without one: the material's", {}, "RP", 1, 1},
        {"the item's reprocessing layout",
         QStringLiteral("UPDATE KORVA_PCP.ITEM_TABELA_PCP SET ID_LAYOUT_EXP_REPROCESSO = 2 WHERE "
                        "ID_ITEM_TABELA_PCP = 1011"),
         "RP", 1, 2},
        {"reprocessing layout not asked for by the company", {}, "RP", 0, 3},
        {"reprocessed boxes skip the order", {}, "RE", 1, 1},
        {"material's layout inactive",
         QStringLiteral("UPDATE KORVA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = 1"), "RE",
         0, 0},
        {"material without layout", material.arg(QStringLiteral("NULL")), "RE", 0, 0},
        {"material's active layout", material.arg(2), "RE", 0, 2},
    };
    for (const Caso& c : casos) {
        for (const QString& sql : c.preparo.split(u';', Qt::SkipEmptyParts)) {
            executar(sql);
        }
        detalhes();
        TDadosCaixa caixa;
        caixa.FCodigoProduto = produto_;
        caixa.Operacao = QString::fromLatin1(c.operacao);
        caixa.informar_layout_reprocesso = c.informarReprocesso;
        EXPECT_EQ(LayoutEtiqueta(caixa, *q_), c.esperado) << c.nome;
    }
}

// The layout lookup runs inside the label hand-off: a failing lookup comes back as the label's
// failure text (the reading thread records ERROR_9992 and goes on), and a box without a product
// code looks nothing up and prints nothing.
TEST_F(LayoutCaixaTeste, FailingLookupIsALabelFailureAndNeedsAProduct) {
    q_->Q_Layout_Ordem.setSql(QStringLiteral(
        "SELECT ID_LAYOUT_EXP FROM KORVA_VEN.LAYOUT_QUE_NAO_EXISTE WHERE :layout_reprocesso = "
        ":codigo_produto AND :id_tabela_pcp = 1"));
    detalhes();
    const TPassosCaixa passos = PassosCaixaPadrao();
    TDadosCaixa caixa;
    caixa.vLinhaProducao = 1;
    caixa.FCodigoProduto = QStringLiteral("   ");
    EXPECT_TRUE(passos.geraEtiquetaCaixa(caixa, *q_, QStringLiteral("1"), portaTcp()).isNull());

    caixa.FCodigoProduto = produto_;
    QString erro;
    EXPECT_NO_THROW(erro = passos.geraEtiquetaCaixa(caixa, *q_, QStringLiteral("1"), portaTcp()));
    EXPECT_FALSE(erro.isNull());
    EXPECT_TRUE(erro.contains(QStringLiteral("ORA-"))) << erro.toStdString();
    EXPECT_FALSE(impressora_->waitForJobs(1, 200));
    EXPECT_TRUE(mensagens().empty());
}
