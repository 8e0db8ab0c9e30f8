#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Value.h"
#include "server/dialect/Functions.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>

// Pieces shared by the scalar functions: Oracle's null rule, the conversions Oracle applies
// to arguments, and an exact decimal number for rounding and formatting.
namespace server::dialect::detail {

// The client's value types, which the built-in functions take and return.
using platform::db::DayCount;
using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;

[[noreturn]] inline void fail(const char* oracleText) {
    throw DbError(QString::fromLatin1(oracleText));
}

[[noreturn]] inline void invalidNumber() {
    fail("ORA-01722: invalid number");
}

// Oracle holds no empty text: an empty string is null.
inline bool isNullish(const Value& v) {
    if (v.isNull()) {
        return true;
    }
    return v.kind() == FieldType::String && v.asString().isEmpty();
}

inline bool isNullish(const std::optional<Value>& v) {
    return v && isNullish(*v);
}

inline Value textValue(const QString& text) {
    return text.isEmpty() ? Value() : Value::fromString(text);
}

// Oracle's SQL text stops at 4000 characters: a text function whose result would be longer
// fails with ORA-01489 instead of growing. Text that is longer already (a CLOB's content) may
// grow up to kMaxLobLength characters, a bound that keeps any statement's memory in reach.
constexpr qsizetype kMaxTextLength = 4000;
constexpr qsizetype kMaxLobLength = 16 * 1024 * 1024;

// The number of characters of a text, a character outside the Basic Multilingual Plane (two
// UTF-16 units) counting once.
qsizetype characterCount(QStringView text);

// The longest text a function may give for inputs of at most `longestInput` characters.
inline qsizetype textLengthLimit(qsizetype longestInput) {
    return longestInput > kMaxTextLength ? kMaxLobLength : kMaxTextLength;
}

// Fails with ORA-01489 when a result of `resultLength` characters is longer than inputs of at
// most `longestInput` characters allow.
void checkTextGrowth(qsizetype resultLength, qsizetype longestInput);

// A value as text, the way Oracle converts it implicitly: numbers as TO_CHAR without a format,
// dates in the session's date format, binary data in hexadecimal.
QString textOf(const Value& v, const Nls& nls);

// A value as a number; text must be a plain number with the session's decimal character.
double numberOf(const Value& v, const Nls& nls);

// A numeric argument taken as an integer, truncated toward zero and clamped to the int range.
std::int64_t integerArgument(const Value& v, const Nls& nls);

// The session settings with Oracle's third argument of TO_CHAR or TO_NUMBER applied, for
// example "NLS_NUMERIC_CHARACTERS=',.'".
Nls applyNlsParams(const Nls& nls, const QString& params);

// An exact decimal number: value = 0.d1d2d3... x 10^point, with the sign apart. `digits` has
// no leading and no trailing zeros; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int point = 0;

    bool isZero() const { return digits.empty(); }
    // The number of digits before the decimal point.
    int integerDigits() const { return isZero() ? 0 : (point > 0 ? point : 0); }
    // The digit that stands for 10^power.
    int digitAt(int power) const {
        const int index = point - 1 - power;
        if (index < 0 || index >= static_cast<int>(digits.size())) {
            return 0;
        }
        return digits[static_cast<std::size_t>(index)] - '0';
    }

    // The shortest decimal that reads back as `v`, so 2.675 is exactly 2.675. `v` is finite.
    static Decimal fromDouble(double v);
    static Decimal fromInteger(std::int64_t v);
    // [+|-]digits[d digits][E[+|-]digits] with `decimal` as decimal character; no blanks.
    static std::optional<Decimal> parse(QStringView text, QChar decimal);

    // Rounds half away from zero to `places` decimals (negative: to tens, hundreds...).
    void roundTo(int places);
    void truncTo(int places);
    double toDouble() const;
    // The integer value, when it has no decimals and fits in 64 bits.
    std::optional<std::int64_t> toInteger() const;
    // Oracle's text without a format (TM9), with `decimal` as decimal character.
    QString text(QChar decimal) const;
    // Scientific text with the shortest mantissa, as TO_CHAR(n, 'TME') writes it.
    QString scientificText(QChar decimal) const;

private:
    void normalise();
};

// A numeric value as a decimal; throws ORA-01722 for text that is no number.
Decimal decimalOf(const Value& v, const Nls& nls);

}  // namespace server::dialect::detail
