// An "Aplipack" line: the station connects to the packing controller, which sends a text per
// box with the pre-label's code, or "NO LEIDO" for a box it could not read.

#include "tests/e2e/LinhaFixture.h"

namespace {

using e2e::LinhaE2E;

TEST_F(LinhaE2E, EsteiraAplipackRegistraPeloCodigoDaPreEtiqueta) {
    const host::LineRunSummary resumo = correr(2, 14, 4);
    ASSERT_FALSE(resumo.boxes.empty());
    conferirComum(resumo, false);
    const std::vector<e2e::Saida> linhas = saidas();
    ASSERT_EQ(linhas.size(), resumo.boxes.size());
    bool naoLida = false;
    for (std::size_t n = 0; n < linhas.size(); ++n) {
        const host::BoxResult& b = resumo.boxes[n];
        if (b.box.kind == sim::BoxKind::ControllerError) {
            // Nothing was read: no pre-label, and the packer's text is not a reading.
            naoLida = true;
            EXPECT_EQ(b.message,
                      QStringLiteral("ERROR_0023: Não leitura de pré-etiqueta na Aplipack"));
            EXPECT_EQ(linhas[n].preEtiqueta, 0);
        } else if (b.errorNumber == 0) {
            // The packer sends the pre-label's code; the station stores the reading in the
            // common format with the pre-label's id and the weight in grams.
            EXPECT_EQ(linhas[n].leitura,
                      sim::readingText(b.box.productCode, b.box.preLabelId, b.box.grams, 12));
        }
    }
    EXPECT_TRUE(naoLida);
}

}  // namespace
