// A line with its own barcode reader and scale on serial ports: the reader's packet, the
// weight the scale shows through the weighing window, an error label for every failed box,
// and the separation lots of the European destination on the pre-labels.

#include "tests/e2e/LinhaFixture.h"

namespace {

using e2e::LinhaE2E;

TEST_F(LinhaE2E, LinhaSerialPesaImprimeErrosEAtualizaAsPreEtiquetas) {
    options_.weighingMs = 250;
    const host::LineRunSummary resumo = correr(4, 12, 2);
    ASSERT_FALSE(resumo.boxes.empty());
    // The demo's serial line prints an error label for every failed box.
    conferirComum(resumo, true);
    // The window was put back after the run.
    EXPECT_EQ(escalar(QStringLiteral("SELECT TIMEOUT_PESAGEM FROM KORVA_PCP.LINHA_PRODUCAO "
                                     "WHERE ID_LINHA_PRODUCAO = 4")),
              3000);

    bool amostra = false;
    bool loteSeparacao = false;
    for (const host::BoxResult& b : resumo.boxes) {
        if (b.box.kind == sim::BoxKind::Sample) {
            amostra = true;
            EXPECT_EQ(b.message, QStringLiteral("ERROR_0018: Coleta de amostra não realizada!"));
        }
        if (b.errorNumber != 0 || !b.box.mayBeLotSample) {
            continue;
        }
        // A booked box of the European destination: its pre-label carries the weighed box and
        // its separation lot.
        loteSeparacao = true;
        const auto pre = sql().query(
            QStringLiteral("SELECT pe.PESO_LIQUIDO, pe.PECAS, pe.ID_LOTE_SEPARACAO, le.PESO "
                           "FROM KORVA_PCP.PRE_ETIQUETA pe JOIN KORVA_PCP.PRODUCAO_AUTOMATICA pa "
                           "ON pa.ID_PRE_ETIQUETA = pe.ID_PRE_ETIQUETA JOIN "
                           "KORVA_PCP.LOTE_ENTRADA le ON le.ID_LOTE_ENTRADA = pa.ID_LOTE_ENTRADA "
                           "WHERE pe.ID_PRE_ETIQUETA = ?"),
            {platform::db::Value::fromFloat(static_cast<double>(b.box.preLabelId))});
        ASSERT_EQ(pre.size(), 1u);
        EXPECT_DOUBLE_EQ(pre[0][0].asFloat(), pre[0][3].asFloat());
        EXPECT_EQ(pre[0][1].asInteger(), 12);
        EXPECT_FALSE(pre[0][2].isNull());
    }
    EXPECT_TRUE(amostra);
    EXPECT_TRUE(loteSeparacao);
}

}  // namespace
