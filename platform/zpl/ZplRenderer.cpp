/*
 * Turns parsed labels into pictures. Each element first becomes a Shape in its own frame: a size,
 * an anchor point, and a closure that paints it. renderLabel turns each shape by its rotation and
 * moves it to the field origin, subtracting the turned anchor for typeset fields. It records the
 * lowest edge so a label without a length can be sized, then paints every shape in element order
 * onto a white RGB32 image. renderZpl parses the bytes and draws labels until the stream's pixel
 * budget is spent, with the document's refusals placed ahead of the first label's. Text and
 * barcode layout append their refusals to the label's list through the QStringList they are
 * handed.
 */
#include "platform/zpl/ZplRenderer.h"

#include "platform/zpl/ZplBarcode.h"
#include "platform/zpl/ZplParser.h"
#include "platform/zpl/ZplText.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace platform::zpl {

namespace {

// An element laid out in its own frame: its size, the point ^FT places, and how to draw it.
struct Shape {
    QSizeF size;
    QPointF anchor;
    std::function<void(QPainter&)> draw;
};

// Maps a frame of size `s` turned by `r` onto its bounding box with the top-left at (0, 0).
QTransform turn(Rotation r, QSizeF s) {
    switch (r) {
        case Rotation::R:
            return QTransform(0, 1, -1, 0, s.height(), 0);
        case Rotation::I:
            return QTransform(-1, 0, 0, -1, s.width(), s.height());
        case Rotation::B:
            return QTransform(0, -1, 1, 0, 0, s.width());
        case Rotation::N:
            break;
    }
    return QTransform();
}

// Drops rectangles without positive width and height. Such rectangles arise when a border's inner
// strips have no room left.
void fillRect(QPainter& p, double x, double y, double w, double h) {
    if (w > 0 && h > 0) {
        p.fillRect(QRectF(x, y, w, h), p.brush());
    }
}

Shape boxShape(const Element& e) {
    Shape s;
    s.size = QSizeF(e.width, e.height);
    // Graphic fields anchor at their bottom-left corner.
    s.anchor = QPointF(0, e.height);
    s.draw = [e](QPainter& p) {
        const double w = e.width;
        const double h = e.height;
        const double t = e.thickness;
        if (e.rounding > 0) {
            // The rounding counts eighths of half the shorter side. A 200 by 100 box with rounding
            // 4 gets radius 50 × 4/8 = 25; rounding 8 gives 50.
            const double radius = std::min(w, h) / 2.0 * e.rounding / 8.0;
            QPainterPath outer;
            outer.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
            QPainterPath inner;
            // A hole is cut only while the border leaves room inside. Otherwise the whole rounded
            // outline is filled. The inner radius shrinks by the thickness but never below zero.
            if (2 * t < std::min(w, h)) {
                const double ir = std::max(0.0, radius - t);
                inner.addRoundedRect(QRectF(t, t, w - 2 * t, h - 2 * t), ir, ir);
            }
            p.fillPath(outer.subtracted(inner), p.brush());
            return;
        }
        // A border at least half as thick as a side covers the whole box, so it is filled solid.
        if (2 * t >= w || 2 * t >= h) {
            fillRect(p, 0, 0, w, h);
            return;
        }
        // Top and bottom strips span the full width and the side strips fit between them, so no
        // dot is painted twice. That matters for reversed fields, where painting a dot twice under
        // Difference composition would cancel the ink.
        fillRect(p, 0, 0, w, t);
        fillRect(p, 0, h - t, w, t);
        fillRect(p, 0, t, t, h - 2 * t);
        fillRect(p, w - t, t, t, h - 2 * t);
    };
    return s;
}

Shape ellipseShape(const Element& e) {
    Shape s;
    s.size = QSizeF(e.width, e.height);
    s.anchor = QPointF(0, e.height);
    s.draw = [e](QPainter& p) {
        QPainterPath outer;
        outer.addEllipse(QRectF(0, 0, e.width, e.height));
        QPainterPath inner;
        const double t = e.thickness;
        // As with boxes, the hole appears only when the thickness leaves an inner ellipse.
        if (2 * t < std::min(e.width, e.height)) {
            inner.addEllipse(QRectF(t, t, e.width - 2 * t, e.height - 2 * t));
        }
        p.fillPath(outer.subtracted(inner), p.brush());
    };
    return s;
}

Shape diagonalShape(const Element& e) {
    Shape s;
    s.size = QSizeF(e.width, e.height);
    s.anchor = QPointF(0, e.height);
    s.draw = [e](QPainter& p) {
        const double w = e.width;
        const double h = e.height;
        const double t = e.thickness;
        QPolygonF poly;
        // A parallelogram whose top and bottom edges are `t` dots wide. Left-leaning runs from the
        // top-left corner to the bottom-right; otherwise it runs from the bottom-left to the
        // top-right.
        if (e.leftLeaning) {
            poly << QPointF(0, 0) << QPointF(t, 0) << QPointF(w, h) << QPointF(w - t, h);
        } else {
            poly << QPointF(0, h) << QPointF(t, h) << QPointF(w, 0) << QPointF(w - t, 0);
        }
        QPainterPath path;
        path.addPolygon(poly);
        p.fillPath(path, p.brush());
    };
    return s;
}

Shape textShape(const Element& e, FontFaces& faces, QStringList& refused) {
    // Held by shared_ptr so every copy of the Shape's closure shares one layout.
    auto text = std::make_shared<TextShape>(e, faces, refused);
    Shape s;
    s.size = text->size();
    // A ^FB block is placed by the baseline of its last reserved line; plain text is placed by its
    // first.
    s.anchor = QPointF(0, e.block.active ? text->lastBaseline() : text->firstBaseline());
    s.draw = [text](QPainter& p) {
        p.setRenderHint(QPainter::TextAntialiasing, true);
        text->draw(p);
    };
    return s;
}

// Draws the dark modules as rectangles, one per run of dark modules in a row.
void drawModules(QPainter& p, const ModuleMatrix& m, double x0, double y0, double moduleW,
                 double rowH) {
    // Merging each run of dark modules into one rectangle paints each dot once. A row 1101 gives a
    // rectangle two modules wide at column 0 and one module wide at column 3.
    for (int r = 0; r < m.rows; ++r) {
        int c = 0;
        while (c < m.columns) {
            if (!m.at(r, c)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < m.columns && m.at(r, c)) {
                ++c;
            }
            fillRect(p, x0 + start * moduleW, y0 + r * rowH, (c - start) * moduleW, rowH);
        }
    }
}

std::optional<Shape> barcodeShape(const Element& e, FontFaces& faces, QStringList& refused) {
    auto m = std::make_shared<ModuleMatrix>(encodeBarcode(e));
    // An empty matrix means the encoder refused the data. The refusal quotes at most 40 characters
    // of the text, followed by the encoder's error.
    if (m->empty()) {
        refused << QStringLiteral("barcode at %1,%2 \"%3\" not drawn: %4")
                       .arg(e.x)
                       .arg(e.y)
                       .arg(e.humanText.left(40), m->error);
        return std::nullopt;
    }
    Shape s;
    // Two-dimensional codes get square modules `magnification` dots wide and no interpretation
    // line.
    const bool matrix = e.symbology == Symbology::QrCode || e.symbology == Symbology::DataMatrix;
    if (matrix) {
        const double mag = e.magnification;
        s.size = QSizeF(m->columns * mag, m->rows * mag);
        s.anchor = QPointF(0, s.size.height());
        s.draw = [m, mag](QPainter& p) { drawModules(p, *m, 0, 0, mag, mag); };
        return s;
    }
    const double mw = e.moduleWidth;
    const double bars = e.barHeight;
    const double width = m->columns * mw;
    std::shared_ptr<TextShape> line;
    if (e.interpretation) {
        Element t;
        // The interpretation line uses font 0, at least 10 dots high and growing with the module
        // width: module 2 gives 20 dots, module 1 gives 11. Its width 0 leaves the font
        // unstretched.
        t.font = FontRequest{'0', static_cast<int>(std::max(10.0, 9 * mw + 2)), 0};
        // Prefers the text the encoder reports, falling back to the field's own data.
        t.text = m->text.isEmpty() ? e.humanText : m->text;
        // A one-line block as wide as the bars, centred.
        t.block = TextBlock{true, static_cast<int>(width), 1, 0, 'C'};
        line = std::make_shared<TextShape>(t, faces, refused);
    }
    // The text sits one module's width away from the bars, so that gap counts in the height.
    const double textH = line ? line->size().height() + mw : 0;
    const double barsTop = e.interpretationAbove ? textH : 0;
    s.size = QSizeF(width, bars + textH);
    // The anchor is the bars' bottom-left corner whether the text is above or below.
    s.anchor = QPointF(0, barsTop + bars);
    s.draw = [m, line, mw, bars, barsTop, above = e.interpretationAbove](QPainter& p) {
        drawModules(p, *m, 0, barsTop, mw, bars);
        if (line) {
            p.save();
            // Text below starts one module under the bars; text above starts at the top of the
            // frame.
            p.translate(0, above ? 0 : bars + mw);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            line->draw(p);
            p.restore();
        }
    };
    return s;
}

// Only a barcode the encoder refused, or an unlisted kind, yields no shape.
std::optional<Shape> shapeOf(const Element& e, FontFaces& faces, QStringList& refused) {
    switch (e.kind) {
        case ElementKind::Text:
            return textShape(e, faces, refused);
        case ElementKind::Box:
            return boxShape(e);
        case ElementKind::Circle:
        case ElementKind::Ellipse:
            return ellipseShape(e);
        case ElementKind::Diagonal:
            return diagonalShape(e);
        case ElementKind::Barcode:
            return barcodeShape(e, faces, refused);
    }
    return std::nullopt;
}

// One shape ready to paint: `toLabel` maps its frame to label dots, `reverse` selects Difference
// composition, and `black` chooses black or white ink.
struct Placed {
    Shape shape;
    QTransform toLabel;
    bool reverse = false;
    bool black = true;
};

}  // namespace

int dpiForResolutionCode(const QString& code) {
    // Codes are compared after trimming; "2" and "3" are the only ones not drawn at 203 dpi,
    // including "1", an empty code and anything unknown.
    if (code.trimmed() == QStringLiteral("2")) {
        return 300;
    }
    if (code.trimmed() == QStringLiteral("3")) {
        return 600;
    }
    return 203;
}

RenderedLabel renderLabel(const Label& label, int dpi) {
    dpi = std::clamp(dpi, 100, 1200);
    RenderedLabel out;
    // Refusals start from the parser's list for this label, and layout problems are appended after
    // them.
    out.refused = label.refused;
    out.copies = label.copies;
    out.terminated = label.terminated;

    FontFaces faces;
    std::vector<Placed> placed;
    placed.reserve(label.elements.size());
    double bottom = 0;
    for (const Element& e : label.elements) {
        std::optional<Shape> s = shapeOf(e, faces, out.refused);
        if (!s) {
            continue;
        }
        const QTransform r = turn(e.rotation, s->size);
        QPointF topLeft(e.x, e.y);
        if (e.typeset) {
            // For a typeset field, the turned anchor lands on (x, y). Otherwise the top-left of
            // the turned bounding box does. The rotation is applied before the translation.
            topLeft -= r.map(s->anchor);
        }
        Placed p{std::move(*s), r * QTransform::fromTranslate(topLeft.x(), topLeft.y()), e.reverse,
                 e.kind == ElementKind::Text || e.kind == ElementKind::Barcode || e.black};
        // The lowest edge in label dots, used to size a label that has no length.
        bottom = std::max(bottom, p.toLabel.mapRect(QRectF(QPointF(0, 0), p.shape.size)).bottom());
        placed.push_back(std::move(p));
    }

    // At 203 dpi the limits are 1726 dots wide (8.5 × 203 rounded) and 2436 long. With no ^PW the
    // width is 812. With no ^LL the length is the lowest edge rounded up plus an eighth inch, at
    // least half an inch: a bottom of 500.3 gives 501 + 25 = 526.
    const int maxWidth = static_cast<int>(std::lround(8.5 * dpi));
    const int maxLength = 12 * dpi;
    int width = label.widthDots > 0 ? label.widthDots : static_cast<int>(std::lround(4.0 * dpi));
    int length = label.lengthDots > 0
                     ? label.lengthDots
                     : std::max(dpi / 2, static_cast<int>(std::ceil(bottom)) + dpi / 8);
    if (width > maxWidth) {
        out.refused
            << QStringLiteral("^PW %1: wider than 8.5 in, cut to %2").arg(width).arg(maxWidth);
        width = maxWidth;
    }
    if (length > maxLength) {
        out.refused << QStringLiteral("label length %1: longer than 12 in, cut to %2")
                           .arg(length)
                           .arg(maxLength);
        length = maxLength;
    }
    // The product is taken in 64 bits so it cannot overflow int. At 1200 dpi, 10200 by 14400 dots
    // exceeds the limit and the length is cut to 16000000 / 10200 = 1568.
    if (qint64(width) * length > kMaxPixels) {
        const int cut = static_cast<int>(kMaxPixels / width);
        out.refused
            << QStringLiteral("label length %1: picture too large, cut to %2").arg(length).arg(cut);
        length = cut;
    }

    out.image = QImage(width, length, QImage::Format_RGB32);
    // Allocation failure leaves a null picture with its refusal, and nothing is painted.
    if (out.image.isNull()) {
        out.refused << QStringLiteral("no memory for a %1 x %2 picture").arg(width).arg(length);
        return out;
    }
    out.image.fill(Qt::white);
    {
        QPainter p(&out.image);
        // Antialiasing is off so fills stay pure black and white. The pen carries the ink because
        // glyph runs are drawn with the pen, while fills use the brush.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        for (const Placed& pl : placed) {
            p.save();
            p.setTransform(pl.toLabel);
            QColor ink = pl.black ? Qt::black : Qt::white;
            if (pl.reverse) {
                // Reversed fields invert what lies beneath: white over black, black over white.
                p.setCompositionMode(QPainter::CompositionMode_Difference);
                // White under Difference composition inverts whatever is already painted.
                ink = Qt::white;
            }
            p.setBrush(ink);
            p.setPen(ink);
            pl.shape.draw(p);
            p.restore();
        }
    }
    if (label.inverted) {
        // Flipping both axes turns the label by 180 degrees.
        out.image = out.image.mirrored(true, true);
    }
    return out;
}

std::vector<RenderedLabel> renderZpl(const QByteArray& bytes, int dpi) {
    const Document doc = parse(bytes);
    std::vector<RenderedLabel> out;
    out.reserve(doc.labels.size());
    qint64 drawn = 0;
    for (const Label& l : doc.labels) {
        // The budget is checked before each label, so the label that crosses it is still drawn
        // whole. Later labels keep their refusals, copies and termination with a null picture.
        if (drawn >= kMaxStreamPixels) {
            RenderedLabel skipped;
            skipped.refused = l.refused;
            skipped.refused << QStringLiteral("not drawn: the labels before it filled %1 pixels")
                                   .arg(kMaxStreamPixels);
            skipped.copies = l.copies;
            skipped.terminated = l.terminated;
            out.push_back(std::move(skipped));
            continue;
        }
        out.push_back(renderLabel(l, dpi));
        // Only drawn pictures count; skipped ones add nothing.
        drawn += qint64(out.back().image.width()) * out.back().image.height();
    }
    if (out.empty()) {
        Label none;
        none.refused = doc.refused;
        none.refused.prepend(QStringLiteral("no label (^XA...^XZ) found"));
        // Goes through renderLabel so the empty picture gets the same default size and limits as
        // any label.
        out.push_back(renderLabel(none, dpi));
    } else {
        // Document-level refusals come ahead of the first label's own.
        out.front().refused = doc.refused + out.front().refused;
    }
    return out;
}

}  // namespace platform::zpl
