#pragma once

#include "platform/zpl/ZplLabel.h"

#include <QGlyphRun>
#include <QRawFont>
#include <QSizeF>
#include <QStringList>

#include <vector>

class QPainter;

namespace platform::zpl {

// The faces the labels are drawn with, loaded once per drawing from the font files read once
// per process. Font engines are made and dropped by the drawing that uses them, so none
// outlives the application object.
class FontFaces {
public:
    const QRawFont& scalable();
    const QRawFont& mono();

private:
    QRawFont scalable_;
    QRawFont mono_;
};

// One text field laid out in its own frame: the top-left corner of its box at (0, 0), lines
// downwards. Font 0 is DejaVu Sans Condensed Bold (Debian's fonts-dejavu-extra), the bitmap
// fonts are DejaVu Sans Mono at their cell sizes; fonts scale horizontally to the asked width.
class TextShape {
public:
    TextShape(const Element& e, FontFaces& faces, QStringList& refused);

    QSizeF size() const { return size_; }
    // Where the first line's baseline lies below the top of the box; ^FT places this point.
    double firstBaseline() const { return ascent_; }
    double lastBaseline() const { return ascent_ + (lineCount_ - 1) * lineStep_; }
    void draw(QPainter& p) const;

private:
    struct Line {
        QGlyphRun run;
        double x = 0;
        double y = 0;
    };
    QRawFont font_;
    double scaleX_ = 1;
    double ascent_ = 0;
    double lineStep_ = 0;
    int lineCount_ = 1;
    QSizeF size_;
    std::vector<Line> lines_;
};

// Whether the font files for font 0 are present (the picture falls back to the system's font).
bool zplFontsAvailable();

}  // namespace platform::zpl
