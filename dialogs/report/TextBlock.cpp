/*
 * Lays a text out once into fixed-width lines and serves its height, line extents and drawing from
 * that one layout, so measuring and painting see the same lines; the constructor finishes the
 * layout before any other call.
 */
#include "dialogs/report/TextBlock.h"

#include <QPainter>
#include <QTextOption>

#include <algorithm>

namespace dialogs::report {

TextBlock::TextBlock(const QString& text, const QFont& font, double width, Qt::Alignment alignment)
    : layout_(std::make_unique<QTextLayout>()) {
    QString lines = text;
    lines.remove(QLatin1Char('\r'));
    // Dropping '\r' and turning '\n' into a line separator keeps one paragraph with forced breaks,
    // so "a\r\nb" gives two lines.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout_->setText(lines);
    layout_->setFont(font);
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);

    layout_->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) {
            break;
        }
        // A width of zero or less is raised to 1 so every line still gets a positive width.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_->endLayout();
    height_ = y;
}

std::vector<std::pair<double, double>> TextBlock::lineExtents() const {
    std::vector<std::pair<double, double>> extents;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        extents.emplace_back(line.y(), line.y() + line.height());
    }
    return extents;
}

void TextBlock::draw(QPainter& painter, const QPointF& topLeft) const {
    layout_->draw(&painter, topLeft);
}

double TextBlock::verticalOffset(Qt::Alignment alignment, double cellHeight, double textHeight,
                                 double padding) {
    // Bottom is checked before VCenter; with cell 30, text 12 and padding 4 the offset is 14 at
    // bottom, 9 centred and 4 otherwise.
    if (alignment & Qt::AlignBottom) {
        return cellHeight - padding - textHeight;
    }
    if (alignment & Qt::AlignVCenter) {
        return (cellHeight - textHeight) / 2;
    }
    return padding;
}

}  // namespace dialogs::report
