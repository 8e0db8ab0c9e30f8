#include "sim/ScaleFrames.h"

#include <cmath>
#include <utility>

namespace sim {

platform::Result<std::vector<WeightStep>> parseWeightList(const QString& text) {
    using R = platform::Result<std::vector<WeightStep>>;
    std::vector<WeightStep> steps;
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
    const auto units = static_cast<qint64>(std::llround(kilograms * std::pow(10.0, o.decimals)));
    const int width = std::max(o.fieldWidth, 1);
    if (units < 0) {
        return u'-' + QString::number(-units).rightJustified(width - 1, u'0');
    }
    return QString::number(units).rightJustified(width, u'0');
}

}  // namespace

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
    frame.append(scaleFrameText(options_, options_.weights[index_], sequence_).toLatin1());
    if (options_.endCode > 0) {
        frame.append(static_cast<char>(options_.endCode));
    }
    if (++frameOfStep_ >= options_.framesPerWeight) {
        frameOfStep_ = 0;
        ++index_;
        ++sequence_;
    }
    return frame;
}

QString readerPacket(qint64 productCode, qint64 preLabelId, QChar temperature, QChar lineType,
                     int pieces) {
    return QString::number(productCode).rightJustified(9, u'0', true) +
           QString::number(preLabelId).rightJustified(10, u'0', true) + temperature + lineType +
           QString::number(pieces).rightJustified(3, u'0', true) + u'%';
}

}  // namespace sim
