// An "Asuan" line: a programmable controller behind the OPC client library puts each box on
// its tags once the station says it is ready, and the station takes it back.

#include "tests/e2e/LinhaFixture.h"

namespace {

using e2e::LinhaE2E;

TEST_F(LinhaE2E, EsteiraAsuanFazOHandshakeDeCadaCaixa) {
    const host::LineRunSummary resumo = correr(1, 12, 11);
    ASSERT_FALSE(resumo.boxes.empty());
    conferirComum(resumo, false);

    // For every box: the station wrote "1" to the write tag, the PLC presented the reading,
    // the station took it (identifier back to "0") before the next "1", in the stream's order.
    const QStringList& eventos = resumo.handshake;
    qsizetype i = 0;
    for (const host::BoxResult& b : resumo.boxes) {
        const auto leitura = sim::boxText(sim::LineKind::Plc, b.box);
        ASSERT_TRUE(leitura.ok());
        const qsizetype pronto = eventos.indexOf(QStringLiteral("wrote Esteira.Pronto = 1"), i);
        const qsizetype apresentada =
            eventos.indexOf(QStringLiteral("presented ") + leitura.value(), i);
        const qsizetype tomada = eventos.indexOf(QStringLiteral("taken ") + leitura.value(), i);
        ASSERT_GE(pronto, 0) << eventos.join(u'\n').toStdString();
        EXPECT_LT(pronto, apresentada);
        EXPECT_LT(apresentada, tomada) << leitura.value().toStdString();
        i = tomada + 1;
    }
    // After the last box the station said it was ready again.
    EXPECT_GE(eventos.indexOf(QStringLiteral("wrote Esteira.Pronto = 1"), i), 0);
    // The reading stored with each box is the one the PLC presented.
    const std::vector<e2e::Saida> linhas = saidas();
    ASSERT_EQ(linhas.size(), resumo.boxes.size()) << e2e::descrever(linhas);
    for (std::size_t n = 0; n < linhas.size(); ++n) {
        EXPECT_EQ(linhas[n].leitura, sim::boxText(sim::LineKind::Plc, resumo.boxes[n].box).value());
    }
}

}  // namespace
