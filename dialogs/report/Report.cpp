/*
 * Lays out a tabular report once, in the constructor, and then paints any page on demand. layout()
 * fixes the paper and content rectangle and the heights of the title block, header fields, column
 * titles and footer. It then measures every row and the line extents of each cell, and splits the
 * rows into per-page fragments, cutting rows that do not fit between text lines where it can.
 * paintPage repaints the header, column titles, the page's fragments and the footer from that
 * stored geometry, measuring the text again with the same fonts. renderPage and print only scale a
 * painter from report units to the device.
 */
#include "dialogs/report/Report.h"

#include "dialogs/report/TextBlock.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <numeric>

namespace dialogs::report {

namespace {

constexpr double kPadding = 8;       // inside a cell, about 0.7 mm
constexpr double kGap = 24;          // between the blocks of a page, about 2 mm
constexpr double kLogoHeight = 180;  // 15 mm
// The smallest body height kept between the page headings and the footer, even when margins and
// headings leave less.
constexpr double kMinimumBody = 100;
// Tolerance for comparing summed positions, so rounding does not force a needless page or a sliver
// of a fragment.
constexpr double kEpsilon = 0.01;
const QColor kTitleShade(230, 230, 230);

double millimetres(double mm) {
    // For example, a 10 mm margin gives 10 / 25.4 * 300 ≈ 118.1 units.
    return mm / 25.4 * Report::kUnitsPerInch;
}

}  // namespace

Report::Report(ReportDefinition definition) : definition_(std::move(definition)) {
    layout();
}

QFont Report::font(double points, bool bold) const {
    QFont f(definition_.fontFamily.isEmpty() ? QGuiApplication::font().family()
                                             : definition_.fontFamily);
    // Points are 1/72 inch, so at 300 units per inch 8 pt gives 8 * 300 / 72 ≈ 33.3, rounded to
    // 33. The minimum of 1 keeps zero or negative sizes out of setPixelSize.
    f.setPixelSize(std::max(1, qRound(points * kUnitsPerInch / 72.0)));
    f.setBold(bold);
    // Unhinted glyphs keep the same proportions at every zoom and on every printer, so the
    // lines break where the layout said they would.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::vector<double> Report::columnWidths() const {
    const auto& columns = definition_.columns;
    // Negative shares count as zero. For example, shares 1, 2 and 1 on a content width of 2400
    // give 600, 1200 and 600.
    const double total =
        std::accumulate(columns.begin(), columns.end(), 0.0,
                        [](double sum, const Column& c) { return sum + std::max(0.0, c.width); });
    std::vector<double> widths;
    for (const Column& c : columns) {
        // When no share is positive, the columns split the width evenly.
        widths.push_back(total > 0 ? content_.width() * std::max(0.0, c.width) / total
                                   : content_.width() / columns.size());
    }
    return widths;
}

void Report::layout() {
    printedAt_ =
        definition_.printedAt.isValid() ? definition_.printedAt : QDateTime::currentDateTime();
    // An invalid page size falls back to A4, which scaled from points gives a sheet of about 2480
    // × 3508 units in portrait.
    QSizeF points = definition_.pageSize.isValid()
                        ? definition_.pageSize.size(QPageSize::Point)
                        : QPageSize(QPageSize::A4).size(QPageSize::Point);
    if (definition_.orientation == QPageLayout::Landscape) {
        // Landscape swaps the portrait width and height.
        points.transpose();
    }
    paper_ = points * (kUnitsPerInch / 72.0);
    const QMarginsF& m = definition_.marginsMillimetres;
    content_ = QRectF(millimetres(m.left()), millimetres(m.top()),
                      paper_.width() - millimetres(m.left()) - millimetres(m.right()),
                      paper_.height() - millimetres(m.top()) - millimetres(m.bottom()));

    // The title block: the logo at the left, the title centred over the page.
    const double logoWidth = definition_.logo.isNull() ? 0 : logoSize().width();
    // The title keeps a band as wide as the logo plus a gap on both sides, so it is centred over
    // the page rather than over the space beside the logo. paintHeader computes the same width,
    // and the two must agree or the title would wrap differently from how it was measured.
    const double titleWidth = std::max(1.0, content_.width() - 2 * (logoWidth + kGap));
    const double titleHeight =
        definition_.title.isEmpty()
            ? 0
            : TextBlock(definition_.title, font(definition_.titlePoints, true), titleWidth,
                        Qt::AlignHCenter)
                  .height();
    // The block is as tall as the taller of title and logo. With an empty title and a null logo it
    // stays zero and gets no gap.
    titleBlockHeight_ = std::max(titleHeight, definition_.logo.isNull() ? 0.0 : kLogoHeight);
    if (titleBlockHeight_ > 0) {
        titleBlockHeight_ += kGap;
    }

    headerFieldsHeight_ = 0;
    if (!definition_.headerFields.empty()) {
        const QFontMetricsF metrics(font(definition_.headerFieldPoints, true));
        // One line per field at the bold label font's line spacing, the same step paintHeader
        // advances by.
        headerFieldsHeight_ =
            metrics.lineSpacing() * static_cast<double>(definition_.headerFields.size()) + kGap;
    }

    const std::vector<double> widths = columnWidths();
    columnTitlesHeight_ = 0;
    for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
        const TextBlock title(definition_.columns[c].title,
                              font(definition_.columnTitlePoints, true), widths[c] - 2 * kPadding,
                              definition_.columns[c].alignment);
        // The title row takes the tallest column title plus padding above and below.
        columnTitlesHeight_ = std::max(columnTitlesHeight_, title.height() + 2 * kPadding);
    }

    footerHeight_ = QFontMetricsF(font(definition_.footer.fontPoints)).lineSpacing() + kGap;
    bodyTop_ = content_.top() + titleBlockHeight_ + headerFieldsHeight_ + columnTitlesHeight_;
    // The body always keeps at least kMinimumBody, even when that reaches into the footer or past
    // the bottom margin.
    bodyBottom_ = std::max(content_.bottom() - footerHeight_, bodyTop_ + kMinimumBody);

    // Every row is as tall as its tallest cell; the positions of the cells' lines tell where a
    // row taller than a page may be cut without cutting through a line of text.
    rowHeights_.clear();
    cellLines_.clear();
    for (const QStringList& row : definition_.rows) {
        std::vector<TextBlock> blocks;
        double height = 0;
        for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
            const Column& column = definition_.columns[c];
            // A row with fewer texts than columns gets empty cells, and texts beyond the last
            // column are ignored.
            blocks.emplace_back(c < static_cast<std::size_t>(row.size()) ? row[c] : QString(),
                                font(column.fontPoints), widths[c] - 2 * kPadding,
                                column.alignment);
            height = std::max(height, blocks.back().height() + 2 * kPadding);
        }
        std::vector<CellLines> cells;
        for (std::size_t c = 0; c < blocks.size(); ++c) {
            // The offset places the block in the row by its alignment, so the stored line
            // positions are measured from the row's top, as breakPoint and Fragment::from expect.
            const double offset = TextBlock::verticalOffset(definition_.columns[c].alignment,
                                                            height, blocks[c].height(), kPadding);
            CellLines lines;
            for (const auto& [top, bottom] : blocks[c].lineExtents()) {
                lines.lines.emplace_back(offset + top, offset + bottom);
            }
            cells.push_back(std::move(lines));
        }
        rowHeights_.push_back(height);
        cellLines_.push_back(std::move(cells));
    }

    // pages_ starts with one empty page, so a report with no rows still has one page with headings
    // and footer.
    pages_.assign(1, {});
    const double bodyHeight = bodyBottom_ - bodyTop_;
    double y = bodyTop_;
    auto newPage = [&] {
        pages_.emplace_back();
        y = bodyTop_;
    };
    for (int r = 0; r < static_cast<int>(rowHeights_.size()); ++r) {
        const double height = rowHeights_[r];
        double from = 0;
        // from is how much of row r is already placed, and each pass places either the rest or one
        // more slice.
        while (from < height - kEpsilon) {
            const double available = bodyBottom_ - y;
            const double rest = height - from;
            // For example, with y 300 above bodyBottom_ and a row of 250, the whole row fits and y
            // moves down by 250.
            if (rest <= available + kEpsilon) {
                pages_.back().push_back({r, y, from, height});
                y += rest;
                break;
            }
            const bool pageHasContent = !pages_.back().empty();
            // A row that would fit on a fresh page starts one rather than being split. Only rows
            // taller than a whole body, or rows on an empty page, are cut.
            if (pageHasContent && rest <= bodyHeight + kEpsilon) {
                newPage();
                continue;
            }
            // A cut at from means not even the first line of the remaining part fits in the space
            // left.
            double cut = breakPoint(r, from, from + available);
            if (cut <= from + kEpsilon) {
                // With content already on the page, the row moves to a fresh page where that line
                // may fit.
                if (pageHasContent) {
                    newPage();
                    continue;
                }
                cut = from + available;  // a single line taller than a page: cut through it
            }
            // The fragment shows the slice [from, cut) at y, and the rest continues from cut at
            // the top of a new page.
            pages_.back().push_back({r, y, from, cut});
            from = cut;
            newPage();
        }
    }
}

QSizeF Report::logoSize() const {
    const QImage& logo = definition_.logo;
    if (logo.isNull() || logo.height() == 0) {
        return {};
    }
    // The logo keeps its aspect ratio at kLogoHeight but is no wider than a quarter of the
    // content. For example, a 400×200 image becomes 360 wide unless the content is under 1440
    // wide, in which case it is squeezed.
    const double width = std::min(kLogoHeight * logo.width() / logo.height(), content_.width() / 4);
    return {width, kLogoHeight};
}

double Report::breakPoint(int row, double from, double limit) const {
    double cut = limit;
    bool moved = true;
    // The scan repeats until no line straddles the cut, because raising the cut to one cell's line
    // top can make it fall through a line of another cell. Lines starting above from were shown
    // already and are ignored.
    while (moved) {
        moved = false;
        for (const CellLines& cell : cellLines_[row]) {
            for (const auto& [top, bottom] : cell.lines) {
                if (top < cut - kEpsilon && bottom > cut + kEpsilon && top >= from - kEpsilon) {
                    cut = top;
                    moved = true;
                }
            }
        }
    }
    return cut;
}

void Report::paintPage(QPainter& painter, int index) const {
    // An out-of-range page paints nothing.
    if (index < 0 || index >= pageCount()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 2-unit pen, about 0.17 mm, draws every border and rule on the page.
    painter.setPen(QPen(Qt::black, 2));
    paintHeader(painter);
    paintColumnTitles(painter);
    for (const Fragment& fragment : pages_[index]) {
        paintFragment(painter, fragment);
    }
    paintFooter(painter, index);
    painter.restore();
}

void Report::paintHeader(QPainter& painter) const {
    const QSizeF logo = logoSize();
    if (!logo.isEmpty()) {
        painter.drawImage(QRectF(content_.topLeft(), logo), definition_.logo);
    }
    if (!definition_.title.isEmpty()) {
        const double side = logo.isEmpty() ? 0 : logo.width() + kGap;
        const double width = std::max(1.0, content_.width() - 2 * side);
        const TextBlock title(definition_.title, font(definition_.titlePoints, true), width,
                              Qt::AlignHCenter);
        // The title is centred vertically within the block, leaving out its trailing gap.
        const double blockHeight = titleBlockHeight_ - kGap;
        title.draw(painter, QPointF(content_.left() + side,
                                    content_.top() + (blockHeight - title.height()) / 2));
    }
    double y = content_.top() + titleBlockHeight_;
    const QFont labelFont = font(definition_.headerFieldPoints, true);
    const QFont valueFont = font(definition_.headerFieldPoints);
    const QFontMetricsF labelMetrics(labelFont);
    for (const HeaderField& field : definition_.headerFields) {
        painter.setFont(labelFont);
        painter.drawText(QPointF(content_.left(), y + labelMetrics.ascent()), field.label);
        const double valueX =
            content_.left() + labelMetrics.horizontalAdvance(field.label + QLatin1Char(' '));
        painter.setFont(valueFont);
        painter.drawText(QPointF(valueX, y + labelMetrics.ascent()), field.value);
        y += labelMetrics.lineSpacing();
    }
}

void Report::paintColumnTitles(QPainter& painter) const {
    if (definition_.columns.empty()) {
        return;
    }
    const std::vector<double> widths = columnWidths();
    // The column titles end exactly where the body begins, on every page.
    const double top = bodyTop_ - columnTitlesHeight_;
    double x = content_.left();
    for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
        const Column& column = definition_.columns[c];
        const QRectF cell(x, top, widths[c], columnTitlesHeight_);
        painter.fillRect(cell, kTitleShade);
        painter.drawRect(cell);
        const TextBlock title(column.title, font(definition_.columnTitlePoints, true),
                              widths[c] - 2 * kPadding, column.alignment);
        title.draw(painter, QPointF(x + kPadding,
                                    top + TextBlock::verticalOffset(column.alignment, cell.height(),
                                                                    title.height(), kPadding)));
        x += widths[c];
    }
}

void Report::paintFragment(QPainter& painter, const Fragment& fragment) const {
    const std::vector<double> widths = columnWidths();
    const QStringList& row = definition_.rows[fragment.row];
    // rowTop is where the row's top would lie if drawn whole, above fragment.top for a continued
    // slice. Text drawn from there and clipped shows exactly the part [from, to).
    const double rowTop = fragment.top - fragment.from;
    const double height = rowHeights_[fragment.row];
    const QRectF visible(content_.left(), fragment.top, content_.width(),
                         fragment.to - fragment.from);

    painter.save();
    painter.setClipRect(visible);
    double x = content_.left();
    for (std::size_t c = 0; c < definition_.columns.size(); ++c) {
        const Column& column = definition_.columns[c];
        const TextBlock text(c < static_cast<std::size_t>(row.size()) ? row[c] : QString(),
                             font(column.fontPoints), widths[c] - 2 * kPadding, column.alignment);
        text.draw(painter, QPointF(x + kPadding,
                                   rowTop + TextBlock::verticalOffset(column.alignment, height,
                                                                      text.height(), kPadding)));
        x += widths[c];
    }
    painter.restore();

    if (definition_.borderedRows) {
        // Each fragment gets its own border, so a row split over pages is closed at both cut
        // edges.
        painter.drawRect(visible);
        double lineX = content_.left();
        for (std::size_t c = 0; c + 1 < widths.size(); ++c) {
            lineX += widths[c];
            painter.drawLine(QPointF(lineX, visible.top()), QPointF(lineX, visible.bottom()));
        }
    }
}

void Report::paintFooter(QPainter& painter, int index) const {
    const Footer& footer = definition_.footer;
    const QFont f = font(footer.fontPoints);
    const QFontMetricsF metrics(f);
    // The rule sits a third of a gap above the text band at the content bottom, inside the
    // footerHeight_ of line spacing plus kGap that layout reserved.
    const double lineY = content_.bottom() - metrics.lineSpacing() - kGap / 3;
    painter.drawLine(QPointF(content_.left(), lineY), QPointF(content_.right(), lineY));
    painter.setFont(f);
    const QRectF band(content_.left(), content_.bottom() - metrics.lineSpacing(), content_.width(),
                      metrics.lineSpacing());
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, footer.caption);

    QString printed = printedAt_.toString(footer.printedFormat);
    if (!footer.printedLabel.isEmpty()) {
        printed = footer.printedLabel + QLatin1Char(' ') + printed;
    }
    painter.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, printed);

    // For example, index 2 of 7 pages with the label "Pag.:" gives "Pag.: 3/7".
    QString page = QString::number(index + 1);
    if (footer.showPageCount) {
        page += QLatin1Char('/') + QString::number(pageCount());
    }
    if (!footer.pageLabel.isEmpty()) {
        page = footer.pageLabel + QLatin1Char(' ') + page;
    }
    painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, page);
}

QImage Report::renderPage(int index, double dotsPerInch) const {
    // For example, 96 dpi gives a scale of 0.32, so an A4 page of about 2480×3508 units becomes
    // about 794×1123 pixels.
    const double scale = dotsPerInch / kUnitsPerInch;
    QImage image((paper_ * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paintPage(painter, index);
    return image;
}

void Report::preparePrinter(QPrinter& printer) const {
    printer.setPageSize(definition_.pageSize);
    printer.setPageOrientation(definition_.orientation);
    printer.setFullPage(true);
    // From and to set to 0 mean no page range, so the print dialog starts with all pages.
    printer.setFromTo(0, 0);
}

bool Report::print(QPrinter& printer) const {
    // In full-page mode the device origin is the paper's corner, matching paintPage's origin, and
    // the margins come from the report itself.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        return false;
    }
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // The smaller ratio keeps the page's proportions on paper of another size or shape.
    const double scale = std::min(paper.width() / paper_.width(), paper.height() / paper_.height());
    int first = 1;
    int last = pageCount();
    // The printer's range is 1-based, and a toPage of 0 means up to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pageCount(), printer.toPage() > 0 ? printer.toPage() : pageCount());
    }
    for (int page = first; page <= last; ++page) {
        // A new sheet is requested only between pages.
        if (page != first && !printer.newPage()) {
            return false;
        }
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, page - 1);
        painter.restore();
    }
    return painter.end();
}

}  // namespace dialogs::report
