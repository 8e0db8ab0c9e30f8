#pragma once

#include "platform/db/Value.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Oracle's scalar functions with Oracle's answers, on plain values. Dates are day counts since
// 1899-12-30 (numbers); the empty string is null, so every function that would give empty
// text gives null. Invalid input throws platform::db::DbError with Oracle's error text
// ("ORA-01722: invalid number", "ORA-01821: date format not recognized", ...).
namespace server::dialect {

// The client's value types, which the built-in functions take and return.
using platform::db::DayCount;
using platform::db::FieldType;
using platform::db::Value;

// The session settings that the functions depend on.
struct Nls {
    QChar decimal = QLatin1Char('.');  // NLS_NUMERIC_CHARACTERS, first character
    QChar group = QLatin1Char(',');    // NLS_NUMERIC_CHARACTERS, second character
    QString dateFormat = QStringLiteral("DD-MON-RR");
    QString currency = QStringLiteral("$");       // NLS_CURRENCY, written by the L element
    QString isoCurrency = QStringLiteral("USD");  // NLS_ISO_CURRENCY, written by the C element
    // The server clock; TO_DATE takes the year and month from it when the text gives none.
    // Local time when empty.
    std::function<QDateTime()> clock;
};

// TO_CHAR(number[, format[, nlsparams]]) and TO_CHAR(date, format[, nlsparams]). Whether the
// value is taken as a date is decided by the format: a format made of date elements formats
// a date, a number format (0 9 , . G D $ S MI PR FM ...) a number. Without a format a number
// is written as Oracle writes it (TM9). `nlsParams` is Oracle's third argument, for example
// "NLS_NUMERIC_CHARACTERS=',.'". Number formats keep the leading sign position Oracle keeps
// (TO_CHAR(123,'000000000') = " 000000123") and give '#' characters when the number does not
// fit.
Value toChar(const Value& v, const std::optional<QString>& format,
             const std::optional<QString>& nlsParams, const Nls& nls);
// TO_CHAR of a value known to be a date (used when the engine knows the column's type).
Value toCharDate(const Value& v, const std::optional<QString>& format, const Nls& nls);
// TO_DATE(text[, format]) as a day count.
Value toDate(const Value& text, const std::optional<QString>& format, const Nls& nls);
// TO_NUMBER(text[, format[, nlsparams]]).
Value toNumber(const Value& text, const std::optional<QString>& format,
               const std::optional<QString>& nlsParams, const Nls& nls);

// ROUND(n[, d]) with decimal rounding half away from zero, exact on decimal input
// (ROUND(2.675, 2) = 2.68). ROUND(date, fmt) rounds a date.
Value round(const Value& v, const std::optional<Value>& digitsOrFormat, const Nls& nls = Nls{});
// TRUNC(n[, d]) toward zero; TRUNC(date[, fmt]) to the day, or to the unit of the format
// ('MM', 'YYYY', 'HH24', 'MI', ...). A number without a second argument is truncated to an
// integer, which for a day count is the start of its day.
Value trunc(const Value& v, const std::optional<Value>& digitsOrFormat, const Nls& nls = Nls{});

// The text functions take numbers as TO_CHAR writes them without a format (with the session's
// decimal character from `nls`) and dates in the session's date format.
Value substr(const Value& s, const Value& position, const std::optional<Value>& length,
             const Nls& nls = Nls{});
Value instr(const Value& s, const Value& sub, const std::optional<Value>& position,
            const std::optional<Value>& occurrence, const Nls& nls = Nls{});
Value lpad(const Value& s, const Value& length, const std::optional<Value>& pad,
           const Nls& nls = Nls{});
Value rpad(const Value& s, const Value& length, const std::optional<Value>& pad,
           const Nls& nls = Nls{});
Value trim(const Value& s, const Nls& nls = Nls{});  // blanks on both sides
Value ltrim(const Value& s, const std::optional<Value>& set, const Nls& nls = Nls{});
Value rtrim(const Value& s, const std::optional<Value>& set, const Nls& nls = Nls{});
Value replace(const Value& s, const Value& search, const std::optional<Value>& replacement,
              const Nls& nls = Nls{});
Value upper(const Value& s, const Nls& nls = Nls{});
Value lower(const Value& s, const Nls& nls = Nls{});
Value length(const Value& s, const Nls& nls = Nls{});
// a || b || ...: nulls count as empty text; numbers as TO_CHAR writes them.
Value concat(const std::vector<Value>& parts, const Nls& nls = Nls{});
// DECODE(expr, search1, result1, ..., [default]); null matches null.
// Searches compare as numbers when the first search is a number, else as text; the chosen
// result is returned as it is.
Value decode(const std::vector<Value>& args, const Nls& nls = Nls{});
Value nvl(const Value& a, const Value& b);
Value nvl2(const Value& a, const Value& b, const Value& c);

// Oracle's text of a number (TM9): "0.5" -> ".5", no trailing zeros, "-1.25" -> "-1.25".
QString numberText(double v, const Nls& nls);

}  // namespace server::dialect
