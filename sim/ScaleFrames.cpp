/*
 * Parses and checks simulated-scale settings and turns weight steps into frame bytes; it also
 * formats barcode reader packets. checkScaleOptions rejects settings that scaleFrameText could not
 * render to a fixed layout, and weightField is the shared fixed-width weight formatter.
 * ScaleFrameGenerator walks the weight list, repeating each entry framesPerWeight times and
 * wrapping it in start and end codes. The readerPacket functions are independent of the scale
 * code.
 */
#include "sim/ScaleFrames.h"

#include <cmath>
#include <utility>

namespace sim {

platform::Result<std::vector<WeightStep>> parseWeightList(const QString& text) {
    using R = platform::Result<std::vector<WeightStep>>;
    std::vector<WeightStep> steps;
    // "12.5, 13.04u" gives {12.5 stable} and {13.04 unstable}. Empty items between commas are
    // skipped, but a blank item trims to "" and fails as not a weight, as does a lone "u".
    for (QString item : text.split(u',', Qt::SkipEmptyParts)) {
        item = item.trimmed();
        WeightStep step;
        if (item.endsWith(u'u', Qt::CaseInsensitive)) {
            step.stable = false;
            item.chop(1);
        }
        bool ok = false;
        step.kilograms = item.toDouble(&ok);
        if (!ok) {
            return R::failure(QStringLiteral("not a weight: \"%1\"").arg(item));
        }
        steps.push_back(step);
    }
    if (steps.empty()) {
        return R::failure(QStringLiteral("the weight list is empty"));
    }
    return steps;
}

platform::Result<ScaleFormat> parseScaleFormat(const QString& name) {
    if (name == QStringLiteral("positional")) {
        return ScaleFormat::Positional;
    }
    if (name == QStringLiteral("bracketed")) {
        return ScaleFormat::Bracketed;
    }
    if (name == QStringLiteral("sequence")) {
        return ScaleFormat::Sequence;
    }
    return platform::Result<ScaleFormat>::failure(
        QStringLiteral("unknown frame format \"%1\" (positional, bracketed, sequence)").arg(name));
}

namespace {

QString weightField(const ScaleOptions& o, double kilograms) {
    // The weight becomes an integer with implied decimals: 12.5 kg with 3 decimals rounds to
    // 12500, padded to width 6 as "012500".
    const auto units = static_cast<qint64>(std::llround(kilograms * std::pow(10.0, o.decimals)));
    const int width = std::max(o.fieldWidth, 1);
    // The sign takes one of the width's places: -1.2 kg with width 6 gives "-01200".
    // rightJustified never cuts, so a weight that is too wide comes out longer than the width.
    if (units < 0) {
        return u'-' + QString::number(-units).rightJustified(width - 1, u'0');
    }
    return QString::number(units).rightJustified(width, u'0');
}

}  // namespace

platform::Result<bool> checkScaleOptions(const ScaleOptions& o) {
    using R = platform::Result<bool>;
    const auto outside = [](int value, int low, int high) { return value < low || value > high; };
    if (outside(o.fieldWidth, 1, 18)) {
        return R::failure(
            QStringLiteral("the field width must be from 1 to 18, not %1").arg(o.fieldWidth));
    }
    if (outside(o.decimals, 0, 9)) {
        return R::failure(
            QStringLiteral("the decimals must be from 0 to 9, not %1").arg(o.decimals));
    }
    if (outside(o.sequenceWidth, 1, 18)) {
        return R::failure(QStringLiteral("the sequence width must be from 1 to 18"));
    }
    if (outside(o.startCode, 0, 255) || outside(o.endCode, 0, 255)) {
        return R::failure(QStringLiteral("a start or end code must be from 0 to 255"));
    }
    if (outside(o.length, 0, 4096)) {
        return R::failure(
            QStringLiteral("the frame length must be from 0 to 4096, not %1").arg(o.length));
    }
    if (o.framesPerWeight < 1) {
        return R::failure(QStringLiteral("each weight needs at least one frame"));
    }
    if (o.intervalMs < 1) {
        return R::failure(QStringLiteral("the pause between frames must be at least 1 ms"));
    }
    if (o.stableChar == o.unstableChar || o.stableChar.isNull() || o.unstableChar.isNull()) {
        return R::failure(
            QStringLiteral("stable and unstable weights need two different characters"));
    }
    if (o.weights.empty()) {
        return R::failure(QStringLiteral("the weight list is empty"));
    }
    // Bracketed frames print the weight freely with a period, so only the fixed-width formats need
    // each weight to fit; a result longer than fieldWidth, such as 1234.5 kg as "1234500", is
    // refused.
    if (o.format != ScaleFormat::Bracketed) {
        for (const WeightStep& step : o.weights) {
            if (std::abs(step.kilograms) >= 1e12 ||
                weightField(o, step.kilograms).size() > o.fieldWidth) {
                return R::failure(
                    QStringLiteral(
                        "the weight %1 kg does not fit a field of %2 digits with %3 decimals")
                        .arg(step.kilograms)
                        .arg(o.fieldWidth)
                        .arg(o.decimals));
            }
        }
    }
    return true;
}

QString scaleFrameText(const ScaleOptions& o, const WeightStep& step, int sequence) {
    QString text;
    switch (o.format) {
        case ScaleFormat::Positional:
            text = (step.stable ? o.stableChar : o.unstableChar) + QStringLiteral(" ") +
                   weightField(o, step.kilograms) + QStringLiteral(" kg");
            break;
        case ScaleFormat::Bracketed:
            text = u'[' + (step.stable ? QString() : QStringLiteral("U")) +
                   QString::number(step.kilograms, 'f', std::max(o.decimals, 0)) + u']';
            break;
        case ScaleFormat::Sequence:
            text = QString::number(sequence).rightJustified(std::max(o.sequenceWidth, 1), u'0') +
                   u' ' + weightField(o, step.kilograms);
            break;
    }
    if (o.length > 0) {
        // With truncation on, the text is padded with blanks or cut to exactly length characters.
        text = text.leftJustified(o.length, u' ', true);
    }
    return text;
}

ScaleFrameGenerator::ScaleFrameGenerator(ScaleOptions options) : options_(std::move(options)) {
    options_.framesPerWeight = std::max(options_.framesPerWeight, 1);
}

std::optional<QByteArray> ScaleFrameGenerator::next() {
    if (options_.weights.empty()) {
        return std::nullopt;
    }
    // On a repeating list the index wraps to the first entry, but sequence_ keeps counting across
    // rounds.
    if (index_ >= options_.weights.size()) {
        if (!options_.repeat) {
            return std::nullopt;
        }
        index_ = 0;
    }
    QByteArray frame;
    if (options_.startCode > 0) {
        frame.append(static_cast<char>(options_.startCode));
    }
    // toLatin1 turns each character to one byte, and characters outside Latin-1 become '?'.
    frame.append(scaleFrameText(options_, options_.weights[index_], sequence_).toLatin1());
    if (options_.endCode > 0) {
        frame.append(static_cast<char>(options_.endCode));
    }
    // With framesPerWeight 3 and weights [a, b], the frames are a a a b b b; index and sequence
    // advance only after the last copy of an entry.
    if (++frameOfStep_ >= options_.framesPerWeight) {
        frameOfStep_ = 0;
        ++index_;
        ++sequence_;
    }
    return frame;
}

QString readerPacket(qint64 productCode, qint64 preLabelId, QChar temperature, QChar lineType,
                     int pieces) {
    // Each field is cut to its width, keeping its left characters, or zero-padded, so the packet
    // is always 9+10+1+1+3+1 = 25 characters; product code 1234 becomes "000001234".
    return QString::number(productCode).rightJustified(9, u'0', true) +
           QString::number(preLabelId).rightJustified(10, u'0', true) + temperature + lineType +
           QString::number(pieces).rightJustified(3, u'0', true) + u'%';
}

QString readingText(qint64 productCode, qint64 preLabelId, qint64 grams, int pieces,
                    QChar temperature, QChar lineType) {
    return readerPacket(productCode, preLabelId, temperature, lineType, pieces) +
           QString::number(grams) + u'g';
}

}  // namespace sim
