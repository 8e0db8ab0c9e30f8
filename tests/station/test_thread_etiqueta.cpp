// The label of a booked box on the reading thread: a label that fails, down to its layout
// lookup, is the box's ERROR_9992 and the station goes on.

#include "labels/GeraEtiquetaTesteira.h"
#include "sim/ConveyorSimulator.h"
#include "station/MensagensErro.h"
#include "tests/station/ThreadFixture.h"

#include <QTcpServer>

namespace {

constexpr double kLinhaTorfresma = 3;

using ThreadEtiqueta = ThreadTeste;

// The layout statement of the box fails (a column it reads is gone): the box stays booked, the
// controller gets its "200" and then "400: " with ERROR_9992, the failure is recorded, and the
// station reads the next text.
TEST_F(ThreadEtiqueta, FalhaNaBuscaDoLayoutEErro9992EAEstacaoSegue) {
    QTcpServer livre;
    ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
    const quint16 porta = livre.serverPort();
    livre.close();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    const auto anterior = DefinirExibidorMensagemEtiqueta([](const QString&, int, bool) {});
    platform::db::Query q(*conexao_);
    q.setSql(
        QStringLiteral("select string_plc from korva_pcp.producao_automatica "
                       "where id_linha_producao = 3 and mensagem_erro = "
                       "'Gerado Lote Entrada' and id_pre_etiqueta = 300001"));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    QString leitura = q.field(0).asString();
    leitura.replace(9, 10, QStringLiteral("0000300007"));

    passos_ = PassosCaixaPadrao();
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    auto& esteira = *c.value();
    ASSERT_TRUE(tela.emExecucao());
    executar(
        QStringLiteral("ALTER TABLE KORVA_PCP.ITEM_TABELA_PCP RENAME COLUMN "
                       "ID_LAYOUT_EXP_REPROCESSO TO REPROCESSO_X"));
    ASSERT_TRUE(esteira.send(leitura));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() >= 2; }, 10000))
        << esteira.answers().join(u'|').toStdString() << " / "
        << mensagensNovas().join(u'|').toStdString();
    const QString e9992 = MensagensErro::Texto(9992);
    EXPECT_EQ(esteira.answers(),
              (QStringList{QStringLiteral("200: Transação OK"), QStringLiteral("400: ") + e9992}));
    ASSERT_TRUE(aguardarMensagens(3));
    EXPECT_EQ(mensagensNovas(), (QStringList{QStringLiteral("Gerado Lote Entrada"), e9992, e9992}));
    EXPECT_GT(campoUltimaLinha(QStringLiteral("id_lote_entrada")).asFloat(), 0);
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_pre_etiqueta")).asFloat(), 300007);
    EXPECT_EQ(escalar(QStringLiteral("select count(*) from korva_pcp.lote_entrada l, "
                                     "korva_pcp.producao_automatica p where l.id_lote_entrada = "
                                     "p.id_lote_entrada and p.id_pre_etiqueta = 300007 and "
                                     "p.mensagem_erro = 'Gerado Lote Entrada'")),
              1);

    // The station is still reading.
    ASSERT_TRUE(esteira.send(QStringLiteral("xxERRO2xx")));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() >= 3; }));
    EXPECT_EQ(esteira.answers().last(), QStringLiteral("400: ") + MensagensErro::Texto(25));
    EXPECT_TRUE(tela.emExecucao());
    DefinirExibidorMensagemEtiqueta(anterior);
}

}  // namespace
