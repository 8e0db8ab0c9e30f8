/*
 * Lays out ZPL text fields as QRawFont glyph runs. The font files are read once per process into
 * function statics, while each FontFaces makes its two QRawFonts on first use. TextShape picks a
 * monospaced face for the bitmap font names and the scalable face otherwise, sizes the face and
 * computes a horizontal stretch. It breaks ^FB text into lines and positions each line's glyphs
 * with justification. draw replays the runs under that stretch. The renderer reads the resulting
 * size and baselines to place the field.
 */
#include "platform/zpl/ZplText.h"

#include <QFile>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform::zpl {

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";

QByteArray fontFile(const char* file) {
    QFile f(QString::fromLatin1(kFontFolder) + QString::fromLatin1(file));
    // An unreadable file yields empty data, which `load` treats as an invalid font.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QRawFont load(const QByteArray& data, const char* fallbackFamily) {
    // Loaded at pixel size 100 and resized later. If the data is not a usable font, the system
    // font of the named family is used instead.
    QRawFont f(data, 100);
    if (!f.isValid()) {
        f = QRawFont::fromFont(QFont(QString::fromLatin1(fallbackFamily)));
    }
    return f;
}

// Cell height and width of the printer's bitmap fonts, in dots at magnification 1.
struct Cell {
    char name;
    int height;
    int width;
};
constexpr Cell kBitmapFonts[] = {
    {'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10}, {'E', 28, 15},
    {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}, {'P', 20, 18}, {'Q', 28, 24},
    {'R', 35, 31}, {'S', 40, 35}, {'T', 48, 42}, {'U', 59, 53}, {'V', 80, 71},
};

// Caps font height and width in dots, keeping each glyph's size bounded.
constexpr int kMaxFontDots = 8000;

}  // namespace

const QRawFont& FontFaces::scalable() {
    static const QByteArray data = fontFile("DejaVuSansCondensed-Bold.ttf");
    // If even the fallback is invalid, loading is retried on the next call.
    if (!scalable_.isValid()) {
        scalable_ = load(data, "Sans");
    }
    return scalable_;
}

const QRawFont& FontFaces::mono() {
    static const QByteArray data = fontFile("DejaVuSansMono.ttf");
    if (!mono_.isValid()) {
        mono_ = load(data, "Monospace");
    }
    return mono_;
}

bool zplFontsAvailable() {
    // Checks only the font 0 file.
    return QFile::exists(QString::fromLatin1(kFontFolder) +
                         QStringLiteral("DejaVuSansCondensed-Bold.ttf"));
}

TextShape::TextShape(const Element& e, FontFaces& faces, QStringList& refused) {
    FontRequest req = e.font;
    if (req.height > kMaxFontDots) {
        refused << QStringLiteral("^A: font height %1 cut to %2").arg(req.height).arg(kMaxFontDots);
        req.height = kMaxFontDots;
    }
    req.width = std::min(req.width, kMaxFontDots);
    const Cell* cell = nullptr;
    // Font names in the table are distinct, so at most one cell matches.
    for (const Cell& c : kBitmapFonts) {
        if (c.name == req.name) {
            cell = &c;
        }
    }
    if (cell == nullptr && req.name != '0') {
        refused << QStringLiteral("^A%1: font not available, drawn with font 0")
                       .arg(QChar::fromLatin1(req.name));
    }

    double height = 0;
    double advanceWanted = 0;  // per character, bitmap fonts only
    if (cell != nullptr) {
        const int magH =
            std::max(1, static_cast<int>(std::lround(double(req.height) / cell->height)));
        const int magW =
            req.width > 0
                ? std::max(1, static_cast<int>(std::lround(double(req.width) / cell->width)))
                : magH;
        height = cell->height * magH;
        // Each character's advance adds a gap of a fifth of the cell width, at least 1 dot. Font A
        // (width 5) at magnification 1 advances 6 dots.
        advanceWanted = (cell->width + std::max(1, cell->width / 5)) * magW;
        font_ = faces.mono();
    } else {
        height = std::max(1, req.height);
        font_ = faces.scalable();
    }
    font_.setPixelSize(height);
    const double naturalAdvance = font_.averageCharWidth();
    if (cell != nullptr) {
        // Bitmap fonts stretch the face's average advance to the wanted one. Scalable fonts
        // stretch by width over height: 15 wide and 30 high gives 0.5, and width 0 gives 1.
        scaleX_ = naturalAdvance > 0 ? advanceWanted / naturalAdvance : 1.0;
    } else {
        const int width = req.width > 0 ? req.width : req.height;
        scaleX_ = double(width) / double(std::max(1, req.height));
    }
    // The baseline sits where the face's ascent puts it within a cell of the asked height.
    const double total = font_.ascent() + font_.descent();
    // The baseline takes the ascent's share of the height. With ascent and descent in the ratio
    // 3:1, a 40-dot cell puts it 30 dots down. Without metrics it sits at 0.8 of the height.
    ascent_ = total > 0 ? height * font_.ascent() / total : height * 0.8;
    // ^FB line spacing is added only inside a block.
    lineStep_ = height + (e.block.active ? e.block.spacing : 0);

    // Lines: ^FB wraps words inside its width ("\&" breaks a line); otherwise one line.
    auto measure = [this](const QString& s) {
        const QList<quint32> idx = font_.glyphIndexesForString(s);
        double w = 0;
        for (const QPointF& a : font_.advancesForGlyphIndexes(idx)) {
            w += a.x();
        }
        // Returns the width in stretched label dots, the same units as the block width.
        return w * scaleX_;
    };
    QStringList texts;
    double boxWidth = 0;
    if (e.block.active) {
        // A block width of 0 means lines never wrap.
        const double limit = e.block.width > 0 ? e.block.width : 1e9;
        for (const QString& para : e.text.split(QStringLiteral("\\&"))) {
            QString line;
            for (const QString& word : para.split(u' ', Qt::SkipEmptyParts)) {
                const QString candidate = line.isEmpty() ? word : line + u' ' + word;
                // Greedy wrapping. The first word of a line is always taken, so an overlong word
                // stands alone, unbroken. Runs of spaces collapse to one.
                if (line.isEmpty() || measure(candidate) <= limit) {
                    line = candidate;
                } else {
                    texts << line;
                    line = word;
                }
            }
            // Each paragraph adds its last line even when empty, so consecutive breaks leave blank
            // lines.
            texts << line;
        }
        if (texts.size() > e.block.lines) {
            texts = texts.mid(0, e.block.lines);
        }
        // The box reserves every asked line even when fewer are filled, which is why lastBaseline
        // can lie below the last drawn text.
        lineCount_ = std::max(1, e.block.lines);
        boxWidth = e.block.width;
    } else {
        texts << e.text;
        lineCount_ = 1;
        // A single line's box is exactly as wide as its text.
        boxWidth = measure(e.text);
    }

    for (int i = 0; i < texts.size(); ++i) {
        const QString& t = texts[i];
        const QList<quint32> idx = font_.glyphIndexesForString(t);
        const QList<QPointF> adv = font_.advancesForGlyphIndexes(idx);
        double width = 0;
        for (const QPointF& a : adv) {
            width += a.x();
        }
        double extraPerSpace = 0;
        const auto spaces = t.count(u' ');
        const bool justify = e.block.active && e.block.justify == 'J' && i + 1 < texts.size();
        if (justify && spaces > 0) {
            // Justified lines other than the last spread the missing width over their spaces. The
            // extra is in unstretched units because glyph positions are stretched later: box 300,
            // stretch 1.5 and natural width 180 leave 20 to share.
            extraPerSpace = (boxWidth / scaleX_ - width) / double(spaces);
        }
        QList<QPointF> pos;
        pos.reserve(adv.size());
        double x = 0;
        for (qsizetype g = 0; g < adv.size(); ++g) {
            pos << QPointF(x, 0);
            x += adv[g].x();
            // Assumes glyph g comes from character g, which holds only where characters map one to
            // one onto glyphs.
            if (g < t.size() && t[g] == u' ') {
                x += extraPerSpace;
            }
        }
        Line l;
        l.run.setRawFont(font_);
        l.run.setGlyphIndexes(idx);
        l.run.setPositions(pos);
        const double drawn = width * scaleX_;
        // C and R offsets are in stretched dots. Left, and the last line of a justified block,
        // start at 0.
        if (e.block.active && !justify) {
            if (e.block.justify == 'C') {
                l.x = (boxWidth - drawn) / 2;
            } else if (e.block.justify == 'R') {
                l.x = boxWidth - drawn;
            }
        }
        l.y = ascent_ + i * lineStep_;
        lines_.push_back(std::move(l));
    }
    // The box is at least one dot wide and tall enough for every reserved line.
    size_ = QSizeF(std::max(1.0, boxWidth), height + (lineCount_ - 1) * lineStep_);
}

void TextShape::draw(QPainter& p) const {
    for (const Line& l : lines_) {
        p.save();
        p.translate(l.x, l.y);
        // The offset is applied before the stretch, so `l.x` stays in label dots while glyph
        // positions and advances are stretched.
        p.scale(scaleX_, 1.0);
        p.drawGlyphRun(QPointF(0, 0), l.run);
        p.restore();
    }
}

}  // namespace platform::zpl
