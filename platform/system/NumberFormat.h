#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform::system {

// The number format in force in this process, as a plant's regional settings give it. Only the
// decimal separator varies; it is the comma unless the station sets another. Reading and
// changing it is safe from any thread.
QChar decimalSeparator();
void setDecimalSeparator(QChar separator);

// Text to number under the given decimal separator: blanks (spaces) before and after are
// ignored; an optional sign, digits with at most one decimal separator, and an exponent
// ("E" or "e", optional sign, digits) are accepted; group separators and any other text fail.
// A value beyond the range of a double fails too, so a result is always finite.
std::optional<double> textToFloat(QStringView text, QChar separator);
inline std::optional<double> textToFloat(QStringView text) {
    return textToFloat(text, decimalSeparator());
}

// Number to text in the general format: up to 15 significant digits, no trailing zeros, the
// given decimal separator; scientific notation ("1,5E20", "1E-6") only below 0.00001 or at
// 15 or more integer digits.
QString floatToText(double value, QChar separator);
inline QString floatToText(double value) {
    return floatToText(value, decimalSeparator());
}

}  // namespace platform::system
