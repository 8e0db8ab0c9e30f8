/*
 * Tests Report's pagination, rendering and printing from ReportDefinition values. tableOf builds a
 * two-column table with a header field, a footer and a fixed print date, so the rendered pages do
 * not depend on the clock. expectRowsCovered walks every page's fragments and checks that each row
 * is split into consecutive pieces whose ends reach the row's full height. pdfPageCount counts
 * page objects in a written PDF, so that printed output can be compared with pageCount.
 */
#include "dialogs/report/Report.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using dialogs::report::Column;
using dialogs::report::Report;
using dialogs::report::ReportDefinition;

namespace {

ReportDefinition tableOf(int rows, const QString& text = QStringLiteral("texto")) {
    ReportDefinition definition;
    definition.title = QStringLiteral("Relação de teste");
    definition.headerFields = {{QStringLiteral("Empresa:"), QStringLiteral("ACME")}};
    definition.columns = {Column{QStringLiteral("Código"), 1, Qt::AlignCenter, 10},
                          Column{QStringLiteral("Descrição"), 3}};
    for (int i = 0; i < rows; ++i) {
        definition.rows.push_back({QString::number(i), text});
    }
    definition.footer = {QStringLiteral("Fabricante"),
                         QStringLiteral("Emissão:"),
                         QStringLiteral("dd/MM/yyyy"),
                         QStringLiteral("Pag.:"),
                         true,
                         8};
    definition.printedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    return definition;
}

// Every row appears exactly once, whole, in order, and no fragment leaves the body of its page.
void expectRowsCovered(const Report& report, int rows) {
    // A fragment covers from..to of its row's height; a 300-unit row split into 0–120 and 120–300
    // passes, because each piece starts where the last one ended and the final piece ends at
    // rowHeight.
    int row = 0;
    double reached = 0;
    for (int page = 0; page < report.pageCount(); ++page) {
        for (const Report::Fragment& f : report.fragments(page)) {
            // A new row may begin only after the previous one reached its full height, and no row
            // may be skipped.
            if (f.row != row) {
                EXPECT_NEAR(reached, report.rowHeight(row), 0.01) << "row " << row;
                EXPECT_EQ(f.row, row + 1);
                row = f.row;
                reached = 0;
            }
            EXPECT_NEAR(f.from, reached, 0.01);
            EXPECT_GT(f.to, f.from);
            reached = f.to;
        }
    }
    // With no rows the loop never runs and row stays 0, so the final check is skipped.
    if (rows > 0) {
        EXPECT_EQ(row, rows - 1);
        EXPECT_NEAR(reached, report.rowHeight(row), 0.01);
    }
}

int pdfPageCount(const QString& file) {
    QFile pdf(file);
    EXPECT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // Matches "/Type /Page" but not "/Type /Pages", the page-tree node, because the next character
    // must not be 's'.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    // fromLatin1 maps each byte to one character, so binary PDF data cannot break the search.
    return static_cast<int>(QString::fromLatin1(bytes).count(page));
}

}  // namespace

TEST(Report, EmptyReportHasOnePageWithHeaderAndFooter) {
    const Report report(tableOf(0));
    EXPECT_EQ(report.pageCount(), 1);
    EXPECT_TRUE(report.fragments(0).empty());
    const QImage page = report.renderPage(0, 72);
    // Something besides white paper is drawn: the title, the column titles and the footer.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Any pixel with a gray value below 128 counts as dark ink.
            dark += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 100);
}

TEST(Report, RowsFlowOntoFollowingPages) {
    const Report report(tableOf(200));
    EXPECT_GT(report.pageCount(), 2);
    expectRowsCovered(report, 200);
    // Short rows are never cut: each sits whole on one page.
    for (int page = 0; page < report.pageCount(); ++page) {
        for (const Report::Fragment& f : report.fragments(page)) {
            // An uncut row starts at 0 and ends at its full height.
            EXPECT_EQ(f.from, 0);
            EXPECT_NEAR(f.to, report.rowHeight(f.row), 0.01);
        }
    }
}

TEST(Report, MultiLineCellsAndLongTextsStretchTheirRow) {
    ReportDefinition definition = tableOf(3);
    definition.rows[1][1] = QStringLiteral("primeira\nsegunda");
    // 400 characters with no spaces must still wrap within the column, which makes this row taller
    // than the two-line one.
    definition.rows[2][1] = QString(400, QLatin1Char('x'));
    const Report report(definition);
    EXPECT_GT(report.rowHeight(1), report.rowHeight(0));
    EXPECT_GT(report.rowHeight(2), report.rowHeight(1));
}

TEST(Report, RowTallerThanAPageContinuesOnFollowingPages) {
    QStringList words;
    // Three thousand words make row 1 taller than one page.
    for (int i = 0; i < 3000; ++i) {
        words << QStringLiteral("palavra%1").arg(i);
    }
    ReportDefinition definition = tableOf(2);
    definition.rows[1][1] = words.join(QLatin1Char(' '));
    const Report report(definition);
    ASSERT_GT(report.pageCount(), 2);
    expectRowsCovered(report, 2);

    int cuts = 0;
    // The last page is excluded because it holds the final piece of row 1, which is not a cut.
    for (int page = 0; page + 1 < report.pageCount(); ++page) {
        for (const Report::Fragment& f : report.fragments(page)) {
            // A cut is a piece of row 1 that ends short of the row's full height.
            if (f.row == 1 && f.to < report.rowHeight(1) - 0.01) {
                ++cuts;
                EXPECT_GT(f.to - f.from, 0);
            }
        }
    }
    // Each page except the last ends with exactly one cut piece.
    EXPECT_EQ(cuts, report.pageCount() - 1);
}

TEST(Report, PrintsEveryPageOrTheChosenRangeToPdf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Report report(tableOf(150));
    ASSERT_GE(report.pageCount(), 3);

    QPrinter all(QPrinter::HighResolution);
    // preparePrinter is called before the output format and file are set on the printer.
    report.preparePrinter(all);
    all.setOutputFormat(QPrinter::PdfFormat);
    all.setOutputFileName(dir.filePath(QStringLiteral("all.pdf")));
    ASSERT_TRUE(report.print(all));
    EXPECT_EQ(pdfPageCount(dir.filePath(QStringLiteral("all.pdf"))), report.pageCount());

    QPrinter range(QPrinter::HighResolution);
    report.preparePrinter(range);
    range.setOutputFormat(QPrinter::PdfFormat);
    range.setOutputFileName(dir.filePath(QStringLiteral("range.pdf")));
    range.setPrintRange(QPrinter::PageRange);
    // Pages 2 to 3 inclusive give two pages in the PDF.
    range.setFromTo(2, 3);
    ASSERT_TRUE(report.print(range));
    EXPECT_EQ(pdfPageCount(dir.filePath(QStringLiteral("range.pdf"))), 2);
}

TEST(Report, LandscapeLetterPaperIsWiderThanTall) {
    ReportDefinition definition = tableOf(1);
    definition.pageSize = QPageSize(QPageSize::Letter);
    definition.orientation = QPageLayout::Landscape;
    const Report report(definition);
    // Landscape Letter paper is 11 by 8.5 inches, given in report units within one unit.
    EXPECT_NEAR(report.paperSize().width(), 11 * Report::kUnitsPerInch, 1);
    EXPECT_NEAR(report.paperSize().height(), 8.5 * Report::kUnitsPerInch, 1);
}
