// A "Torfresma" conveyor line: the controller connects to the station, sends a text per box
// (a reading or its own error) and gets an answer for each.

#include "tests/e2e/LinhaFixture.h"

namespace {

using e2e::LinhaE2E;

TEST_F(LinhaE2E, EsteiraTorfresmaRespondeCadaCaixaAoControlador) {
    const host::LineRunSummary resumo = correr(3, 14, 5);
    ASSERT_FALSE(resumo.boxes.empty());
    conferirComum(resumo, false);
    // One answer per box, in order: 200 for a booked box, 400 with the stored error text.
    ASSERT_EQ(resumo.answers.size(), static_cast<qsizetype>(resumo.boxes.size()));
    bool erroDoControlador = false;
    for (std::size_t i = 0; i < resumo.boxes.size(); ++i) {
        const host::BoxResult& b = resumo.boxes[i];
        const QString esperada = b.errorNumber == 0 ? QStringLiteral("200: Transação OK")
                                                    : QStringLiteral("400: ") + b.message;
        EXPECT_EQ(resumo.answers[static_cast<qsizetype>(i)], esperada) << i;
        erroDoControlador |= b.box.kind == sim::BoxKind::ControllerError;
    }
    EXPECT_TRUE(erroDoControlador);
}

}  // namespace
