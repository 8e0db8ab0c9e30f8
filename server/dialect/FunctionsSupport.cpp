/*
 * Converts function arguments the way Oracle does implicitly, and reads the third NLS argument of
 * TO_CHAR and TO_NUMBER. textOf, decimalOf and numberOf switch on the value's kind. numberOf sends
 * text through decimalOf, and integerArgument builds on numberOf, so text reaching these numeric
 * conversions is read by parsePlainNumber with the session's decimal character. applyNlsParams
 * copies the settings and overwrites only the fields its parameters name, leaving the caller's Nls
 * untouched. Every failure throws a DbError carrying Oracle's error text.
 */
#include "server/dialect/FunctionsSupport.h"

#include "server/dialect/FunctionsModels.h"
#include "server/dialect/FunctionsNumberFormat.h"

#include <QStringView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace server::dialect::detail {
namespace {

[[noreturn]] void invalidNlsParams() {
    fail("ORA-12702: invalid NLS parameter string used in SQL function");
}

// The territories whose ISO currency NLS_ISO_CURRENCY may name.
QString isoCurrencyOf(const QString& territory) {
    // Territories are matched case-insensitively, so 'spain' gives EUR; a territory not in the
    // table fails with ORA-12702 rather than falling back to a default.
    static const struct {
        const char* territory;
        const char* code;
    } known[] = {{"AMERICA", "USD"},       {"BRAZIL", "BRL"},    {"SPAIN", "EUR"},
                 {"PORTUGAL", "EUR"},      {"ARGENTINA", "ARS"}, {"CHILE", "CLP"},
                 {"PARAGUAY", "PYG"},      {"URUGUAY", "UYU"},   {"MEXICO", "MXN"},
                 {"UNITED KINGDOM", "GBP"}};
    for (const auto& k : known) {
        if (territory.compare(QLatin1String(k.territory), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(k.code);
        }
    }
    invalidNlsParams();
}

// A decimal or group character may not be a digit, a sign or an angle bracket, since those
// characters already appear in written numbers.
bool validNumericCharacter(QChar c) {
    return !c.isDigit() && c != QLatin1Char('+') && c != QLatin1Char('-') &&
           c != QLatin1Char('<') && c != QLatin1Char('>');
}

}  // namespace

qsizetype characterCount(QStringView text) {
    qsizetype count = text.size();
    // Each low surrogate closes a pair that was counted twice, so "a" followed by one emoji (three
    // UTF-16 units) counts as 2.
    for (const QChar c : text) {
        if (c.isLowSurrogate()) {
            --count;
        }
    }
    return count;
}

void checkTextGrowth(qsizetype resultLength, qsizetype longestInput) {
    // For example, a 4001-character result fails when the longest input had 100 characters, but
    // may reach kMaxLobLength when an input already had 5000.
    if (resultLength > textLengthLimit(longestInput)) {
        fail("ORA-01489: result of string concatenation is too long");
    }
}

QString textOf(const Value& v, const Nls& nls) {
    switch (v.kind()) {
        case FieldType::String:
            return v.asString();
        case FieldType::Integer:
            return QString::number(v.asInteger());
        case FieldType::Float:
            return numberText(v.asFloat(), nls);
        case FieldType::DateTime:
            return formatDate(v.asDate().days, dateModel(nls.dateFormat)->tokens(), nls);
        case FieldType::Blob:
            return QString::fromLatin1(v.asBlob().toHex().toUpper());
        // Any other kind gives an empty string, which isNullish and textValue treat as null.
        default:
            return {};
    }
}

Decimal decimalOf(const Value& v, const Nls& nls) {
    switch (v.kind()) {
        case FieldType::Integer:
            return Decimal::fromInteger(v.asInteger());
        case FieldType::Float:
            return Decimal::fromDouble(v.asFloat());
        case FieldType::DateTime:
            // A date becomes its day count, fractional part included.
            return Decimal::fromDouble(v.asDate().days);
        case FieldType::String: {
            auto d = parsePlainNumber(v.asString(), nls.decimal);
            if (!d) {
                invalidNumber();
            }
            return *d;
        }
        default:
            invalidNumber();
    }
}

double numberOf(const Value& v, const Nls& nls) {
    switch (v.kind()) {
        case FieldType::Integer:
            return static_cast<double>(v.asInteger());
        case FieldType::Float:
            return v.asFloat();
        case FieldType::DateTime:
            return v.asDate().days;
        // Text and any other kind go through decimalOf, so a string that is no plain number fails
        // with ORA-01722 here as well.
        default:
            return decimalOf(v, nls).toDouble();
    }
}

std::int64_t integerArgument(const Value& v, const Nls& nls) {
    // The range is symmetric at ±2147483647. For example, 3.9 gives 3, -3.9 gives -3 and 1e12
    // gives 2147483647.
    constexpr std::int64_t limit = std::numeric_limits<int>::max();
    if (v.kind() == FieldType::Integer) {
        return std::clamp<std::int64_t>(v.asInteger(), -limit, limit);
    }
    const double d = std::trunc(numberOf(v, nls));
    // NaN has no integer value; infinities pass this check and are clamped to the limit.
    if (std::isnan(d)) {
        invalidNumber();
    }
    return static_cast<std::int64_t>(
        std::clamp(d, -static_cast<double>(limit), static_cast<double>(limit)));
}

Nls applyNlsParams(const Nls& nls, const QString& params) {
    Nls out = nls;
    const QStringView s(params);
    qsizetype i = 0;
    auto skipBlanks = [&]() {
        while (i < s.size() && s[i].isSpace()) {
            ++i;
        }
    };
    // An empty or all-blank parameter string is rejected, not taken as no change.
    skipBlanks();
    if (i == s.size()) {
        invalidNlsParams();
    }
    while (i < s.size()) {
        const qsizetype nameStart = i;
        // A name is letters and underscores only; any other character ends it, and the '=' check
        // that follows then rejects a malformed name.
        while (i < s.size() && (s[i].isLetter() || s[i] == QLatin1Char('_'))) {
            ++i;
        }
        const QString name = s.sliced(nameStart, i - nameStart).toString().toUpper();
        skipBlanks();
        if (i >= s.size() || s[i] != QLatin1Char('=')) {
            invalidNlsParams();
        }
        ++i;
        skipBlanks();
        QString value;
        if (i < s.size() && s[i] == QLatin1Char('\'')) {
            ++i;
            // A quote inside the value is written twice.
            while (true) {
                if (i >= s.size()) {
                    invalidNlsParams();
                }
                if (s[i] == QLatin1Char('\'')) {
                    if (i + 1 < s.size() && s[i + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
        } else {
            // An unquoted value runs to the next blank, so it cannot contain one.
            while (i < s.size() && !s[i].isSpace()) {
                value += s[i++];
            }
        }
        if (name == QLatin1String("NLS_NUMERIC_CHARACTERS")) {
            // The value is two characters, decimal first and group second: ',.' sets decimal ','
            // and group '.'. The two must differ.
            if (value.size() != 2 || value[0] == value[1] || !validNumericCharacter(value[0]) ||
                !validNumericCharacter(value[1])) {
                invalidNlsParams();
            }
            out.decimal = value[0];
            out.group = value[1];
        } else if (name == QLatin1String("NLS_CURRENCY") ||
                   name == QLatin1String("NLS_DUAL_CURRENCY")) {
            if (value.isEmpty() || value.size() > 10) {
                invalidNlsParams();
            }
            // NLS_DUAL_CURRENCY is checked for length like NLS_CURRENCY but changes no setting.
            if (name == QLatin1String("NLS_CURRENCY")) {
                out.currency = value;
            }
        } else if (name == QLatin1String("NLS_ISO_CURRENCY")) {
            out.isoCurrency = isoCurrencyOf(value);
        } else if (name == QLatin1String("NLS_DATE_LANGUAGE")) {
            // Month and day names are English; only the English languages can be honoured.
            const QString language = value.toUpper();
            if (language != QLatin1String("AMERICAN") && language != QLatin1String("ENGLISH")) {
                invalidNlsParams();
            }
        } else {
            invalidNlsParams();
        }
        // Pairs are separated by blanks only; the loop ends when nothing but blanks is left.
        skipBlanks();
    }
    return out;
}

}  // namespace server::dialect::detail
