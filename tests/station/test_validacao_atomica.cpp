#include "tests/station/CorridaEstacoes.h"
#include "tests/station/ValidacaoFixture.h"

#include <sqlite3.h>

namespace {

// A box of alcatra whose booking writes everything a box can write: the separation lot and
// the pre-label, the lot entry, the closing of its order item (quantity 1 kg) and the
// production row.
QString alcatra(int k) {
    return leituraCaixa(QStringLiteral("1004"), 400000 + k, QStringLiteral("12"),
                        QStringLiteral("20230"));
}

}  // namespace

class FalhaNaGravacao : public ValidacaoFixture,
                        public ::testing::WithParamInterface<const char*> {};

TEST_P(FalhaNaGravacao, DeixaOBancoComoAntesDaCaixa) {
    executar(
        "update korva_pec.destino_abate set utiliza_coleta_lote = 0 where "
        "id_destino_abate = 2");
    executar(
        "update korva_pcp.item_tabela_pcp set quantidade_produzir = 1 where "
        "id_item_tabela_pcp = 1051");
    const QString antes = estado();
    const QByteArray gatilho = QByteArray("CREATE TEMP TRIGGER falha_injetada BEFORE ") +
                               GetParam() + " BEGIN SELECT RAISE(ABORT, 'falha injetada'); END";
    ASSERT_EQ(sqlite3_exec(servidor_->handle(), gatilho.constData(), nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(servidor_->handle());
    EXPECT_ANY_THROW(processar(alcatra(5), ""));
    EXPECT_FALSE(conexao_->inTransaction());
    // Nothing of the rolled-back booking is left for the failure row to point at.
    EXPECT_EQ(caixa_.vIdLoteEntrada, 0);
    EXPECT_EQ(caixa_.vIdProducaoAutomatica, 0);
    EXPECT_EQ(caixa_.numeroCaixa, QString());
    EXPECT_EQ(estado(), antes);
    EXPECT_EQ(registradas_, 0);
    EXPECT_TRUE(etiquetas_.isEmpty());

    // Without the fault the same box is booked whole.
    ASSERT_EQ(sqlite3_exec(servidor_->handle(), "DROP TRIGGER temp.falha_injetada", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(processar(alcatra(5), "").vERRO, QString());
    EXPECT_EQ(valor("select situacao from korva_pcp.item_tabela_pcp where id_item_tabela_pcp = "
                    "1051")
                  .asString(),
              QStringLiteral("C"));
    EXPECT_EQ(valor("select count(*) from korva_pcp.producao_automatica where id_pre_etiqueta "
                    "= 400005 and id_lote_entrada is not null")
                  .asFloat(),
              1);
}

INSTANTIATE_TEST_SUITE_P(Gravacoes, FalhaNaGravacao,
                         ::testing::Values("UPDATE ON \"KORVA_PCP.PRE_ETIQUETA\"",
                                           "INSERT ON \"KORVA_PCP.LOTE_ENTRADA\"",
                                           "UPDATE ON \"KORVA_PCP.ITEM_TABELA_PCP\"",
                                           "INSERT ON \"KORVA_PCP.PRODUCAO_AUTOMATICA\""));

// Two station processes on the same data folder read the same pre-label at the same moment,
// box after box: each box is booked once, and the other station is told it is used.
TEST_F(ValidacaoFixture, DuasEstacoesNaMesmaCaixaRegistramUmaVez) {
    // The stations open the folder from its files: what this connection wrote is moved out of
    // the write-ahead logs of every attached file first.
    ASSERT_EQ(sqlite3_exec(servidor_->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    CorridaEstacoes corrida({pasta_.path(), agora_.toString(Qt::ISODate)});
    ASSERT_TRUE(corrida.prontas());
    const QString usada =
        QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    const double entradasAntes = valor("select count(*) from korva_pcp.lote_entrada").asFloat();
    int tentativas = 0;
    for (int k = 6; k <= 40; ++k, ++tentativas) {
        // Odd pre-labels of the Aplipack line are contrafilé, even ones picanha.
        const QString leitura = k % 2 ? leituraCaixa("1001", 200000 + k, "12", "20000")
                                      : leituraCaixa("1002", 200000 + k, "12", "10350");
        QStringList respostas = corrida.ler(leitura, leitura);
        respostas.sort();
        EXPECT_EQ(respostas, QStringList({usada, QStringLiteral("OK")})) << "pre-label " << k;
        EXPECT_EQ(valor(QStringLiteral("select count(*) from korva_pcp.producao_automatica "
                                       "where id_pre_etiqueta = %1 and id_lote_entrada is not "
                                       "null")
                            .arg(200000 + k))
                      .asFloat(),
                  1);
    }
    EXPECT_TRUE(corrida.terminar());
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada").asFloat(),
              entradasAntes + tentativas);
}
