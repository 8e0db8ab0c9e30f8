// Oracle's scalar functions as SQLite functions: NVL, NVL2, DECODE and || answered directly on
// SQLite's values (they run for nearly every row the station reads), the others through the
// dialect's functions with the session's NLS settings.

#include "server/dialect/Functions.h"
#include "server/dialect/FunctionsSupport.h"
#include "server/engine/EngineImpl.h"
#include "server/engine/SqliteValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace server::engine {

using platform::db::DbError;
using platform::db::Value;
namespace dialect = server::dialect;

namespace {

using Impl = EngineState;

// The user data is the EngineState that registerFunction hands to SQLite with each function, so
// every call reaches the session it was registered for.
Impl& implOf(sqlite3_context* ctx) {
    return *static_cast<Impl*>(sqlite3_user_data(ctx));
}

bool isNumeric(int type) {
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// SQLite has already evaluated both arguments before the call; only the choice of which one to
// return happens here, and the chosen value is passed on as it is rather than converted.
void nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    passValue(ctx, isNullish(argv[0]) ? argv[1] : argv[0]);
}

// The test is on the first argument alone: a non-null first argument yields the second, a null one
// the third.
void nvl2(sqlite3_context* ctx, int, sqlite3_value** argv) {
    passValue(ctx, isNullish(argv[0]) ? argv[2] : argv[1]);
}

// Whether two non-null values of the same kind (both numbers or both text) are equal; empty
// when the kinds differ and Oracle's conversion rules must decide.
std::optional<bool> sameKindEqual(sqlite3_value* a, sqlite3_value* b) {
    // Only the storage classes are compared; text that happens to hold digits still counts as
    // text, so '1' against 1 gives an empty answer.
    const int ta = sqlite3_value_type(a);
    const int tb = sqlite3_value_type(b);
    // Two integers are compared as int64 so that large values a double cannot tell apart stay
    // unequal.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    }
    // An integer against a float is compared as doubles, so 2 and 2.0 are equal.
    if (isNumeric(ta) && isNumeric(tb)) {
        return sqlite3_value_double(a) == sqlite3_value_double(b);
    }
    // Text is compared byte for byte with no collation, so 'A' and 'a' differ and equal texts must
    // have the same byte length.
    if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
        const int na = sqlite3_value_bytes(a);
        const int nb = sqlite3_value_bytes(b);
        return na == nb && std::memcmp(sqlite3_value_text(a), sqlite3_value_text(b),
                                       static_cast<size_t>(na)) == 0;
    }
    return std::nullopt;
}

// The arguments are laid out as subject, search1, result1, search2, result2 and so on, with an
// optional default at the end; the first matching search wins.
void decode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 3, 255)) {
        return;
    }
    sqlite3_value* subject = argv[0];
    const bool subjectNull = isNullish(subject);
    // With 4 arguments there is 1 pair and a default; with 5 there are 2 pairs and no default.
    const int pairs = (argc - 1) / 2;
    for (int i = 0; i < pairs; ++i) {
        sqlite3_value* search = argv[1 + 2 * i];
        const bool searchNull = isNullish(search);
        if (subjectNull || searchNull) {
            // DECODE, unlike =, takes null as equal to null.
            if (subjectNull && searchNull) {
                passValue(ctx, argv[2 + 2 * i]);
                return;
            }
            continue;
        }
        const auto equal = sameKindEqual(subject, search);
        if (!equal) {
            // Number against text: Oracle converts to the kind of the first search value.
            guarded(ctx, [&] {
                // All arguments are handed to the dialect's DECODE, so pairs already rejected here
                // are weighed again there.
                setResult(ctx, dialect::decode(toValues(argc, argv), implOf(ctx).nls()));
            });
            return;
        }
        if (*equal) {
            passValue(ctx, argv[2 + 2 * i]);
            return;
        }
    }
    // An odd count of arguments after the subject means the last one is the default, as in
    // DECODE(x, 1, 'a', 'z'), where (4 - 1) % 2 is 1.
    if ((argc - 1) % 2 == 1) {
        passValue(ctx, argv[argc - 1]);
    } else {
        sqlite3_result_null(ctx);
    }
}

// The characters of UTF-8 text: every byte that does not continue a character starts one.
qsizetype utf8Characters(const char* text, size_t bytes) {
    // For example, "é" is the bytes 0xC3 0xA9: 0xC3 starts a character, and 0xA9 masked with 0xC0
    // gives 0x80, so it is a continuation byte and the count is 1.
    qsizetype count = 0;
    for (size_t i = 0; i < bytes; ++i) {
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Whether a joined text of `joined` bytes is longer than its parts allow (ORA-01489); counted
// only when the bytes alone cannot settle it, since nearly every chain is short.
bool concatTooLong(const std::string& joined, int argc, sqlite3_value** argv) {
    // A UTF-8 text never has more characters than bytes, so a join within kMaxTextLength bytes is
    // within the limit and nothing needs counting.
    if (joined.size() <= static_cast<size_t>(dialect::detail::kMaxTextLength)) {
        return false;
    }
    // Only text parts that are themselves longer than kMaxTextLength bytes are counted; when there
    // are none, longest stays 0 and the limit is textLengthLimit(0).
    qsizetype longest = 0;
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_TEXT &&
            sqlite3_value_bytes(argv[i]) > dialect::detail::kMaxTextLength) {
            longest = std::max(
                longest, utf8Characters(reinterpret_cast<const char*>(sqlite3_value_text(argv[i])),
                                        static_cast<size_t>(sqlite3_value_bytes(argv[i]))));
        }
    }
    // The check is on characters, not bytes, so multi-byte text may use more bytes than
    // kMaxTextLength as long as its character count fits.
    return utf8Characters(joined.data(), joined.size()) > dialect::detail::textLengthLimit(longest);
}

void concat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // One buffer per thread: the chain is joined without an allocation once it has grown.
    thread_local std::string buffer;
    // The buffer still holds the text of the last call on this thread and has to be emptied first.
    buffer.clear();
    for (int i = 0; i < argc; ++i) {
        sqlite3_value* v = argv[i];
        switch (sqlite3_value_type(v)) {
            // A null part adds nothing, so 'a' || NULL || 'b' gives 'ab'.
            case SQLITE_NULL:
                break;
            case SQLITE_TEXT:
                buffer.append(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                              static_cast<size_t>(sqlite3_value_bytes(v)));
                break;
            case SQLITE_INTEGER: {
                // 24 bytes are enough for any int64 in decimal, which takes at most 20 characters
                // including the sign.
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits,
                                               static_cast<long long>(sqlite3_value_int64(v)));
                buffer.append(digits, end.ptr);
                break;
            }
            case SQLITE_FLOAT: {
                const double d = sqlite3_value_double(v);
                // A whole float below 1e15 is written as an integer, so 3.0 gives "3" and not
                // "3.0"; the bound keeps the cast to long long exact and in range.
                if (d == std::trunc(d) && std::fabs(d) < 1e15) {
                    char digits[24];
                    const auto end =
                        std::to_chars(digits, digits + sizeof digits, static_cast<long long>(d));
                    buffer.append(digits, end.ptr);
                    break;
                }
                // A fraction is written as TO_CHAR writes it, with the session's decimal
                // character.
                bool failed = false;
                guarded(ctx, [&] {
                    try {
                        const QByteArray text = dialect::numberText(d, implOf(ctx).nls()).toUtf8();
                        buffer.append(text.constData(), static_cast<size_t>(text.size()));
                    } catch (...) {
                        failed = true;
                        throw;
                    }
                });
                if (failed) {
                    return;
                }
                break;
            }
            default:
                // Any other storage class sends the whole call to the dialect's concatenation, and
                // the partly filled buffer is dropped.
                guarded(ctx, [&] {
                    setResult(ctx, dialect::concat(toValues(argc, argv), implOf(ctx).nls()));
                });
                return;
        }
    }
    // When every part is null or empty text the result is null, not an empty string.
    if (buffer.empty()) {
        sqlite3_result_null(ctx);
    } else if (concatTooLong(buffer, argc, argv)) {
        setError(ctx, QStringLiteral("ORA-01489: result of string concatenation is too long"));
    } else {
        // SQLITE_TRANSIENT has SQLite copy the bytes, so the thread's buffer can be reused on the
        // next call.
        sqlite3_result_text(ctx, buffer.data(), static_cast<int>(buffer.size()), SQLITE_TRANSIENT);
    }
}

// An argument that was not passed gives an empty optional; one that was passed as null still gives
// a Value.
std::optional<Value> optionalArg(int argc, sqlite3_value** argv, int index) {
    if (index < argc) {
        return toValue(argv[index]);
    }
    return std::nullopt;
}

// A format argument: absent, or its text. A null format makes Oracle's answer null.
bool formatArg(int argc, sqlite3_value** argv, int index, std::optional<QString>* out) {
    // A format that was not passed leaves out unset and counts as success; only a null one returns
    // false, and callers then answer null.
    if (index >= argc) {
        return true;
    }
    if (isNullish(argv[index])) {
        return false;
    }
    *out = toValue(argv[index]).asString();
    return true;
}

void toChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 3)) {
        return;
    }
    guarded(ctx, [&] {
        std::optional<QString> format;
        std::optional<QString> params;
        // The check short-circuits, so the third argument is read only when the second one is not
        // null.
        if (!formatArg(argc, argv, 1, &format) || !formatArg(argc, argv, 2, &params)) {
            sqlite3_result_null(ctx);
            return;
        }
        setResult(ctx, dialect::toChar(toValue(argv[0]), format, params, implOf(ctx).nls()));
    });
}

// The format is optional; without it the dialect reads the text with the session's NLS settings.
void toDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 2)) {
        return;
    }
    guarded(ctx, [&] {
        std::optional<QString> format;
        if (!formatArg(argc, argv, 1, &format)) {
            sqlite3_result_null(ctx);
            return;
        }
        setResult(ctx, dialect::toDate(toValue(argv[0]), format, implOf(ctx).nls()));
    });
}

void toNumber(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 3)) {
        return;
    }
    // A single number with no format is already the answer and is returned unchanged, without the
    // dialect's conversion.
    if (argc == 1 && isNumeric(sqlite3_value_type(argv[0]))) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    guarded(ctx, [&] {
        std::optional<QString> format;
        std::optional<QString> params;
        if (!formatArg(argc, argv, 1, &format) || !formatArg(argc, argv, 2, &params)) {
            sqlite3_result_null(ctx);
            return;
        }
        setResult(ctx, dialect::toNumber(toValue(argv[0]), format, params, implOf(ctx).nls()));
    });
}

// The optional second argument is the number of places to round to and is handed on as given, null
// included.
void roundFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 2)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx,
                  dialect::round(toValue(argv[0]), optionalArg(argc, argv, 1), implOf(ctx).nls()));
    });
}

void truncFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 2)) {
        return;
    }
    // An integer with no places argument has nothing to cut off and is returned as it is; floats
    // and dates go through the dialect.
    if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx,
                  dialect::trunc(toValue(argv[0]), optionalArg(argc, argv, 1), implOf(ctx).nls()));
    });
}

// The start position is required and the length is optional; any null handling is left to the
// dialect.
void substr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 2, 3)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx, dialect::substr(toValue(argv[0]), toValue(argv[1]),
                                       optionalArg(argc, argv, 2), implOf(ctx).nls()));
    });
}

void instr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Up to two optional arguments follow the text and the search string, and each one is passed
    // on only when present.
    if (!checkArgumentCount(ctx, argc, 2, 4)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx,
                  dialect::instr(toValue(argv[0]), toValue(argv[1]), optionalArg(argc, argv, 2),
                                 optionalArg(argc, argv, 3), implOf(ctx).nls()));
    });
}

// The pad string is optional; LPAD and RPAD share the same argument shape.
void lpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 2, 3)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx, dialect::lpad(toValue(argv[0]), toValue(argv[1]), optionalArg(argc, argv, 2),
                                     implOf(ctx).nls()));
    });
}

void rpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 2, 3)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx, dialect::rpad(toValue(argv[0]), toValue(argv[1]), optionalArg(argc, argv, 2),
                                     implOf(ctx).nls()));
    });
}

// No count check is needed here, because the function is registered with exactly one argument and
// SQLite refuses other counts.
void trim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] { setResult(ctx, dialect::trim(toValue(argv[0]), implOf(ctx).nls())); });
}

void ltrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 2)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx,
                  dialect::ltrim(toValue(argv[0]), optionalArg(argc, argv, 1), implOf(ctx).nls()));
    });
}

void rtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 1, 2)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx,
                  dialect::rtrim(toValue(argv[0]), optionalArg(argc, argv, 1), implOf(ctx).nls()));
    });
}

void replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!checkArgumentCount(ctx, argc, 2, 3)) {
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx, dialect::replace(toValue(argv[0]), toValue(argv[1]),
                                        optionalArg(argc, argv, 2), implOf(ctx).nls()));
    });
}

void upper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] { setResult(ctx, dialect::upper(toValue(argv[0]), implOf(ctx).nls())); });
}

void lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] { setResult(ctx, dialect::lower(toValue(argv[0]), implOf(ctx).nls())); });
}

void length(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] { setResult(ctx, dialect::length(toValue(argv[0]), implOf(ctx).nls())); });
}

// CAST(x AS DATE): text is read in the session's date format; a date passes unchanged.
void castDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // A null argument is answered before any conversion.
    if (isNullish(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Dates are held as numeric day counts, so a number is already a date.
    if (isNumeric(sqlite3_value_type(argv[0]))) {
        sqlite3_result_value(ctx, argv[0]);
        return;
    }
    // The client hands a date bound as text over as its day count (the form dates are stored
    // in), so a text that is a plain number is that day count, not a date to parse.
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_FLOAT ||
        sqlite3_value_numeric_type(argv[0]) == SQLITE_INTEGER) {
        // The answer is always a float, so the text '45000' comes back as 45000.0.
        sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
        return;
    }
    guarded(ctx, [&] {
        setResult(ctx, dialect::toDate(toValue(argv[0]), std::nullopt, implOf(ctx).nls()));
    });
}

// CAST(x AS VARCHAR2(n)): the text TO_CHAR gives without a format (a date in the session's
// date format when the translator knows x to be one), refused when longer than n.
void castText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        const Value v = toValue(argv[0]);
        // The third argument is a flag from the translator; any value other than 0 makes the text
        // be written as a date.
        const bool isDate = sqlite3_value_int(argv[2]) != 0;
        const Value text = isDate
                               ? dialect::toCharDate(v, std::nullopt, implOf(ctx).nls())
                               : dialect::toChar(v, std::nullopt, std::nullopt, implOf(ctx).nls());
        // A limit of 0 or less turns the length check off; with a limit of 3, the text "1234" is
        // refused with ORA-25137.
        const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
        // The length is counted in QString units, which are UTF-16 code units, not bytes.
        if (limit > 0 && text.asString().size() > limit) {
            throw DbError(QStringLiteral("ORA-25137: Data value out of range"));
        }
        setResult(ctx, text);
    });
}

}  // namespace

// impl is registered as the function's user data, which implOf reads back, so it must stay at this
// address for as long as the connection can call these functions; a failed registration is
// reported as a DbError that carries SQLite's message.
void registerFunction(Impl& impl, const char* name, int args, bool deterministic,
                      void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    // Only functions marked deterministic let SQLite assume that the same arguments always give
    // the same result.
    const int flags = SQLITE_UTF8 | (deterministic ? SQLITE_DETERMINISTIC : 0);
    const int rc = sqlite3_create_function_v2(impl.db, name, args, flags, &impl, fn, nullptr,
                                              nullptr, nullptr);
    if (rc != SQLITE_OK) {
        throw DbError(
            QStringLiteral("Cannot register the function %1: %2")
                .arg(QString::fromLatin1(name), QString::fromUtf8(sqlite3_errmsg(impl.db))));
    }
}

// A count of -1 lets SQLite pass any number of arguments, and those functions check the count
// themselves with checkArgumentCount.
void registerScalarFunctions(Impl& impl) {
    registerFunction(impl, "ORA_NVL", 2, true, nvl);
    registerFunction(impl, "ORA_NVL2", 3, true, nvl2);
    registerFunction(impl, "ORA_DECODE", -1, false, decode);
    registerFunction(impl, "ORA_CONCAT", -1, false, concat);
    registerFunction(impl, "ORA_TO_CHAR", -1, false, toChar);
    registerFunction(impl, "ORA_TO_DATE", -1, false, toDate);
    registerFunction(impl, "ORA_TO_NUMBER", -1, false, toNumber);
    registerFunction(impl, "ORA_ROUND", -1, false, roundFn);
    registerFunction(impl, "ORA_TRUNC", -1, false, truncFn);
    registerFunction(impl, "ORA_SUBSTR", -1, false, substr);
    registerFunction(impl, "ORA_INSTR", -1, false, instr);
    registerFunction(impl, "ORA_LPAD", -1, false, lpad);
    registerFunction(impl, "ORA_RPAD", -1, false, rpad);
    registerFunction(impl, "ORA_TRIM", 1, false, trim);
    registerFunction(impl, "ORA_LTRIM", -1, false, ltrim);
    registerFunction(impl, "ORA_RTRIM", -1, false, rtrim);
    registerFunction(impl, "ORA_REPLACE", -1, false, replace);
    registerFunction(impl, "ORA_UPPER", 1, false, upper);
    registerFunction(impl, "ORA_LOWER", 1, false, lower);
    registerFunction(impl, "ORA_LENGTH", 1, false, length);
    registerFunction(impl, "ORA_CAST_DATE", 1, false, castDate);
    registerFunction(impl, "ORA_CAST_TEXT", 3, false, castText);
}

}  // namespace server::engine
