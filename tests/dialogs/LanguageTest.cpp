/*
 * Tests the language switch: aplicarIdioma retranslates screens that are already open, including
 * grid headers, screens built afterwards start in the current language, and unknown language
 * numbers give Portuguese. fixedRoutines returns constant answers for the routines the dialogs
 * call, so their texts can be compared exactly.
 */
#include "dialogs/TF_Erro.h"
#include "dialogs/TF_MensagemPadrao.h"
#include "dialogs/TF_Preview.h"
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"
#include "tests/dialogs/QtTestApp.h"
#include "translations/Language.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using dialogs::report::Column;
using dialogs::report::Report;
using dialogs::report::ReportDefinition;
using testing_support::settle;

namespace {

// Company 1, one name for any company code, and a fixed date-time, which the inconsistency list
// shows as both ends of its period.
RotinasDialogos fixedRoutines() {
    return {[] { return 1; }, [](double) { return QStringLiteral("FRIGORIFICO DEMO"); },
            [] { return QDateTime(QDate(2024, 3, 5), QTime(8, 0)); }};
}

// The screens open while the language changes, as they are when the host switches it.
struct OpenScreens {
    OpenScreens() : erro(fixedRoutines()), lista(fixedRoutines()) {
        ReportDefinition definition;
        definition.columns = {Column{QStringLiteral("A"), 1}};
        preview.setReport(std::make_shared<Report>(definition));
        preview.show();
        // Waits until the preview is exposed and lets pending events run before any language
        // switch, so the later text checks see a shown screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview));
        settle();
    }
    ~OpenScreens() {
        // Restores Portuguese so later tests start from the default language.
        aplicarIdioma(IdiomaPortugues);
        settle();
    }
    TF_Preview preview;
    TF_Erro erro;
    TF_MensagemPadrao mensagem;
    TF_ProcessarContabilizacaoInconsistencia lista;
};

struct Expected {
    int language;
    const char* preview;
    const char* sair;
    const char* largura;
    const char* status;
    const char* mensagem;
    const char* copiar;
    const char* sim;
    const char* lista;
    const char* empresa;
};

}  // namespace

TEST(Language, SwitchesOpenScreensBetweenTheThreeLanguages) {
    OpenScreens s;
    // Portuguese comes last, so the loop also checks that switching back retranslates every text.
    const Expected table[] = {
        {IdiomaIngles, "Preview", "&Exit", "Page Width", "Page 1 of 1", "Message",
         "Copy technical information", "&Yes", "Accounting Inconsistencies", "Company"},
        {IdiomaEspanhol, "Vista previa", "&Salir", "Ancho de página", "Página 1 de 1", "Mensaje",
         "Copiar información técnica", "&Sí", "Inconsistencias contables", "Empresa"},
        {IdiomaPortugues, "Visualização", "&Sair", "Largura da Página", "Página 1 de 1", "Mensagem",
         "Copiar informações técnicas", "&Sim", "Inconsistências Contábeis", "Empresa"},
    };
    for (const Expected& e : table) {
        aplicarIdioma(e.language);
        settle();
        EXPECT_EQ(idiomaAtual(), e.language);
        const auto q = [](const char* text) { return QString::fromUtf8(text); };
        EXPECT_EQ(s.preview.windowTitle(), q(e.preview)) << e.language;
        EXPECT_EQ(s.preview.B_Sair->text(), q(e.sair));
        EXPECT_EQ(s.preview.AdrockComboBox1->itemText(TF_Preview::LarguraPagina), q(e.largura));
        EXPECT_EQ(s.preview.L_Status->text(), q(e.status));
        EXPECT_EQ(s.erro.windowTitle(), q(e.mensagem));
        EXPECT_EQ(s.erro.Copiarinformaestcnicas1->text(), q(e.copiar));
        EXPECT_EQ(s.mensagem.windowTitle(), q(e.mensagem));
        EXPECT_EQ(s.mensagem.btnSim->text(), q(e.sim));
        EXPECT_EQ(s.lista.windowTitle(), q(e.lista));
        // The grid's header comes from its model, so the switch must retranslate model data as
        // well as widgets.
        EXPECT_EQ(s.lista.cxGrid1->model()->headerData(0, Qt::Horizontal).toString(), q(e.empresa));
    }
}

TEST(Language, ScreensCreatedAfterTheSwitchOpenInTheNewLanguage) {
    aplicarIdioma(IdiomaIngles);
    {
        TF_ProcessarContabilizacaoInconsistencia lista(fixedRoutines());
        // Built while English is active, the period joins the dates with "to"; after the switch
        // back it uses "a".
        EXPECT_EQ(lista.sPeriodoContabil, QStringLiteral("05/03/2024 to 05/03/2024"));
        EXPECT_EQ(lista.B_Imprime->toolTip(), QStringLiteral("Print the report"));
        EXPECT_EQ(lista.B_Sair->text(), QStringLiteral("&Exit"));
    }
    aplicarIdioma(IdiomaPortugues);
    settle();
    TF_ProcessarContabilizacaoInconsistencia lista(fixedRoutines());
    EXPECT_EQ(lista.sEmpresaContabil, QStringLiteral("FRIGORIFICO DEMO"));
    EXPECT_EQ(lista.sPeriodoContabil, QStringLiteral("05/03/2024 a 05/03/2024"));
}

TEST(Language, UnknownLanguageNumbersMeanPortuguese) {
    for (int language : {0, 4, -1}) {
        // Each pass first switches to English, so the fallback is seen as a real change back to
        // Portuguese.
        aplicarIdioma(IdiomaIngles);
        aplicarIdioma(language);
        settle();
        EXPECT_EQ(idiomaAtual(), IdiomaPortugues);
        TF_MensagemPadrao box;
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Mensagem"));
    }
}
