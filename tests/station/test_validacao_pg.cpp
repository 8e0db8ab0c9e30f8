// Stations booking boxes at the same moments on one PostgreSQL server, each in its own process
// with its own connection, as stations on several computers do.

#include "tests/station/CorridaEstacoes.h"
#include "tests/station/ValidacaoPgFixture.h"

namespace {

const QString kUsada =
    QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");

// The k-th pre-label of the Aplipack line: odd ones are contrafilé, even ones picanha.
QString leituraAplipack(int k) {
    return k % 2 ? leituraCaixa("1001", 200000 + k, "12", "20000")
                 : leituraCaixa("1002", 200000 + k, "12", "10350");
}

}  // namespace

// Both stations read the same pre-label at the same moment, box after box: each box is booked
// once, and the other station is told it is used.
TEST_F(ValidacaoPgFixture, DuasEstacoesNaMesmaCaixaRegistramUmaVez) {
    CorridaEstacoes corrida({uri_}, ambiente_);
    ASSERT_TRUE(corrida.prontas());
    const double entradasAntes = valor("select count(*) from korva_pcp.lote_entrada").asFloat();
    int caixas = 0;
    for (int k = 6; k <= 25; ++k, ++caixas) {
        QStringList respostas = corrida.ler(leituraAplipack(k), leituraAplipack(k));
        respostas.sort();
        EXPECT_EQ(respostas, QStringList({kUsada, QStringLiteral("OK")})) << "pre-label " << k;
        EXPECT_EQ(valor(QStringLiteral("select count(*) from korva_pcp.producao_automatica "
                                       "where id_pre_etiqueta = %1 and id_lote_entrada is not "
                                       "null")
                            .arg(200000 + k))
                      .asFloat(),
                  1);
    }
    EXPECT_TRUE(corrida.terminar());
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada").asFloat(),
              entradasAntes + caixas);
}
