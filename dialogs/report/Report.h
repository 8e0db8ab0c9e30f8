#pragma once

#include "dialogs/report/ReportDefinition.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <vector>

class QPainter;
class QPrinter;

namespace dialogs::report {

// A report laid out into pages. Geometry is kept in report units of 1/300 inch, so the same
// layout paints on the screen at any zoom and on any printer; fonts are sized in those units.
class Report {
public:
    static constexpr double kUnitsPerInch = 300;

    explicit Report(ReportDefinition definition);

    const ReportDefinition& definition() const { return definition_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    // The whole sheet of paper, in report units.
    QSizeF paperSize() const { return paper_; }
    // The moment shown in the footer.
    const QDateTime& printedAt() const { return printedAt_; }

    // Paints page `index` (0-based) with the painter's coordinates in report units and the
    // origin at the paper's top left corner.
    void paintPage(QPainter& painter, int index) const;
    // The page as a picture of `dotsPerInch` resolution on white paper.
    QImage renderPage(int index, double dotsPerInch) const;
    // Sets the printer's paper and orientation to the report's; the operator may still change
    // them in the print dialog, and print() then scales the pages to the chosen paper.
    void preparePrinter(QPrinter& printer) const;
    // Prints every page, or the range chosen in the printer's settings, on `printer`, scaled
    // to its paper. Returns false when the printer could not be started.
    bool print(QPrinter& printer) const;

    // Which rows, or parts of rows, a page holds; exposed for tests and the viewer's status.
    struct Fragment {
        int row = 0;
        double top = 0;   // where the fragment starts on the page
        double from = 0;  // the part of the row it shows, measured from the row's top
        double to = 0;
    };
    const std::vector<Fragment>& fragments(int index) const { return pages_.at(index); }
    double rowHeight(int row) const { return rowHeights_.at(row); }

private:
    struct CellLines {
        std::vector<std::pair<double, double>> lines;  // top and bottom, in row coordinates
    };

    void layout();
    QFont font(double points, bool bold = false) const;
    std::vector<double> columnWidths() const;
    QSizeF logoSize() const;
    double breakPoint(int row, double from, double limit) const;
    void paintHeader(QPainter& painter) const;
    void paintColumnTitles(QPainter& painter) const;
    void paintFragment(QPainter& painter, const Fragment& fragment) const;
    void paintFooter(QPainter& painter, int index) const;

    ReportDefinition definition_;
    QDateTime printedAt_;
    QSizeF paper_;
    QRectF content_;  // the paper inside its margins
    double titleBlockHeight_ = 0;
    double headerFieldsHeight_ = 0;
    double columnTitlesHeight_ = 0;
    double footerHeight_ = 0;
    double bodyTop_ = 0;
    double bodyBottom_ = 0;
    std::vector<double> rowHeights_;
    std::vector<std::vector<CellLines>> cellLines_;
    std::vector<std::vector<Fragment>> pages_;
};

}  // namespace dialogs::report
