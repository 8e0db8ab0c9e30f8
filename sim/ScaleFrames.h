#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "platform/Result.h"

namespace sim {

// How a simulated scale writes its frames (the text between the start and end characters).
enum class ScaleFormat {
    // Stability character, blank, weight field with implied decimals, " kg":
    // "E 012500 kg". The stability character is at position 1 and the weight field of
    // `fieldWidth` digits at position 3.
    Positional,
    // The weight with a period between "[" and "]", "U" before an unstable weight:
    // "[12.500]", "[U12.500]".
    Bracketed,
    // A weighing sequence indicator of `sequenceWidth` digits, a blank, the weight field:
    // "0001 012500". The indicator grows by one with each new entry of the weight list.
    Sequence,
};

// One entry of a scale's weight list, in kilograms.
struct WeightStep {
    double kilograms = 0;
    bool stable = true;
};

// Reads a weight list such as "12.5,12.5,13.04u": kilograms with a period, "u" marking an
// unstable reading.
platform::Result<std::vector<WeightStep>> parseWeightList(const QString& text);
platform::Result<ScaleFormat> parseScaleFormat(const QString& name);

struct ScaleOptions {
    ScaleFormat format = ScaleFormat::Positional;
    std::vector<WeightStep> weights{{12.5, true}};
    int framesPerWeight = 1;  // frames written for each entry of the list
    bool repeat = true;       // start the list again at its end
    int intervalMs = 50;      // pause between frames
    int fieldWidth = 6;       // digits of the weight field (positional and sequence)
    int decimals = 3;         // implied decimals of the field, decimals of a bracketed weight
    QChar stableChar = u'E';
    QChar unstableChar = u'O';
    int sequenceWidth = 4;
    int startCode = 2;  // character code before each frame; 0 for none
    int endCode = 13;   // character code after each frame; 0 for none
    int length = 0;     // frame text padded with blanks (or cut) to this length; 0 keeps it
};

// Refuses options no scale would have, with a message naming the first one: a field width
// outside 1..18, decimals outside 0..9, a weight that does not fit its field, a character code
// outside 0..255, a frame length outside 0..4096, no frames per weight, a pause under 1 ms, the
// same character for stable and unstable weights, an empty weight list.
platform::Result<bool> checkScaleOptions(const ScaleOptions& options);

// The text of one frame, without start and end characters.
QString scaleFrameText(const ScaleOptions& options, const WeightStep& step, int sequence);

// The frames a scale writes, one after another, with start and end characters, as bytes.
class ScaleFrameGenerator {
public:
    explicit ScaleFrameGenerator(ScaleOptions options);
    // The next frame; nothing once a list without repetition is done.
    std::optional<QByteArray> next();
    const ScaleOptions& options() const { return options_; }

private:
    ScaleOptions options_;
    std::size_t index_ = 0;
    int frameOfStep_ = 0;
    int sequence_ = 1;
};

// A 25-character barcode reader packet in the station's reading layout: 9-digit product code,
// 10-digit pre-label id, temperature code, line type code, 3-character piece count and "%".
QString readerPacket(qint64 productCode, qint64 preLabelId, QChar temperature, QChar lineType,
                     int pieces);

// A whole reading in the station's common format, as a PLC or a conveyor controller delivers
// it: the reader packet's 25 characters, then the net weight in grams and "g":
// "0000012340000000987R1012%12340g".
QString readingText(qint64 productCode, qint64 preLabelId, qint64 grams, int pieces = 1,
                    QChar temperature = u'R', QChar lineType = u'1');

}  // namespace sim
