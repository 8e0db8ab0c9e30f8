/*
 * Tests the two base screens: the global form's placeholder caption and tool-bar buttons, the
 * single form's Sair button and Escape action, and Enter moving between fields instead of pressing
 * the default button. The shared Form puts two line edits, a multi-line text, a grid and a default
 * OK button into the content area and waits until the window is active, since focus and key checks
 * depend on it.
 */
#include "dialogs/TF_Global_Form5.h"
#include "dialogs/TF_Single_Form5.h"
#include "tests/dialogs/QtTestApp.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A screen with two text boxes, a multi-line text, a grid and a default button that would
// close the screen if Enter reached it.
struct Form {
    Form() {
        first = new QLineEdit(form.areaConteudo());
        second = new QLineEdit(form.areaConteudo());
        memo = new QPlainTextEdit(form.areaConteudo());
        grid = new QTableView(form.areaConteudo());
        model.setRowCount(2);
        model.setColumnCount(3);
        grid->setModel(&model);
        ok = new QPushButton(QStringLiteral("OK"), form.areaConteudo());
        // OK is the default button wired to accept, so a result() of 0 in the Enter tests shows
        // Enter never reached it.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
        for (QWidget* w : std::initializer_list<QWidget*>{first, second, memo, grid, ok}) {
            form.layoutConteudo()->addWidget(w);
        }
        form.show();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    TF_Single_Form5 form;
    QStandardItemModel model;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QPlainTextEdit* memo = nullptr;
    QTableView* grid = nullptr;
    QPushButton* ok = nullptr;
};

}  // namespace

TEST(BaseForms, GlobalFormHasItsPlaceholderCaptionAndToolBarButtons) {
    TF_Global_Form5 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
    QToolButton* button = form.adicionarBotao(QStringLiteral("B_Teste"));
    // Buttons added to the tool bar get a fixed 70 by 26 size and the tool bar as parent.
    EXPECT_EQ(button->size(), QSize(70, 26));
    EXPECT_EQ(button->parentWidget(), form.ToolBar1);
}

TEST(BaseForms, SingleFormHasSairButtonAndEscapeMenu) {
    TF_Single_Form5 form;
    EXPECT_EQ(form.B_Sair->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(form.B_Sair->toolTip(), QStringLiteral("Fechar a tela"));
    EXPECT_EQ(form.Sair1->text(), QStringLiteral("&Sair"));
    EXPECT_EQ(form.Sair1->shortcut(), QKeySequence(Qt::Key_Escape));
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.B_Sair->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(BaseForms, EnterInATextBoxMovesToTheNextFieldInsteadOfClosing) {
    Form f;
    f.first->setFocus();
    ASSERT_TRUE(f.first->hasFocus());
    QTest::keyClick(f.first, Qt::Key_Return);
    EXPECT_TRUE(f.second->hasFocus());
    // The keypad Enter acts as Return: focus moves on to the multi-line text and the screen stays
    // open with no result.
    QTest::keyClick(f.second, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(f.memo->hasFocus());
    EXPECT_TRUE(f.form.isVisible());
    EXPECT_EQ(f.form.result(), 0);
}

TEST(BaseForms, EnterInAMultiLineTextIsALineBreak) {
    Form f;
    f.memo->setFocus();
    QTest::keyClicks(f.memo, QStringLiteral("um"));
    QTest::keyClick(f.memo, Qt::Key_Return);
    QTest::keyClicks(f.memo, QStringLiteral("dois"));
    EXPECT_EQ(f.memo->toPlainText(), QStringLiteral("um\ndois"));
    EXPECT_TRUE(f.memo->hasFocus());
}

TEST(BaseForms, EnterInAGridMovesToTheNextColumnAndWrapsToTheFirst) {
    Form f;
    f.grid->setFocus();
    // From column 1 of the last row Enter goes to column 2, then wraps to column 0 of the same row
    // instead of moving down.
    f.grid->setCurrentIndex(f.model.index(1, 1));
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->currentIndex(), f.model.index(1, 2));
    QTest::keyClick(f.grid, Qt::Key_Return);
    EXPECT_EQ(f.grid->currentIndex(), f.model.index(1, 0));
    EXPECT_TRUE(f.grid->hasFocus());
}

TEST(BaseForms, EscapeClosesTheScreen) {
    Form f;
    f.first->setFocus();
    // Escape in a text box reaches the screen's Sair action and hides it.
    QTest::keyClick(f.first, Qt::Key_Escape);
    EXPECT_FALSE(f.form.isVisible());
}
