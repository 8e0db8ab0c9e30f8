/*
 * Tests TF_Preview, the window that shows a Report through its ReportViewer: page buttons, the
 * page-number box, keyboard scrolling, the zoom list, modal Execute and printing. reportOf builds
 * a two-column report with the given number of rows. ShownPreview shows a preview of it
 * non-modally, waits until the window is exposed and settles pending events, so the viewer has
 * laid out its pages before any check. Keys are sent to the page box NumEdit1, which the tests
 * expect to keep focus and to drive the viewer.
 */
#include "dialogs/TF_Preview.h"
#include "tests/dialogs/QtTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using dialogs::report::Column;
using dialogs::report::Report;
using dialogs::report::ReportDefinition;
using dialogs::report::ReportViewer;
using testing_support::settle;
using testing_support::whenModalOpens;

namespace {

// Row codes are zero-padded to four digits in base 10, so row 7 reads ERROR_0007; with 200 rows
// the report is expected to span at least three pages.
std::shared_ptr<const Report> reportOf(int rows) {
    ReportDefinition definition;
    definition.title = QStringLiteral("Tabela de Erros do PLC / ERP");
    definition.columns = {Column{QStringLiteral("Código DataMatrix"), 1},
                          Column{QStringLiteral("Descrição do Erro"), 3}};
    for (int i = 0; i < rows; ++i) {
        definition.rows.push_back({QStringLiteral("ERROR_%1").arg(i, 4, 10, QLatin1Char('0')),
                                   QStringLiteral("Erro geral")});
    }
    return std::make_shared<Report>(definition);
}

// A preview shown (not modally) with a report of several pages.
struct ShownPreview {
    explicit ShownPreview(int rows = 200) : report(reportOf(rows)) {
        preview.resize(800, 600);
        preview.setReport(report);
        preview.show();
        preview.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&preview));
        // Settling after exposure lets queued layout and deferred events run before Executed is
        // checked.
        settle();
        EXPECT_TRUE(preview.Executed);
    }
    ReportViewer& viewer() { return *preview.ppViewer1; }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // Every key goes to the page box, the widget the tests expect to hold focus while the
        // preview is shown.
        QTest::keyClick(preview.NumEdit1, static_cast<Qt::Key>(k), m);
    }
    void zoom(int entry) {
        preview.AdrockComboBox1->setCurrentIndex(entry);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted by hand to reach the preview's handler.
        emit preview.AdrockComboBox1->activated(entry);
    }

    // Declared before preview, so it is constructed first and is destroyed after the preview that
    // shows it.
    std::shared_ptr<const Report> report;
    TF_Preview preview;
};

}  // namespace

TEST(Preview, OpensOnTheFirstPageAtPageWidth) {
    ShownPreview p;
    const int pages = p.report->pageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(p.preview.windowTitle(), QStringLiteral("Visualização"));
    EXPECT_EQ(p.viewer().currentPage(), 1);
    EXPECT_EQ(p.preview.NumEdit1->text(), QStringLiteral("1"));
    EXPECT_EQ(p.preview.L_Status->text(), QStringLiteral("Página 1 de %1").arg(pages));
    EXPECT_EQ(p.preview.AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));
    EXPECT_EQ(p.viewer().zoomMode(), ReportViewer::ZoomMode::PageWidth);
    // Page-width zoom must fit the page within the viewport while leaving less than 10% of it
    // empty; with an 800-pixel viewport, the page must be wider than 720 and at most 800 pixels.
    EXPECT_LE(p.viewer().pagePixelSize().width(), p.viewer().viewport()->width());
    EXPECT_GT(p.viewer().pagePixelSize().width(), p.viewer().viewport()->width() * 0.9);

    const QStringList entries = {QStringLiteral("Largura da Página"),
                                 QStringLiteral("Página Inteira"),
                                 QStringLiteral("Tamanho Normal"),
                                 QStringLiteral("10%"),
                                 QStringLiteral("25%"),
                                 QStringLiteral("50%"),
                                 QStringLiteral("75%"),
                                 QStringLiteral("100%"),
                                 QStringLiteral("150%")};
    // The list order matters: the TF_Preview index constants used by zoom() select these entries
    // by position.
    ASSERT_EQ(p.preview.AdrockComboBox1->count(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(p.preview.AdrockComboBox1->itemText(i), entries[i]);
    }
}

TEST(Preview, PageButtonsMoveBetweenPagesAndTheBoxFollows) {
    ShownPreview p;
    const int pages = p.report->pageCount();
    // SpeedButton6 goes to the last page, 4 to the previous one, 3 to the first and 5 to the next
    // one.
    p.preview.SpeedButton6->click();
    EXPECT_EQ(p.viewer().currentPage(), pages);
    EXPECT_EQ(p.preview.NumEdit1->text(), QString::number(pages));
    p.preview.SpeedButton4->click();
    EXPECT_EQ(p.viewer().currentPage(), pages - 1);
    p.preview.SpeedButton3->click();
    EXPECT_EQ(p.viewer().currentPage(), 1);
    // Previous on page 1 keeps the viewer on page 1 instead of wrapping around.
    p.preview.SpeedButton4->click();
    EXPECT_EQ(p.viewer().currentPage(), 1);
    p.preview.SpeedButton5->click();
    EXPECT_EQ(p.viewer().currentPage(), 2);
    EXPECT_EQ(p.preview.L_Status->text(), QStringLiteral("Página 2 de %1").arg(pages));
}

TEST(Preview, EnterInThePageBoxGoesToTheTypedPageWithinTheReport) {
    ShownPreview p;
    const int pages = p.report->pageCount();
    struct Case {
        QString typed;
        int page;
    };
    // Typed numbers are clamped to the report: 999 goes to the last page and 0 goes to page 1, and
    // the box is rewritten with the page actually shown.
    for (const Case& c : {Case{QStringLiteral("3"), 3}, Case{QStringLiteral("999"), pages},
                          Case{QStringLiteral("0"), 1}}) {
        p.preview.NumEdit1->setFocus();
        // Selecting all makes the typed text replace the previous number instead of being appended
        // to it.
        p.preview.NumEdit1->selectAll();
        QTest::keyClicks(p.preview.NumEdit1, c.typed);
        p.key(Qt::Key_Return);
        EXPECT_EQ(p.viewer().currentPage(), c.page) << c.typed.toStdString();
        EXPECT_EQ(p.preview.NumEdit1->text(), QString::number(c.page));
    }
}

TEST(Preview, PageKeysScrollWithinThePageAndCrossToTheNeighbours) {
    ShownPreview p;
    const int pages = p.report->pageCount();
    // At 150% the page is taller than the view, which the scroll checks need.
    p.zoom(TF_Preview::Zoom150);
    ASSERT_EQ(p.viewer().zoomMode(), ReportViewer::ZoomMode::Percentage);
    QScrollBar* bar = p.viewer().verticalScrollBar();
    // More than ten single steps of scroll range ensures that one PageDown of ten steps stays
    // within page 1.
    ASSERT_GT(bar->maximum(), 10 * bar->singleStep()) << "the page must be taller than the view";
    EXPECT_TRUE(p.preview.NumEdit1->hasFocus());

    // Down moves by one single step and PageDown by ten, as long as the page has room left.
    p.key(Qt::Key_Down);
    EXPECT_EQ(bar->value(), bar->singleStep());
    p.key(Qt::Key_Up);
    EXPECT_EQ(bar->value(), 0);
    p.key(Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), 10 * bar->singleStep());
    EXPECT_EQ(p.viewer().currentPage(), 1);

    p.key(Qt::Key_End);
    EXPECT_TRUE(p.viewer().atBottom());
    // PageDown at the bottom of a page crosses over to the top of the next page.
    p.key(Qt::Key_PageDown);
    EXPECT_EQ(p.viewer().currentPage(), 2);
    EXPECT_TRUE(p.viewer().atTop());

    // PageUp at the top of a page crosses back to the bottom of the previous page.
    p.key(Qt::Key_PageUp);
    EXPECT_EQ(p.viewer().currentPage(), 1);
    EXPECT_TRUE(p.viewer().atBottom());
    p.key(Qt::Key_Home);
    EXPECT_TRUE(p.viewer().atTop());
    EXPECT_EQ(p.viewer().currentPage(), 1);

    p.key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(p.viewer().currentPage(), pages);
    // On the last page, PageDown at the bottom has no page to cross to, so the view stays at the
    // bottom.
    p.key(Qt::Key_End);
    p.key(Qt::Key_PageDown);
    EXPECT_EQ(p.viewer().currentPage(), pages);
    EXPECT_TRUE(p.viewer().atBottom());

    // Ctrl+Home returns to page 1 and rewrites the page box to match.
    p.key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(p.viewer().currentPage(), 1);
    EXPECT_EQ(p.preview.NumEdit1->text(), QStringLiteral("1"));
}

TEST(Preview, ZoomListSetsTheZoomAndReturnsToThePageBox) {
    ShownPreview p;
    struct Case {
        int entry;
        double percent;
    };
    // Normal size is expected to be the same as 100%.
    for (const Case& c :
         {Case{TF_Preview::TamanhoNormal, 100}, Case{TF_Preview::Zoom10, 10},
          Case{TF_Preview::Zoom25, 25}, Case{TF_Preview::Zoom50, 50}, Case{TF_Preview::Zoom75, 75},
          Case{TF_Preview::Zoom100, 100}, Case{TF_Preview::Zoom150, 150}}) {
        p.preview.AdrockComboBox1->setFocus();
        p.zoom(c.entry);
        EXPECT_NEAR(p.viewer().zoomPercentage(), c.percent, 0.01) << c.entry;
        // Choosing a zoom gives the focus back to the page box, even though the zoom list had it.
        EXPECT_TRUE(p.preview.NumEdit1->hasFocus());
    }
    // Whole-page zoom fits both dimensions into the viewport, so there is no vertical scroll
    // range.
    p.zoom(TF_Preview::PaginaInteira);
    const QSize page = p.viewer().pagePixelSize();
    EXPECT_LE(page.height(), p.viewer().viewport()->height());
    EXPECT_LE(page.width(), p.viewer().viewport()->width());
    EXPECT_EQ(p.viewer().verticalScrollBar()->maximum(), 0);
}

TEST(Preview, ExecuteShowsTheReportModallyAndReturnsWhenClosed) {
    TF_Preview preview;
    int pagesShown = 0;
    bool executed = false;
    whenModalOpens([&](QWidget* modal) {
        // This runs inside Execute's modal loop; settling first lets the shown preview finish its
        // layout before it is read.
        settle();
        auto* shown = qobject_cast<TF_Preview*>(modal);
        ASSERT_NE(shown, nullptr);
        executed = shown->Executed;
        pagesShown = shown->ppViewer1->pageCount();
        shown->B_Sair->click();
    });
    preview.Execute(reportOf(10));
    EXPECT_TRUE(executed);
    // Ten rows are expected to fit on a single page.
    EXPECT_EQ(pagesShown, 1);
    // Execute returned only after B_Sair closed the window.
    EXPECT_FALSE(preview.isVisible());
}

TEST(Preview, PrintsTheReport) {
    QTemporaryDir dir;
    ShownPreview p(120);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
    // imprimir reports success through its return value; the output is then checked to be a PDF
    // file by its leading signature.
    ASSERT_TRUE(p.preview.imprimir(printer));
    QFile pdf(dir.filePath(QStringLiteral("preview.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}
