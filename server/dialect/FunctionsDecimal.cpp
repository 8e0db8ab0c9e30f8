/*
 * Holds an exact decimal value as significant digits, a point position and a sign, the value being
 * 0.digits times ten to the power point, so "125" with point 2 is 12.5. Values arrive from
 * doubles, int64 values or text and leave the same three ways. The non-zero paths of fromDouble,
 * fromInteger and parse finish with normalise, which keeps digits free of leading and trailing
 * zeros so that an empty digit string is the only zero. roundTo and truncTo change the value in
 * place and normalise again.
 */
#include "server/dialect/FunctionsSupport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace server::dialect::detail {

// Neither kind of zero changes the value: "00120" with point 3 loses two leading zeros and two
// from point, then its trailing zero, leaving "12" with point 1, still 1.2. No digits left means
// the unsigned zero with point 0.
void Decimal::normalise() {
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') {
        ++lead;
    }
    if (lead > 0) {
        digits.erase(0, lead);
        point -= static_cast<int>(lead);
    }
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits.empty()) {
        negative = false;
        point = 0;
    }
}

namespace {

// The digits and exponent of |v| in scientific notation, with `precision` digits after the
// point, or the shortest digits that read back as v when `precision` is negative.
Decimal scientificDigits(double v, int precision) {
    Decimal d;
    char buffer[64];
    const auto result = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                                                      std::chars_format::scientific)
                                      : std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                                                      std::chars_format::scientific, precision);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.') {
            d.digits.push_back(text[i]);
        }
    }
    int exponent = 0;
    const char* expBegin = text.data() + e + 1;
    // std::from_chars takes a leading '-' but not '+', so a positive exponent's sign is stepped
    // over.
    if (*expBegin == '+') {
        ++expBegin;
    }
    std::from_chars(expBegin, text.data() + text.size(), exponent);
    d.point = exponent + 1;
    return d;
}

}  // namespace

Decimal Decimal::fromDouble(double v) {
    if (v == 0 || !std::isfinite(v)) {
        return Decimal();
    }
    Decimal d = scientificDigits(v, -1);
    d.normalise();
    if (d.digits.size() > 15) {
        // Arithmetic on doubles leaves noise in the last digits (0.1 + 0.2 gives
        // 0.30000000000000004) where the ERP's decimal numbers have none. When fifteen
        // significant digits reveal a short decimal, that decimal is the value meant.
        Decimal rounded = scientificDigits(v, 14);
        rounded.normalise();
        // Precision 14 means fifteen significant digits; the rounded form wins only if normalising
        // leaves at most 13, so 0.30000000000000004 becomes "3" with point 0.
        if (rounded.digits.size() <= 13) {
            d = rounded;
        }
    }
    d.negative = v < 0;
    return d;
}

Decimal Decimal::fromInteger(std::int64_t v) {
    Decimal d;
    if (v == 0) {
        return d;
    }
    d.negative = v < 0;
    // The magnitude of INT64_MIN does not fit a signed value, so work unsigned.
    std::uint64_t magnitude =
        d.negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    d.digits = std::to_string(magnitude);
    // All digits of an integer stand before the point; normalise then moves trailing zeros into
    // point, so 1200 becomes "12" with point 4.
    d.point = static_cast<int>(d.digits.size());
    d.normalise();
    return d;
}

// Text with no digit, a second decimal character, an exponent mark with no digit after it, or
// anything trailing gives nullopt. "-012.50e1" collects "01250" with integerCount 3 and exponent
// 1, so point 4, and normalise leaves "125" with point 3, which is -125.
std::optional<Decimal> Decimal::parse(QStringView text, QChar decimal) {
    Decimal d;
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        d.negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool anyDigit = false;
    bool seenPoint = false;
    int integerCount = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            anyDigit = true;
            d.digits.push_back(static_cast<char>(c.unicode()));
            if (!seenPoint) {
                ++integerCount;
            }
        } else if (c == decimal && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    long long exponent = 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        bool anyExponentDigit = false;
        for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
            anyExponentDigit = true;
            // The clamp keeps long exponent strings from overflowing and keeps the later cast to
            // int in range.
            exponent = std::min<long long>(exponent * 10 + (text[i].unicode() - '0'), 100000);
        }
        if (!anyExponentDigit) {
            return std::nullopt;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    if (i != n) {
        return std::nullopt;
    }
    d.point = integerCount + static_cast<int>(exponent);
    d.normalise();
    return d;
}

void Decimal::roundTo(int places) {
    if (isZero()) {
        return;
    }
    // keep counts the digits at or above 10^-places, and the first dropped digit rounds the
    // magnitude half up. Below zero the value is under a tenth of that unit and becomes zero; at
    // zero it can still round up: 0.06 to one place drops "6" and carries into "1" with point 0,
    // which is 0.1.
    const long long keep = static_cast<long long>(point) + places;
    if (keep >= static_cast<long long>(digits.size())) {
        return;
    }
    if (keep < 0) {
        *this = Decimal();
        return;
    }
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // Carry from the last kept digit; all nines become one more leading digit.
        std::size_t i = digits.size();
        // 9.96 to one place keeps "99", carries it into "00" and inserts a 1 with point 2, giving
        // 10.
        while (i > 0 && digits[i - 1] == '9') {
            digits[i - 1] = '0';
            --i;
        }
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            ++point;
        } else {
            ++digits[i - 1];
        }
    }
    normalise();
}

void Decimal::truncTo(int places) {
    if (isZero()) {
        return;
    }
    const long long keep = static_cast<long long>(point) + places;
    if (keep >= static_cast<long long>(digits.size())) {
        return;
    }
    // Unlike roundTo, keep of zero leaves nothing, since truncation never adds a digit.
    if (keep <= 0) {
        *this = Decimal();
        return;
    }
    digits.resize(static_cast<std::size_t>(keep));
    normalise();
}

double Decimal::toDouble() const {
    if (isZero()) {
        return 0.0;
    }
    // The value is written as "0.digits e point" text so std::from_chars makes the single rounding
    // to double.
    std::string text = negative ? "-0." : "0.";
    text += digits;
    text += 'e';
    text += std::to_string(point);
    double v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    // A positive point here means overflow and gives a signed infinity; otherwise the value
    // underflowed and gives 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: Oracle's own numbers stop at 1E126 anyway.
        return point > 0 ? (negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity())
                         : 0.0;
    }
    return v;
}

std::optional<std::int64_t> Decimal::toInteger() const {
    if (isZero()) {
        return 0;
    }
    // A point below the digit count leaves a fraction, and one above 19 means more digits than any
    // int64 magnitude has.
    if (point < static_cast<int>(digits.size()) || point > 19) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (int p = point - 1; p >= 0; --p) {
        const std::uint64_t digit = static_cast<std::uint64_t>(digitAt(p));
        // Checked before each step so the unsigned magnitude cannot wrap; the limit below then
        // allows 2^63 only for negatives.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
    }
    const std::uint64_t limit =
        negative ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (magnitude > limit) {
        return std::nullopt;
    }
    if (negative) {
        // INT64_MIN is returned directly because negating 2^63 as a signed value would overflow.
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

QString Decimal::text(QChar decimal) const {
    if (isZero()) {
        return QStringLiteral("0");
    }
    const int size = static_cast<int>(digits.size());
    // Oracle switches to scientific notation when the plain text would pass 64 characters.
    const int plainLength = (point <= 0 ? 1 - point + size : std::max(point, size + 1)) + 1;
    // The length counts a sign position, the digits, zeros added by point and the decimal
    // character: 0.05, digits "5" with point -1, gives (1 + 1 + 1) + 1 = 4, room for "-.05".
    if (plainLength > 64) {
        return scientificText(decimal);
    }
    QString out;
    out.reserve(plainLength + 1);
    if (negative) {
        out += QLatin1Char('-');
    }
    const QLatin1String all(digits.data(), static_cast<qsizetype>(digits.size()));
    if (point <= 0) {
        out += decimal;
        out += QString(-point, QLatin1Char('0'));
        out += all;
    } else if (point >= size) {
        out += all;
        out += QString(point - size, QLatin1Char('0'));
    } else {
        out += all.first(point);
        out += decimal;
        out += all.sliced(point);
    }
    return out;
}

QString Decimal::scientificText(QChar decimal) const {
    if (isZero()) {
        return QStringLiteral("0E+00");
    }
    QString out;
    if (negative) {
        out += QLatin1Char('-');
    }
    out += QLatin1Char(digits[0]);
    if (digits.size() > 1) {
        out += decimal;
        out += QLatin1String(digits.data() + 1, static_cast<qsizetype>(digits.size() - 1));
    }
    // The exponent is point minus one, with at least two digits: "12345" with point 5 prints
    // 1.2345E+04.
    const int exponent = point - 1;
    out += exponent < 0 ? QLatin1String("E-") : QLatin1String("E+");
    const QString e = QString::number(std::abs(exponent));
    if (e.size() < 2) {
        out += QLatin1Char('0');
    }
    out += e;
    return out;
}

}  // namespace server::dialect::detail
