/*
 * Checks, for each of three screen languages, that a job whose layout cannot be found shows its
 * one message in that language, and that the queue-failure text is looked up by its Portuguese
 * source and comes back translated.
 */
#include "labels/TextosEtiqueta.h"
#include "tests/labels/EtiquetasFixture.h"
#include "translations/Language.h"

// The label side's messages follow the screens' language.
TEST_F(EtiquetasTeste, MessagesInTheScreensLanguage) {
    struct Caso {
        int idioma;
        const char* layout;
        const char* fila;
    };
    // Each case pairs a language with the expected missing-layout message and queue-failure text.
    const Caso casos[] = {
        {IdiomaEspanhol, "Verifique la existencia del Layout informado (99).",
         "¡Problemas al agregar la impresión a la cola de impresión!\r\rCódigo técnico del error "
         "=> "},
        {IdiomaIngles, "Check that the given layout (99) exists!",
         "Problems adding the print to the print queue!\r\rTechnical error code => "},
        {IdiomaPortugues, "Verifique a existência do Layout Informado(99)!",
         "Problemas ao adicionar a impressão na fila de Impressão!\r\rCódigo Técnico do Erro => "},
    };
    for (const Caso& c : casos) {
        aplicarIdioma(c.idioma);
        // Cleared per case so the size check counts only this language's job.
        mensagens_.clear();
        TEtiqueta etq;
        etq.numeroCaixa = QStringLiteral("1");
        // The expected texts name layout 99 as missing, so the job shows exactly one message.
        etq.idLayoutImpressao = 99;
        imprimir(etq);
        ASSERT_EQ(mensagens().size(), 1u);
        EXPECT_EQ(mensagens()[0].texto, QString::fromUtf8(c.layout));
        // A text with carriage returns, as the queue road shows it.
        EXPECT_EQ(TextoEtiqueta("Problemas ao adicionar a impressão na fila de Impressão!\r\r"
                                "Código Técnico do Erro => "),
                  QString::fromUtf8(c.fila));
    }
}
