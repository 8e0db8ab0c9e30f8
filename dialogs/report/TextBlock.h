#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace dialogs::report {

// A text laid out in lines of a fixed width: '\n' starts a new line and long lines wrap at word
// boundaries (or anywhere when a word is wider than the line). Laying out the same text with
// the same font and width always gives the same lines, so the report's layout and its painting
// agree.
class TextBlock {
public:
    TextBlock(const QString& text, const QFont& font, double width, Qt::Alignment alignment);

    double height() const { return height_; }
    // Top and bottom of each line, measured from the block's top.
    std::vector<std::pair<double, double>> lineExtents() const;
    void draw(QPainter& painter, const QPointF& topLeft) const;

    // Where a block of `textHeight` starts inside a cell of `cellHeight` with `padding`.
    static double verticalOffset(Qt::Alignment alignment, double cellHeight, double textHeight,
                                 double padding);

private:
    std::unique_ptr<QTextLayout> layout_;
    double height_ = 0;
};

}  // namespace dialogs::report
