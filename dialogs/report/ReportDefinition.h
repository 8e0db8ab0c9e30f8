#pragma once

#include <QDateTime>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace dialogs::report {

// One column of a report's table.
struct Column {
    QString title;
    double width = 1;  // share of the table's width, relative to the other columns
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    double fontPoints = 8;  // the detail cells' font size
};

// A "label: value" line under the report's title, e.g. the company or the period.
struct HeaderField {
    QString label;
    QString value;
};

// The footer printed on every page: the maker's caption on the left, the moment of printing in
// the middle, the page number on the right.
struct Footer {
    QString caption;
    QString printedLabel;  // e.g. "Emissão:"
    QString printedFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");
    QString pageLabel;          // e.g. "Pag.:"
    bool showPageCount = true;  // "3/7" rather than "3"
    double fontPoints = 8;
};

// A tabular report described as data: header with title and optional logo, column titles,
// bordered detail rows (a cell may hold several lines, separated by '\n', and long texts wrap
// and stretch their row), and a footer. Rows taller than a page continue on the next one.
struct ReportDefinition {
    QString title;
    double titlePoints = 14;
    QImage logo;  // drawn at the left of the title when not null
    std::vector<HeaderField> headerFields;
    double headerFieldPoints = 9;

    std::vector<Column> columns;
    double columnTitlePoints = 8;
    bool borderedRows = true;
    std::vector<QStringList> rows;  // one text per column

    Footer footer;
    QDateTime printedAt;  // the moment shown in the footer; when invalid, the time of layout

    QPageSize pageSize = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF marginsMillimetres = QMarginsF(10, 10, 10, 10);
    QString fontFamily;  // empty: the application's default font family
};

}  // namespace dialogs::report
