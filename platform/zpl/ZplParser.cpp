/*
 * Reads a stream of ZPL printer bytes into a Document of labels and their elements, listing
 * whatever it does not draw. A single forward pass treats each command prefix as the start of a
 * command and counts every other non-blank byte as stray. Inside a label, commands either change
 * settings that last until the label ends (home, default font and rotation, bar settings) or feed
 * the pending field. The pending field becomes an Element when ^FS, a new ^FO/^FT or the label's
 * end closes it. Limits from ZplLabel.h cap the number of labels, elements, field bytes and
 * refusal lines, and a summary line replaces whatever goes past a cap.
 */
#include "platform/zpl/ZplParser.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace platform::zpl {

namespace {

// Commands that change nothing in the picture (media handling, darkness, speed, memory).
const QSet<QByteArray>& commandsWithoutPicture() {
    // These commands are accepted without a refusal both inside and outside a label, and nothing
    // is recorded from them.
    static const QSet<QByteArray> set = {"^MM", "^MN", "^MT", "^MD", "^PR", "^JU", "^MF", "^XB",
                                         "^JZ", "^PM", "^PF", "^JM", "~SD", "~TA", "~JA", "~JS",
                                         "~JC", "~JL", "~JR", "~JD", "~JE", "~PS", "^SZ", "^LT"};
    return set;
}

// Makes bytes printable for a refusal line: at most `max` Latin-1 characters, with control and
// non-ASCII characters shown as "?", plus "..." when cut. Example: 30 bytes show as 24 characters
// followed by "...".
QString shown(const QByteArray& bytes, int max = 24) {
    QString s = QString::fromLatin1(bytes.left(max));
    for (QChar& c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            c = u'?';
        }
    }
    return bytes.size() > max ? s + QStringLiteral("...") : s;
}

// An unknown letter returns the fallback, which is how a field without its own orientation
// inherits the ^FW rotation.
Rotation rotationOf(char c, Rotation fallback) {
    switch (c) {
        case 'N':
            return Rotation::N;
        case 'R':
            return Rotation::R;
        case 'I':
            return Rotation::I;
        case 'B':
            return Rotation::B;
        default:
            return fallback;
    }
}

// Holds only a reference to the input bytes, and run() moves the document out, so each instance
// parses one stream, once; parse() creates and runs it in a single expression.
class Parser {
public:
    explicit Parser(const QByteArray& bytes) : in_(bytes) {}

    Document run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            if (c == caret_ || c == tilde_) {
                command();
            } else {
                stray();
            }
        }
        // A label still open at end of input keeps its elements and is marked as not terminated.
        if (label_) {
            label_->terminated = false;
            refuse(QStringLiteral("^XZ missing: the label is not terminated"));
            endLabel();
        }
        // Stray bytes outside every label are reported as one count on the document rather than
        // once per byte.
        if (outsideBytes_ > 0) {
            doc_.refused
                << QStringLiteral("%1 byte(s) outside ^XA...^XZ ignored").arg(outsideBytes_);
        }
        return std::move(doc_);
    }

private:
    // Everything gathered for the field being built. Each flush resets it to these defaults, so
    // ^A, ^FB, ^FR and ^FH reach only one field; `any` marks that something opened the field.
    struct FieldState {
        bool any = false;
        int x = 0;
        int y = 0;
        bool typeset = false;
        bool reverse = false;
        bool hex = false;
        char hexIndicator = '_';
        std::optional<FontRequest> font;
        std::optional<Rotation> fontRotation;
        TextBlock block;
        std::optional<Element> shape;  // graphic or barcode waiting for its data or ^FS
        bool hasData = false;
        QByteArray data;
    };

    // Bytes outside a command: whitespace is nothing, the rest is listed once per label.
    void stray() {
        const char c = in_[pos_++];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
            return;
        }
        // Inside a label the count is reported by endLabel; outside, by run().
        if (label_) {
            ++strayInLabel_;
        } else {
            ++outsideBytes_;
        }
    }

    // Reads the prefix and up to two letters, upper-casing ASCII lowercase: "^fo" gives "^FO". A
    // command cut off by the end of input yields a shorter name such as "^F", which is then
    // refused as unknown.
    QByteArray name() {
        const char prefix = in_[pos_++] == tilde_ ? '~' : '^';
        QByteArray n(1, prefix);
        auto upper = [](char ch) {
            return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        };
        if (pos_ < in_.size()) {
            n += upper(in_[pos_++]);
        }
        // ^A takes one letter; its font follows directly ("^A0N,30,30").
        if (n != "^A" && pos_ < in_.size()) {
            n += upper(in_[pos_++]);
        }
        return n;
    }

    // The parameter text up to the next command prefix, without line breaks.
    QByteArray params() {
        // A tilde also ends the parameters, so "^FO10,20~JA" gives the parameters "10,20".
        qsizetype end = pos_;
        while (end < in_.size() && in_[end] != caret_ && in_[end] != tilde_) {
            ++end;
        }
        QByteArray p = in_.mid(pos_, end - pos_);
        pos_ = end;
        // Line breaks are dropped, not treated as separators: "^FO10,\r\n20" reads as 10 and 20.
        p.replace('\r', QByteArray()).replace('\n', QByteArray());
        return p;
    }

    // Field data runs up to the next caret; a tilde belongs to the data.
    QByteArray fieldData() {
        qsizetype end = pos_;
        while (end < in_.size() && in_[end] != caret_) {
            ++end;
        }
        QByteArray p = in_.mid(pos_, end - pos_);
        pos_ = end;
        p.replace('\r', QByteArray()).replace('\n', QByteArray());
        return p;
    }

    // Lines beyond kMaxRefusals (60) are only counted, and endLabel appends a single "... and N
    // more" line to the label.
    void refuse(const QString& line) {
        QStringList& list = label_ ? label_->refused : doc_.refused;
        if (list.size() < kMaxRefusals) {
            list << line;
        } else {
            ++refusalsDropped_;
        }
    }

    // A number parameter within [lo, hi]; empty or unreadable gives the fallback, a value out of
    // range is clamped and listed.
    int number(const QList<QByteArray>& p, int i, int fallback, int lo, int hi,
               const QByteArray& cmd) {
        // A missing or blank parameter takes the fallback without any refusal.
        if (i >= p.size() || p[i].trimmed().isEmpty()) {
            return fallback;
        }
        bool ok = false;
        // Parsed as a double, so "12.7" is accepted and the cast at the end truncates it to 12.
        // Example with range 0..32000: "-5" is listed and taken as 0.
        const double v = p[i].trimmed().toDouble(&ok);
        if (!ok) {
            refuse(QStringLiteral("%1: parameter %2 \"%3\" is no number")
                       .arg(QString::fromLatin1(cmd))
                       .arg(i + 1)
                       .arg(shown(p[i])));
            return fallback;
        }
        if (v < lo || v > hi) {
            const int c = v < lo ? lo : hi;
            refuse(QStringLiteral("%1: parameter %2 %3 out of range, taken as %4")
                       .arg(QString::fromLatin1(cmd))
                       .arg(i + 1)
                       .arg(shown(p[i].trimmed()))
                       .arg(c));
            return c;
        }
        return static_cast<int>(v);
    }

    // The first character of the trimmed, upper-cased parameter; missing or blank gives the
    // fallback.
    static char letter(const QList<QByteArray>& p, int i, char fallback) {
        if (i >= p.size()) {
            return fallback;
        }
        const QByteArray t = p[i].trimmed().toUpper();
        return t.isEmpty() ? fallback : t[0];
    }

    // Only 'Y' is true: a missing or blank parameter takes the fallback, and any other letter is
    // false.
    static bool yes(const QList<QByteArray>& p, int i, bool fallback) {
        const char c = letter(p, i, fallback ? 'Y' : 'N');
        return c == 'Y';
    }

    void command() {
        // The start position is kept so a refusal can quote the command's own bytes as they were
        // sent.
        const qsizetype start = pos_;
        const QByteArray cmd = name();
        // Field data is not split at commas. Outside a label it is consumed and dropped, and a
        // second ^FD in the same field replaces the first.
        if (cmd == "^FD" || cmd == "^FV") {
            QByteArray d = fieldData();
            if (label_) {
                // Example: 5000 bytes of data give one refusal line, and the first 3072 bytes are
                // kept.
                if (d.size() > kMaxFieldBytes) {
                    refuse(QStringLiteral("^FD: field data of %1 bytes cut to %2")
                               .arg(d.size())
                               .arg(kMaxFieldBytes));
                    d.truncate(kMaxFieldBytes);
                }
                field_.data = d;
                field_.hasData = true;
                field_.any = true;
            }
            return;
        }
        if (cmd == "^FX") {
            params();
            return;
        }
        const QByteArray raw = params();
        // A second ^XA closes the open label, flushing its pending field and marking it
        // unterminated, before the new label begins.
        if (cmd == "^XA") {
            if (label_) {
                refuse(QStringLiteral("^XA inside a label: the label before it is closed here"));
                label_->terminated = false;
                endLabel();
            }
            beginLabel();
            return;
        }
        if (!label_) {
            // Outside a label only ^CI has an effect. ^XZ and commands without a picture pass
            // silently; anything else is refused, quoting three bytes of the input as sent.
            if (!commandsWithoutPicture().contains(cmd) && cmd != "^XZ" && cmd != "^CI") {
                refuse(
                    QStringLiteral("%1 outside ^XA...^XZ ignored").arg((shown(in_.mid(start, 3)))));
            }
            if (cmd == "^CI") {
                charset(raw.split(','));
            }
            return;
        }
        inLabel(cmd, raw.split(','));
    }

    // Beyond kMaxLabels, parsing goes on into sink_, a scratch label emptied at each ^XA and never
    // added to the document. A single refusal line covers all the dropped labels.
    void beginLabel() {
        if (static_cast<int>(doc_.labels.size()) >= kMaxLabels) {
            if (!labelsDropped_) {
                doc_.refused << QStringLiteral("more than %1 labels: the rest are not drawn")
                                    .arg(kMaxLabels);
            }
            labelsDropped_ = true;
            sink_ = Label();
            label_ = &sink_;
            return;
        }
        // label_ points into doc_.labels. The vector grows only here, after any open label has
        // been closed and label_ cleared, so the pointer never refers to an element the growth
        // moved.
        doc_.labels.emplace_back();
        label_ = &doc_.labels.back();
        // Home, default font and rotation, bar settings and the per-label counters start over for
        // each label; the character set and the stream element count carry over.
        home_ = {0, 0};
        defaultFont_ = FontRequest();
        defaultRotation_ = Rotation::N;
        moduleWidth_ = 2;
        ratio_ = 3.0;
        barHeight_ = 10;
        reverseAll_ = false;
        strayInLabel_ = 0;
        refusalsDropped_ = 0;
        elementsFull_ = false;
        field_ = FieldState();
    }

    // The pending field is flushed first, so a field left open when ^XZ arrives is still drawn.
    void endLabel() {
        flushField();
        if (strayInLabel_ > 0) {
            refuse(QStringLiteral("%1 byte(s) of text outside any command ignored")
                       .arg(strayInLabel_));
        }
        if (refusalsDropped_ > 0 && label_) {
            label_->refused << QStringLiteral("... and %1 more").arg(refusalsDropped_);
        }
        label_ = nullptr;
    }

    // ^CI28 selects UTF-8; 13 or below, and 27, select Latin-1; 29 and 30 fall back to Latin-1
    // with a refusal; any other number keeps the current set and is refused. Example: ^CI31 while
    // UTF-8 stays UTF-8. An unreadable number is ignored without a line.
    void charset(const QList<QByteArray>& p) {
        bool ok = false;
        const int n = p.value(0).trimmed().toInt(&ok);
        if (!ok) {
            return;
        }
        if (n == 28) {
            utf8_ = true;
        } else if (n <= 13 || n == 27) {
            utf8_ = false;
        } else {
            utf8_ = n == 29 || n == 30 ? false : utf8_;
            refuse(QStringLiteral("^CI%1: character set not available, text read as %2")
                       .arg(n)
                       .arg(utf8_ ? QStringLiteral("UTF-8") : QStringLiteral("Latin-1")));
        }
    }

    void origin(const QList<QByteArray>& p, const QByteArray& cmd, bool typeset) {
        // A new origin closes a field left open; settings given before it (^A, ^FB, ^FR)
        // belong to the field it opens.
        if (field_.any) {
            flushField();
        }
        field_.any = true;
        // The label home is added after the value is read. Example: ^LH30,20 then ^FO100,50 places
        // the field at 130,70.
        field_.x = home_.first + number(p, 0, 0, 0, kMaxDots, cmd);
        field_.y = home_.second + number(p, 1, 0, 0, kMaxDots, cmd);
        field_.typeset = typeset;
    }

    void inLabel(const QByteArray& cmd, const QList<QByteArray>& p) {
        Label& l = *label_;
        if (cmd == "^XZ") {
            endLabel();
        } else if (cmd == "^FS") {
            flushField();
        } else if (cmd == "^FO") {
            origin(p, cmd, false);
        } else if (cmd == "^FT") {
            origin(p, cmd, true);
        } else if (cmd == "^LH") {
            // Only origins given after ^LH are shifted; fields already placed keep their position.
            home_ = {number(p, 0, 0, 0, kMaxDots, cmd), number(p, 1, 0, 0, kMaxDots, cmd)};
        } else if (cmd == "^PW") {
            l.widthDots = number(p, 0, 0, 2, kMaxDots, cmd);
        } else if (cmd == "^LL") {
            l.lengthDots = number(p, 0, 0, 1, kMaxDots, cmd);
        } else if (cmd == "^PO") {
            l.inverted = letter(p, 0, 'N') == 'I';
        } else if (cmd == "^PQ") {
            // Only the first parameter, the copy count, is read.
            l.copies = number(p, 0, 1, 1, 99999999, cmd);
        } else if (cmd == "^FW") {
            defaultRotation_ = rotationOf(letter(p, 0, 'N'), defaultRotation_);
        } else if (cmd == "^CF") {
            // ^CF changes the defaults for later fields. A blank name keeps the previous font
            // name, a missing height keeps the previous height, and a missing width resets the
            // width to 0.
            const QByteArray f = p.value(0).trimmed().toUpper();
            if (!f.isEmpty()) {
                defaultFont_.name = f[0];
            }
            defaultFont_.height = number(p, 1, defaultFont_.height, 1, kMaxDots, cmd);
            defaultFont_.width = number(p, 2, 0, 0, kMaxDots, cmd);
        } else if (cmd == "^A") {
            // "^A0N,30,30": the first parameter holds font and orientation.
            const QByteArray first = p.value(0).trimmed().toUpper();
            FontRequest f = defaultFont_;
            f.name = first.isEmpty() ? defaultFont_.name : first[0];
            // 'X' is no rotation letter, so a font given without orientation takes the ^FW
            // rotation. Example: "^A0R,30" gives font '0', rotation R, height 30.
            field_.fontRotation = rotationOf(first.size() > 1 ? first[1] : 'X', defaultRotation_);
            f.height = number(p, 1, defaultFont_.height, 1, kMaxDots, "^A");
            f.width = number(p, 2, 0, 0, kMaxDots, "^A");
            field_.font = f;
        } else if (cmd == "^FB") {
            field_.block.active = true;
            field_.block.width = number(p, 0, 0, 0, kMaxDots, cmd);
            field_.block.lines = number(p, 1, 1, 1, 9999, cmd);
            field_.block.spacing = number(p, 2, 0, -9999, 9999, cmd);
            field_.block.justify = letter(p, 3, 'L');
        } else if (cmd == "^FH") {
            field_.hex = true;
            const QByteArray t = p.value(0).trimmed();
            field_.hexIndicator = t.isEmpty() ? '_' : t[0];
        } else if (cmd == "^FR") {
            field_.reverse = true;
        } else if (cmd == "^LR") {
            // Reversal by ^LR applies to every later field of the label and is combined with each
            // field's own ^FR.
            reverseAll_ = yes(p, 0, false);
        } else if (cmd == "^CI") {
            charset(p);
        } else if (cmd == "^BY") {
            moduleWidth_ = number(p, 0, moduleWidth_, 1, 10, cmd);
            bool ok = false;
            const double r = p.value(1).trimmed().toDouble(&ok);
            if (ok) {
                // The ratio is clamped to 2..3 without a refusal; an unreadable ratio keeps the
                // previous one.
                ratio_ = std::clamp(r, 2.0, 3.0);
            }
            barHeight_ = number(p, 2, barHeight_, 1, kMaxDots, cmd);
        } else if (cmd.startsWith("^G")) {
            graphic(cmd, p);
        } else if (cmd.startsWith("^B")) {
            barcode(cmd, p);
        } else if (!commandsWithoutPicture().contains(cmd)) {
            refuse(QStringLiteral("%1: command not known, ignored").arg((shown(cmd))));
        }
    }

    // Builds the shape and parks it in the pending field until the field is closed. A later
    // graphic in the same field replaces it.
    void graphic(const QByteArray& cmd, const QList<QByteArray>& p) {
        Element e;
        if (cmd == "^GB") {
            e.kind = ElementKind::Box;
            e.thickness = number(p, 2, 1, 1, kMaxDots, cmd);
            // Width and height are at least the thickness. Example: "^GB100,0,3" gives a box 100
            // wide and 3 high, a horizontal line.
            e.width = std::max(number(p, 0, e.thickness, 0, kMaxDots, cmd), e.thickness);
            e.height = std::max(number(p, 1, e.thickness, 0, kMaxDots, cmd), e.thickness);
            // Any colour letter other than 'W' draws black.
            e.black = letter(p, 3, 'B') != 'W';
            e.rounding = number(p, 4, 0, 0, 8, cmd);
        } else if (cmd == "^GC") {
            e.kind = ElementKind::Circle;
            // The single diameter parameter sets both width and height.
            e.width = e.height = number(p, 0, 3, 3, 4095, cmd);
            e.thickness = number(p, 1, 1, 1, 4095, cmd);
            e.black = letter(p, 2, 'B') != 'W';
        } else if (cmd == "^GE") {
            e.kind = ElementKind::Ellipse;
            e.thickness = number(p, 2, 1, 1, 4095, cmd);
            e.width = std::max(number(p, 0, e.thickness, 3, 4095, cmd), e.thickness);
            e.height = std::max(number(p, 1, e.thickness, 3, 4095, cmd), e.thickness);
            e.black = letter(p, 3, 'B') != 'W';
        } else if (cmd == "^GD") {
            e.kind = ElementKind::Diagonal;
            e.thickness = number(p, 2, 1, 1, kMaxDots, cmd);
            e.width = std::max(number(p, 0, e.thickness, 3, kMaxDots, cmd), e.thickness);
            e.height = std::max(number(p, 1, e.thickness, 3, kMaxDots, cmd), e.thickness);
            e.black = letter(p, 3, 'B') != 'W';
            e.leftLeaning = letter(p, 4, 'R') == 'L';
        } else {
            refuse(QStringLiteral("%1: graphic not known, ignored").arg((shown(cmd))));
            return;
        }
        field_.any = true;
        field_.shape = e;
    }

    // Copies the ^BY values in force at this command, so a ^BY placed after the barcode command
    // does not change it.
    void barcode(const QByteArray& cmd, const QList<QByteArray>& p) {
        Element e;
        e.kind = ElementKind::Barcode;
        e.moduleWidth = moduleWidth_;
        e.ratio = ratio_;
        e.barHeight = barHeight_;
        // The first parameter is the orientation; when it is missing, 'X' makes it fall back to
        // the ^FW rotation.
        e.rotation = rotationOf(letter(p, 0, 'X'), defaultRotation_);
        if (cmd == "^BC") {
            e.symbology = Symbology::Code128;
            e.barHeight = number(p, 1, barHeight_, 1, kMaxDots, cmd);
            e.interpretation = yes(p, 2, true);
            e.interpretationAbove = yes(p, 3, false);
            // Mode letter 'D' marks the data as GS1, which the encoder turns into GS1-128.
            e.gs1 = letter(p, 5, 'N') == 'D';
        } else if (cmd == "^BE") {
            e.symbology = Symbology::Ean13;
            e.barHeight = number(p, 1, barHeight_, 1, kMaxDots, cmd);
            e.interpretation = yes(p, 2, true);
            e.interpretationAbove = yes(p, 3, false);
        } else if (cmd == "^B2") {
            e.symbology = Symbology::Interleaved2of5;
            e.barHeight = number(p, 1, barHeight_, 1, kMaxDots, cmd);
            e.interpretation = yes(p, 2, true);
            e.interpretationAbove = yes(p, 3, false);
            e.checkDigit = yes(p, 4, false);
        } else if (cmd == "^B3") {
            e.symbology = Symbology::Code39;
            e.checkDigit = yes(p, 1, false);
            e.barHeight = number(p, 2, barHeight_, 1, kMaxDots, cmd);
            e.interpretation = yes(p, 3, true);
            e.interpretationAbove = yes(p, 4, false);
        } else if (cmd == "^BQ") {
            e.symbology = Symbology::QrCode;
            // QR symbols are always kept upright, whatever the orientation parameter says.
            e.rotation = Rotation::N;
            e.magnification = number(p, 2, 2, 1, 10, cmd);
        } else if (cmd == "^BX") {
            e.symbology = Symbology::DataMatrix;
            // Without its own value, DataMatrix magnification follows the ^BY module width.
            e.magnification = number(p, 1, std::max(1, moduleWidth_), 1, 100, cmd);
        } else {
            refuse(
                QStringLiteral("%1: barcode not known, its field is not drawn").arg((shown(cmd))));
            // A placeholder text shape keeps the field open, so its data and ^FS are consumed;
            // unknownBarcode_ then makes flushField drop the field.
            field_.any = true;
            field_.shape = Element();
            field_.shape->kind = ElementKind::Text;
            unknownBarcode_ = true;
            return;
        }
        field_.any = true;
        field_.shape = e;
    }

    // Field data with ^FH escapes resolved, as bytes of the current character set.
    QByteArray resolvedData() const {
        if (!field_.hex) {
            return field_.data;
        }
        QByteArray out;
        const QByteArray& d = field_.data;
        for (qsizetype i = 0; i < d.size(); ++i) {
            if (d[i] == field_.hexIndicator && i + 2 < d.size()) {
                bool ok = false;
                const int v = d.mid(i + 1, 2).toInt(&ok, 16);
                if (ok) {
                    out += static_cast<char>(v);
                    i += 2;
                    continue;
                }
            }
            out += d[i];
        }
        return out;
    }

    // Decoding uses the character set in force when the field is flushed, so a ^CI between ^FD and
    // ^FS still applies to that data.
    QString decode(const QByteArray& bytes) const {
        return utf8_ ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    }

    void flushField() {
        // With no label, or with nothing opening the field, there is nothing to emit; only the
        // state is reset.
        if (!label_ || !field_.any) {
            field_ = FieldState();
            unknownBarcode_ = false;
            return;
        }
        Element e;
        if (field_.shape) {
            e = *field_.shape;
        }
        // Besides unknown barcodes, a field with neither shape nor data is dropped, for example a
        // lone ^FO followed by ^FS.
        const bool skip = unknownBarcode_ || (!field_.shape && !field_.hasData);
        if (!skip) {
            e.x = field_.x;
            e.y = field_.y;
            e.typeset = field_.typeset;
            e.reverse = field_.reverse || reverseAll_;
            const QString text = decode(resolvedData());
            if (e.kind == ElementKind::Barcode) {
                e.humanText = text;
                e.data =
                    e.symbology == Symbology::QrCode || utf8_ ? text.toUtf8() : text.toLatin1();
                if (!field_.hasData) {
                    refuse(QStringLiteral("barcode at %1,%2 without ^FD: not drawn")
                               .arg(e.x)
                               .arg(e.y));
                }
            } else if (e.kind == ElementKind::Text) {
                e.text = text;
                // A field without ^A uses the ^CF font and the ^FW rotation in force when the
                // field is flushed.
                e.font = field_.font.value_or(defaultFont_);
                e.rotation = field_.fontRotation.value_or(defaultRotation_);
                e.block = field_.block;
            }
            // Both the per-label cap and the whole-stream cap apply. The refusal is written once
            // per label, because beginLabel clears elementsFull_.
            if (static_cast<int>(label_->elements.size()) >= kMaxElements ||
                streamElements_ >= kMaxStreamElements) {
                if (!elementsFull_) {
                    refuse(QStringLiteral("more than %1 fields: the rest are not drawn")
                               .arg(kMaxElements));
                }
                elementsFull_ = true;
            } else if (e.kind != ElementKind::Barcode || field_.hasData) {
                label_->elements.push_back(std::move(e));
                ++streamElements_;
            }
        }
        field_ = FieldState();
        unknownBarcode_ = false;
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    char caret_ = '^';
    char tilde_ = '~';
    Document doc_;
    // Points to the open label, to sink_ for labels past the limit, or is null between labels.
    Label* label_ = nullptr;
    Label sink_;
    FieldState field_;
    // Offset from ^LH, added to each later ^FO/^FT position.
    std::pair<int, int> home_{0, 0};
    FontRequest defaultFont_;
    Rotation defaultRotation_ = Rotation::N;
    int moduleWidth_ = 2;
    double ratio_ = 3.0;
    int barHeight_ = 10;
    bool reverseAll_ = false;
    // Set only by ^CI and never reset per label, so the character set carries over into later
    // labels.
    bool utf8_ = false;
    bool unknownBarcode_ = false;
    bool elementsFull_ = false;
    bool labelsDropped_ = false;
    int refusalsDropped_ = 0;
    // Counts elements across all labels against kMaxStreamElements.
    int streamElements_ = 0;
    qsizetype outsideBytes_ = 0;
    qsizetype strayInLabel_ = 0;
};

}  // namespace

Document parse(const QByteArray& bytes) {
    return Parser(bytes).run();
}

}  // namespace platform::zpl
