#pragma once

#include "platform/zpl/ZplLabel.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <vector>

namespace platform::zpl {

// One label drawn as the printer would print it: one pixel per printer dot, black ink on
// white. The picture is ^PW by ^LL dots; without ^PW it is four inches wide, without ^LL it
// ends a little below the lowest field.
struct RenderedLabel {
    QImage image;
    QStringList refused;  // what was not drawn (or only in part), one line each
    int copies = 1;       // ^PQ
    bool terminated = true;
};

// The largest picture drawn: 8.5 by 12 inches and no more than this many pixels; a larger
// label is cut and the cut is listed. One stream draws at most kMaxStreamPixels in all; the
// labels past that keep a null picture and say so.
inline constexpr qint64 kMaxPixels = 16'000'000;
inline constexpr qint64 kMaxStreamPixels = 2 * kMaxPixels;

// The printer resolutions a station's parameters name ("1", "2", "3").
int dpiForResolutionCode(const QString& code);

// Draws every label of a stream of printer bytes at `dpi` dots per inch (203, 300 or 600;
// other values are held to 100..1200). Needs a QGuiApplication for its fonts. Bytes that hold
// no label give one empty picture with the refusals, so nothing passes unseen.
std::vector<RenderedLabel> renderZpl(const QByteArray& bytes, int dpi);

// Draws one parsed label.
RenderedLabel renderLabel(const Label& label, int dpi);

}  // namespace platform::zpl
