/*
 * Drives the production screen through the EstacaoTeste fixture: each test opens it with
 * abrirTela, then acts by choosing a line, pressing keys, clicking, changing the date or the
 * language, and checks widgets, queries and window flags. The expected line names, date, station
 * and parameters are the fixture's data. corPainel reads the start panel's background, which the
 * tests use as the state indicator: grey while starting is unavailable, green when ready, dark red
 * while running.
 */
#include "station/EditorData.h"
#include "tests/station/EstacaoFixture.h"
#include "translations/Language.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The panel colours compared with: ready, running and unavailable.
const QColor kVerde(0, 128, 0);
const QColor kVermelhoEscuro(204, 0, 0);
const QColor kCinza(160, 160, 164);

// The panel's QPalette::Window colour is what the tests read as the screen's state.
QColor corPainel(const TF_ProducaoAutomatizada& tela) {
    return tela.pnInicio->palette().color(QPalette::Window);
}

using TelaEstacao = EstacaoTeste;

TEST_F(TelaEstacao, AoMostrarPreparaLinhasDataEstacaoEParametros) {
    TF_ProducaoAutomatizada& tela = abrirTela();

    // The pseudo-line and the user's five automated lines, by description; the manual line
    // is not automated and stays out.
    QStringList linhas;
    // Collects the combo texts in their order, so the check also fixes that "TODAS" comes last.
    for (int i = 0; i < tela.DBLookupComboBox1->count(); ++i) {
        linhas << tela.DBLookupComboBox1->itemText(i);
    }
    EXPECT_EQ(linhas,
              QStringList({"LINHA 01 - ESTEIRA ASUAN", "LINHA 02 - ESTEIRA APLIPACK",
                           "LINHA 03 - ESTEIRA TORFRESMA", "LINHA 04 - BALANCA E LEITOR SERIAL",
                           "LINHA 06 - REPROCESSO", "TODAS"}));
    // Nothing is selected after showing, while the title already names the first line of the list.
    EXPECT_EQ(tela.DBLookupComboBox1->currentIndex(), -1);
    // The first line of the list is the Asuan line.
    EXPECT_EQ(tela.windowTitle(), QStringLiteral("Produção Automática - Asuan"));
    EXPECT_TRUE(tela.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(tela.windowFlags() & Qt::WindowCloseButtonHint);

    EXPECT_EQ(tela.cxDateEdit1->data(), QDate(2024, 3, 14));
    EXPECT_EQ(tela.cxDateEdit1->texto(), QStringLiteral("14/03/2024"));
    EXPECT_EQ(tela.edtestacao->text(), QStringLiteral("ESTACAO01"));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Aguardando iniciar o processo..."));
    // Both values are atomics read with load(); they must already hold the fixture's parameters
    // right after showing.
    EXPECT_EQ(tela.codControleConexao.load(), 10);
    EXPECT_EQ(tela.codigoSIF.load(), 4321);
    EXPECT_FALSE(tela.TimerThread->isActive());
    // The restart timer is configured but not running until a reading thread is started.
    EXPECT_EQ(tela.TimerThread->interval(), 1500000);
    ASSERT_TRUE(tela.Q_ParametrosProducao.isOpen());
    EXPECT_FALSE(tela.Q_ParametrosProducao.isEmpty());
    EXPECT_TRUE(tela.Q_ValidaTodasLinhasAplipack.isOpen());
    // Line 02 and the reprocessing line share the packing controller.
    EXPECT_EQ(tela.Q_ValidaTodasLinhasAplipack.recordCount(), 2);
    EXPECT_EQ(tela.Q_ValidaTodasLinhasTorfresma.recordCount(), 1);

    // No line chosen: the start panel stays grey and disabled.
    EXPECT_EQ(corPainel(tela), kCinza);
    EXPECT_FALSE(tela.pnInicio->isEnabled());
}

TEST_F(TelaEstacao, EscolherALinhaRecarregaSeusProcessosManuais) {
    // The extra process row is inserted before the screen opens, so the line's process query
    // already sees it when the line is chosen.
    executar(QStringLiteral(
        "insert into korva_pcp.linha_producao_processo (id_linha_producao_processo, "
        "id_linha_producao, id_processo, sequencia, pesagem_entrada, pesagem_saida, agrupar) "
        "values (2, 4, 1, 0, 'M', 'A', 'EMB')"));
    TF_ProducaoAutomatizada& tela = abrirTela();
    // The first line of the list (Asuan) has no processes.
    EXPECT_TRUE(tela.Q_Processo.isEmpty());

    ASSERT_TRUE(tela.selecionarLinha(kLinhaSerial));
    // Only the process weighed manually at the exit; its sibling of the same group counts.
    ASSERT_EQ(tela.Q_Processo.recordCount(), 1);
    EXPECT_EQ(tela.Q_Processo.field(QStringLiteral("ID_PROCESSO")).asInteger(), 2);
    EXPECT_EQ(tela.Q_Processo.field(QStringLiteral("DESCRICAO_PROCESSO")).asString(),
              QStringLiteral("Embalagem"));
    EXPECT_EQ(tela.Q_Processo.field(QStringLiteral("DESCRICAO_ENTRADA")).asString(),
              QStringLiteral("Automática"));
    EXPECT_EQ(tela.Q_Processo.field(QStringLiteral("DESCRICAO_SAIDA")).asString(),
              QStringLiteral("Manual"));
    EXPECT_EQ(tela.Q_Processo.field(QStringLiteral("POSSUI_PROCESSO_IRMAO")).asInteger(), 2);
    EXPECT_EQ(tela.Q_Processo.field(QStringLiteral("CODIGO_ALMOXARIFADO")).asInteger(), 10);

    // The controller tags the reading thread reads for an "Asuan" line.
    tela.Q_ParametrosPLC.setFloat(QStringLiteral("codigo_empresa"), 1);
    tela.Q_ParametrosPLC.setString(QStringLiteral("estacao"), tela.edtestacao->text());
    tela.Q_ParametrosPLC.open();
    EXPECT_EQ(tela.Q_ParametrosPLC.field(QStringLiteral("PLC_TAG_WRITE_ITEM1")).asString(),
              QStringLiteral("Esteira.Pronto"));
}

TEST_F(TelaEstacao, LinhaOuDataVaziaMantemOPainelCinzaEF10NaoFazNada) {
    // With fake threads, registro_->criadas counts the reading threads created, and staying 0
    // shows F10 started nothing.
    usarThreadsFalsas(QStringLiteral("Aplipack"));
    TF_ProducaoAutomatizada& tela = abrirTela();

    QTest::keyClick(tela.cxGrid1DBTableView1, Qt::Key_F10);
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Iniciar"));

    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    EXPECT_EQ(corPainel(tela), kVerde);
    EXPECT_TRUE(tela.pnInicio->isEnabled());

    // Emptying the date turns the panel grey and disables it, and F10 on the date editor is then
    // ignored.
    tela.cxDateEdit1->limpar();
    EXPECT_TRUE(tela.cxDateEdit1->texto().isEmpty());
    EXPECT_EQ(corPainel(tela), kCinza);
    EXPECT_FALSE(tela.pnInicio->isEnabled());
    QTest::keyClick(tela.cxDateEdit1, Qt::Key_F10);
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_EQ(registro_->criadas, 0);

    // The operator empties the date from the keyboard as well.
    tela.cxDateEdit1->definirData(QDate(2024, 3, 14));
    EXPECT_EQ(corPainel(tela), kVerde);
    // The inner line edit is found so all its text is selected first; Delete then clears it and
    // vazio() must report the empty date.
    QLineEdit* editor = tela.cxDateEdit1->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(tela.cxDateEdit1, Qt::Key_Delete);
    EXPECT_TRUE(tela.cxDateEdit1->vazio());
    EXPECT_EQ(corPainel(tela), kCinza);
}

TEST_F(TelaEstacao, F10DuasVezesIniciaEParaTravandoLinhaEDataSoNoMeio) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaSerial));

    // The first F10 starts: line and date choosers lock and the close button goes, and the second
    // F10 restores them.
    QTest::keyClick(tela.cxGrid1DBTableView1, Qt::Key_F10);
    EXPECT_TRUE(tela.emExecucao());
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Parar"));
    EXPECT_EQ(corPainel(tela), kVermelhoEscuro);
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_FALSE(tela.DBLookupComboBox1->isEnabled());
    EXPECT_FALSE(tela.cxDateEdit1->isEnabled());
    // While running, the window has no close icon.
    EXPECT_FALSE(tela.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tela.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(tela.isVisible());
    // Without a reading thread the restart timer stays off.
    EXPECT_FALSE(tela.TimerThread->isActive());

    // Sent to the screen itself rather than the grid, so the shortcut works from the window as a
    // whole.
    QTest::keyClick(&tela, Qt::Key_F10);
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(corPainel(tela), kVerde);
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(tela.edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(tela.DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(tela.cxDateEdit1->isEnabled());
    EXPECT_TRUE(tela.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tela.isVisible());

    // The start button does the same as F10; other keys do nothing.
    QTest::keyClick(tela.cxGrid1DBTableView1, Qt::Key_F9);
    EXPECT_FALSE(tela.emExecucao());
    QTest::mouseClick(tela.btnInicio, Qt::LeftButton);
    EXPECT_TRUE(tela.emExecucao());
}

TEST_F(TelaEstacao, LinhaDoStatusFicaVermelhaSoEnquantoParado) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    // mostrarStatus picks the colour from the text: "Parado" shows red, any other status black.
    EXPECT_EQ(tela.edtprogresso->palette().color(QPalette::Text), QColor(Qt::black));
    tela.mostrarStatus(QStringLiteral("Parado"));
    EXPECT_EQ(tela.edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    tela.mostrarStatus(QStringLiteral("Lendo Peso..."));
    EXPECT_EQ(tela.edtprogresso->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST_F(TelaEstacao, TextosSeguemOIdiomaDasTelas) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaSerial));
    // Starting and stopping leaves the status at "Parado" before the language changes, so its
    // translation and red colour can be checked.
    tela.btnInicioClick();
    tela.btnInicioClick();

    aplicarIdioma(IdiomaIngles);
    // assentar lets pending events run, so the retranslation has reached the widgets before they
    // are read.
    teste_estacao::assentar();
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Start"));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Stopped"));
    EXPECT_EQ(tela.edtprogresso->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(tela.windowTitle(), QStringLiteral("Automatic Production - Asuan"));
    EXPECT_EQ(tela.modeloGrade->headerData(6, Qt::Horizontal).toString(),
              QStringLiteral("Net Weight"));
    EXPECT_EQ(tela.btnTabelaErros->toolTip(), QStringLiteral("PLC/ERP Error Table"));

    aplicarIdioma(IdiomaEspanhol);
    teste_estacao::assentar();
    EXPECT_EQ(tela.lblLinhaProducao->text(), QStringLiteral("Línea de Producción"));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Detenido"));

    aplicarIdioma(IdiomaPortugues);
    teste_estacao::assentar();
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(tela.lblERROR_0005->text(), QStringLiteral("Caixa já utilizada"));
}

TEST_F(TelaEstacao, FecharLiberaATela) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    // The screen deletes itself on close; after events run, both guarded references must read
    // null, not merely the window being hidden.
    EXPECT_TRUE(tela.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(tela.close());
    teste_estacao::assentar();
    EXPECT_TRUE(tela_.isNull());
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
}

}  // namespace
