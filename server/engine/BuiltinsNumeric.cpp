// Oracle's arithmetic, comparison and calendar functions that SQLite lacks or answers
// differently, and the row limit of ROWNUM conditions.

#include "server/dialect/Functions.h"
#include "server/engine/EngineImpl.h"
#include "server/engine/SqliteValues.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace server::engine {

using platform::db::DbError;
using platform::db::Value;
namespace dialect = server::dialect;

namespace {

using Impl = EngineState;

// This reads back the EngineState that registerFunction stored as user data, which is where the
// session's NLS settings come from.
Impl& implOf(sqlite3_context* ctx) {
    return *static_cast<Impl*>(sqlite3_user_data(ctx));
}

bool isNumeric(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// A numeric argument; text is converted as Oracle converts it implicitly (ORA-01722 when it
// is no number).
double number(sqlite3_context* ctx, sqlite3_value* v) {
    // Callers test for null first; a null or blob that still reaches this point is rejected with
    // ORA-00932.
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            // Integers above 2^53 lose precision in this conversion, so the callers that need
            // exact answers handle integers before calling it.
            return static_cast<double>(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return sqlite3_value_double(v);
        case SQLITE_TEXT:
            // Text goes through TO_NUMBER with no format and the session's NLS settings, so the
            // session's decimal character applies.
            return dialect::toNumber(toValue(v), std::nullopt, std::nullopt, implOf(ctx).nls())
                .asFloat();
        default:
            throw DbError(QStringLiteral("ORA-00932: inconsistent datatypes: expected NUMBER"));
    }
}

void numberResult(sqlite3_context* ctx, double d) {
    setResult(ctx, Value::fromFloat(d));
}

[[noreturn]] void outOfRange(double argument) {
    throw DbError(QStringLiteral("ORA-01428: argument '%1' is out of range")
                      .arg(platform::db::plainNumber(argument)));
}

void divide(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0]) || isNullish(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        // Two integers that divide exactly give an integer, so 6 / 3 gives 2 while 7 / 2 falls
        // through to 3.5.
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER &&
            sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
            const sqlite3_int64 a = sqlite3_value_int64(argv[0]);
            const sqlite3_int64 b = sqlite3_value_int64(argv[1]);
            if (b != 0 && a % b == 0 &&
                !(b == -1 && a == std::numeric_limits<sqlite3_int64>::min())) {
                sqlite3_result_int64(ctx, a / b);
                return;
            }
        }
        // A zero integer divisor also ends up here and is reported as ORA-01476.
        const double a = number(ctx, argv[0]);
        const double b = number(ctx, argv[1]);
        if (b == 0) {
            throw DbError(QStringLiteral("ORA-01476: divisor is equal to zero"));
        }
        numberResult(ctx, a / b);
    });
}

void mod(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0]) || isNullish(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER &&
            sqlite3_value_type(argv[1]) == SQLITE_INTEGER) {
            const sqlite3_int64 m = sqlite3_value_int64(argv[0]);
            const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
            // Oracle: MOD(m, 0) is m; the sign follows m.
            sqlite3_result_int64(ctx, n == 0 || n == -1 ? (n == 0 ? m : 0) : m % n);
            return;
        }
        const double m = number(ctx, argv[0]);
        const double n = number(ctx, argv[1]);
        // std::fmod keeps the sign of m, so MOD(-7, 3) gives -1.
        numberResult(ctx, n == 0 ? m : std::fmod(m, n));
    });
}

void absFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_value_int64(argv[0]);
            // The minimum int64 has no positive int64 counterpart, so it is answered as a double.
            if (v != std::numeric_limits<sqlite3_int64>::min()) {
                sqlite3_result_int64(ctx, v < 0 ? -v : v);
                return;
            }
        }
        numberResult(ctx, std::fabs(number(ctx, argv[0])));
    });
}

void sign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        // Any number, or any text that converts to one, gives the integer 1, -1 or 0.
        const double v = number(ctx, argv[0]);
        sqlite3_result_int64(ctx, v > 0 ? 1 : (v < 0 ? -1 : 0));
    });
}

void floorFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // An integer is already whole, so FLOOR and CEIL pass it through unchanged and keep its
    // integer type.
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    guarded(ctx, [&] { numberResult(ctx, std::floor(number(ctx, argv[0]))); });
}

void ceilFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    guarded(ctx, [&] { numberResult(ctx, std::ceil(number(ctx, argv[0]))); });
}

void power(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0]) || isNullish(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        const double m = number(ctx, argv[0]);
        const double n = number(ctx, argv[1]);
        // A negative base with a fractional exponent has no real result, so POWER(-8, 0.5) is
        // refused with ORA-01428 naming the exponent 0.5.
        if (m < 0 && n != std::trunc(n)) {
            outOfRange(n);
        }
        numberResult(ctx, std::pow(m, n));
    });
}

void sqrtFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        const double v = number(ctx, argv[0]);
        if (v < 0) {
            outOfRange(v);
        }
        numberResult(ctx, std::sqrt(v));
    });
}

void chr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        // The code is truncated first, so CHR(65.9) is treated as CHR(65).
        const double code = std::trunc(number(ctx, argv[0]));
        // Codes outside 0 to 0x10FFFF, the Unicode range, are refused with ORA-01428.
        if (code < 0 || code > 0x10FFFF) {
            outOfRange(code);
        }
        const char32_t c = static_cast<char32_t>(code);
        setResult(ctx, Value::fromString(QString::fromUcs4(&c, 1)));
    });
}

void ascii(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        const QString text = toValue(argv[0]).asString();
        // The answer is the first code point of the text, taken from UCS-4 so that a character
        // outside the BMP gives its full value; empty text gives 0.
        const auto codes = text.toUcs4();
        sqlite3_result_int64(ctx, codes.isEmpty() ? 0 : static_cast<sqlite3_int64>(codes.front()));
    });
}

// LEAST and GREATEST: null when any argument is null; compared as numbers when the first
// argument is a number, else as text (Oracle converts the others to the first one's kind).
void extreme(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool greatest) {
    // A single null argument makes the whole answer null, before any argument is converted.
    for (int i = 0; i < argc; ++i) {
        if (isNullish(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    guarded(ctx, [&] {
        if (isNumeric(argv[0])) {
            int best = 0;
            double bestValue = number(ctx, argv[0]);
            for (int i = 1; i < argc; ++i) {
                const double v = number(ctx, argv[i]);
                // The comparison is strict, so on a tie the earlier argument is kept.
                if (greatest ? v > bestValue : v < bestValue) {
                    best = i;
                    bestValue = v;
                }
            }
            // A number that won is returned with its original type; text that won as a number is
            // returned as the converted float.
            if (isNumeric(argv[best])) {
                sqlite3_result_value(ctx, argv[best]);
            } else {
                numberResult(ctx, bestValue);
            }
            return;
        }
        std::vector<QByteArray> texts;
        texts.reserve(static_cast<size_t>(argc));
        for (int i = 0; i < argc; ++i) {
            // Any argument that is not text is turned into text with TO_CHAR and the session's
            // settings before the comparison.
            if (sqlite3_value_type(argv[i]) == SQLITE_TEXT) {
                texts.emplace_back(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
                                   sqlite3_value_bytes(argv[i]));
            } else {
                texts.push_back(
                    dialect::toChar(toValue(argv[i]), std::nullopt, std::nullopt, implOf(ctx).nls())
                        .asString()
                        .toUtf8());
            }
        }
        size_t best = 0;
        for (size_t i = 1; i < texts.size(); ++i) {
            // Bytes are compared, and for UTF-8 that follows code point order; when one text is a
            // prefix of the other, the shorter one is less, so 'ab' comes before 'abc'.
            const int cmp =
                std::memcmp(texts[i].constData(), texts[best].constData(),
                            static_cast<size_t>(std::min(texts[i].size(), texts[best].size())));
            const bool less = cmp < 0 || (cmp == 0 && texts[i].size() < texts[best].size());
            const bool more = cmp > 0 || (cmp == 0 && texts[i].size() > texts[best].size());
            if (greatest ? more : less) {
                best = i;
            }
        }
        sqlite3_result_text(ctx, texts[best].constData(), static_cast<int>(texts[best].size()),
                            SQLITE_TRANSIENT);
    });
}

void least(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (checkArgumentCount(ctx, argc, 1, 255)) {
        extreme(ctx, argc, argv, false);
    }
}

void greatest(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (checkArgumentCount(ctx, argc, 1, 255)) {
        extreme(ctx, argc, argv, true);
    }
}

// Day 0 is 1899-12-30, so day 2 is 1900-01-01.
const QDate kDayZero(1899, 12, 30);

// Oracle's dates run from 4712 BC to AD 9999; a day count outside them is no date.
constexpr double kFirstDay = -2415020.0 - 1.0e6;  // generously before 4712 BC
constexpr double kLastDay = 2958466.0;            // 10000-01-01

[[noreturn]] void yearOutOfRange() {
    throw DbError(
        QStringLiteral("ORA-01841: (full) year must be between -4713 and +9999, and not be 0"));
}

// The calendar date of a day count, refused when it lies outside Oracle's range.
QDate dateOf(double days) {
    // The condition is written negated so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(days >= kFirstDay && days < kLastDay)) {
        yearOutOfRange();
    }
    // The fractional time of day is dropped with floor, so -0.25 falls on day -1, not on day 0.
    return kDayZero.addDays(static_cast<qint64>(std::floor(days)));
}

void addMonths(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0]) || isNullish(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        const double days = number(ctx, argv[0]);
        // The month count is truncated, so 1.9 months add 1 month.
        const double monthCount = std::trunc(number(ctx, argv[1]));
        const QDate date = dateOf(days);
        const double whole = std::floor(days);
        // More months than Oracle's calendar holds cannot land inside it.
        if (!(std::fabs(monthCount) <= 12.0 * 20000)) {
            yearOutOfRange();
        }
        const auto months = static_cast<int>(monthCount);
        // The last day of a month moves to the last day of the target month.
        QDate moved = date.addMonths(months);
        // For example, the 28th of February in a year that is not a leap year moves to the 31st of
        // March, not to the 28th.
        if (date.day() == date.daysInMonth()) {
            moved = QDate(moved.year(), moved.month(), moved.daysInMonth());
        }
        // Adding back days - whole keeps the time of day, so day 10.5 stays at .5 on the moved
        // date.
        const double result = static_cast<double>(kDayZero.daysTo(moved)) + (days - whole);
        if (!moved.isValid() || moved.year() > 9999 || moved.year() < -4712) {
            yearOutOfRange();
        }
        numberResult(ctx, result);
    });
}

void lastDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    guarded(ctx, [&] {
        const double days = number(ctx, argv[0]);
        const double whole = std::floor(days);
        const QDate date = dateOf(days);
        // The time of day is kept in the same way as in addMonths.
        const QDate last(date.year(), date.month(), date.daysInMonth());
        numberResult(ctx, static_cast<double>(kDayZero.daysTo(last)) + (days - whole));
    });
}

// ORA_ROWNUM_LIMIT(op, bound, ...): the LIMIT that ROWNUM <op> bound AND ... amounts to;
// -1 for no limit.
void rownumLimit(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The arguments come in (operator, bound) pairs, so an odd count or none at all is refused.
    if (argc % 2 != 0 || argc == 0) {
        setError(ctx, QStringLiteral("ORA-00909: invalid number of arguments"));
        return;
    }
    guarded(ctx, [&] {
        sqlite3_int64 best = -1;
        for (int i = 0; i < argc; i += 2) {
            const QByteArray op(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])));
            sqlite3_int64 limit = 0;
            // A null bound leaves the limit at 0, meaning no rows.
            if (!isNullish(argv[i + 1])) {
                const double n = number(ctx, argv[i + 1]);
                // Bounds are capped at 9e15 so that the cast to int64 stays defined.
                const double cap = 9.0e15;
                if (op == "<=") {
                    // ROWNUM <= 5.7 allows 5 rows; a bound below 1 allows none.
                    limit = n < 1 ? 0 : static_cast<sqlite3_int64>(std::min(std::floor(n), cap));
                } else if (op == "<") {
                    // ROWNUM < 5.2 allows ceil(5.2) - 1 = 5 rows, and ROWNUM < 5 allows 4.
                    limit =
                        n <= 1 ? 0 : static_cast<sqlite3_int64>(std::min(std::ceil(n), cap)) - 1;
                } else if (op == "=") {
                    // ROWNUM = 1 allows 1 row; any other value allows none, because ROWNUM cannot
                    // reach 2 without first passing row 1.
                    limit = n == 1 ? 1 : 0;
                } else if (op == ">") {
                    // ROWNUM > 0 leaves the rows unlimited (-1); ROWNUM > 1 or more can never
                    // hold, so it allows none.
                    limit = n < 1 ? -1 : 0;
                } else if (op == ">=") {
                    limit = n <= 1 ? -1 : 0;
                }
            }
            // The smallest limit across all conditions wins, and -1 never replaces one, so ROWNUM
            // <= 10 AND ROWNUM < 4 gives 3; -1 comes out only when no condition limits the rows.
            if (limit >= 0 && (best < 0 || limit < best)) {
                best = limit;
            }
        }
        sqlite3_result_int64(ctx, best);
    });
}

}  // namespace

// Only CHR is marked deterministic; the others are registered without that flag.
void registerNumericFunctions(Impl& impl) {
    registerFunction(impl, "ORA_DIV", 2, false, divide);
    registerFunction(impl, "ORA_MOD", 2, false, mod);
    registerFunction(impl, "ORA_ABS", 1, false, absFn);
    registerFunction(impl, "ORA_SIGN", 1, false, sign);
    registerFunction(impl, "ORA_FLOOR", 1, false, floorFn);
    registerFunction(impl, "ORA_CEIL", 1, false, ceilFn);
    registerFunction(impl, "ORA_POWER", 2, false, power);
    registerFunction(impl, "ORA_SQRT", 1, false, sqrtFn);
    registerFunction(impl, "ORA_CHR", 1, true, chr);
    registerFunction(impl, "ORA_ASCII", 1, false, ascii);
    registerFunction(impl, "ORA_LEAST", -1, false, least);
    registerFunction(impl, "ORA_GREATEST", -1, false, greatest);
    registerFunction(impl, "ORA_ADD_MONTHS", 2, false, addMonths);
    registerFunction(impl, "ORA_LAST_DAY", 1, false, lastDay);
    registerFunction(impl, "ORA_ROWNUM_LIMIT", -1, false, rownumLimit);
}

}  // namespace server::engine
