/*
 * Implements the Oracle conversion functions, ROUND and TRUNC, concatenation, DECODE and the NVL
 * pair on plain values. Each entry point first turns null or empty arguments into a null result.
 * It then hands formats to the models from dateModel and parsedModel, and numbers to Decimal, so
 * rounding and text comparisons work on decimal digits rather than on doubles. Date work goes
 * through day counts into the calendar helpers roundDate, formatDate and parseDate. Two Nls values
 * can be in play at once: the session's, used to read incoming text, and the one built from an
 * nlsparams argument, used to write or parse with the format.
 */
#include "server/dialect/Functions.h"

#include "server/dialect/FunctionsModels.h"
#include "server/dialect/FunctionsSupport.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace server::dialect {

using namespace detail;

namespace {

// Keeps whole results as integers. A Decimal that toInteger accepts becomes an Integer value, so
// TO_NUMBER('42') gives 42, and any other becomes a Float, so '1.5' gives 1.5.
Value numberValue(const Decimal& d) {
    if (auto i = d.toInteger()) {
        return Value::fromInteger(*i);
    }
    return Value::fromFloat(d.toDouble());
}

// The day count of a value given to a date function: numbers are day counts, text is read
// in the session's date format unless it is a plain number.
double daysOf(const Value& v, const Nls& nls) {
    if (v.kind() == FieldType::String) {
        const QString text = v.asString();
        // Text such as '45000.5' is taken as a day count before the session date format is tried.
        if (auto d = parsePlainNumber(text, nls.decimal)) {
            return d->toDouble();
        }
        return parseDate(text, dateModel(nls.dateFormat)->tokens(), nls);
    }
    return numberOf(v, nls);
}

// Chooses the writer by the value's kind first and the model's kind second: a DateTime is written
// with the model's date tokens whatever the model, while other values follow the model.
QString formatWithModel(const Value& v, const ParsedModel& model, const Nls& formatNls,
                        const Nls& session) {
    if (v.kind() == FieldType::DateTime) {
        return formatDate(v.asDate().days, model.tokens(), formatNls);
    }
    if (model.isNumber()) {
        // Infinite and NaN floats skip decimal conversion and get the number model's overflow text
        // instead.
        if (v.kind() == FieldType::Float && !std::isfinite(v.asFloat())) {
            return overflowText(model.number(), formatNls);
        }
        // Text is turned into a number with the session's settings, as Oracle's implicit
        // conversion does, and then written with the format's settings.
        return formatNumber(decimalOf(v, session), model.number(), formatNls);
    }
    if (model.isDate()) {
        // Dates are day counts here, so a number formats as a date; text is taken as a number,
        // as Oracle converts it for TO_CHAR, and fails with ORA-01722 when it is none.
        return formatDate(numberOf(v, session), model.tokens(), formatNls);
    }
    model.failUnknown();
}

// Shared body of ROUND and TRUNC, with `round` choosing which; either argument null gives null. A
// unit is used when the value is a date (the second argument's text, or DD when absent) or when
// the second argument is text that is not a plain number. So TRUNC(x, 'MM') truncates by month,
// while TRUNC(x, '2') keeps two decimal places.
Value roundOrTrunc(const Value& v, const std::optional<Value>& second, const Nls& nls, bool round) {
    if (isNullish(v) || isNullish(second)) {
        return Value();
    }
    std::optional<QString> unit;
    if (v.kind() == FieldType::DateTime) {
        unit = second ? textOf(*second, nls) : QStringLiteral("DD");
    } else if (second && second->kind() == FieldType::String) {
        const QString text = second->asString();
        if (!parsePlainNumber(text, nls.decimal)) {
            unit = text;
        }
    }
    if (unit) {
        const double days = daysOf(v, nls);
        return Value::fromDate(DayCount{roundDate(days, *unit, round)});
    }
    // Integers need no work for zero or more places, so ROUND(7, 2) returns 7 unchanged. Only
    // negative places change them: ROUND(1234, -2) gives the Integer 1200.
    const std::int64_t places = second ? integerArgument(*second, nls) : 0;
    if (v.kind() == FieldType::Integer && places >= 0) {
        return v;
    }
    if (v.kind() == FieldType::Float && !std::isfinite(v.asFloat())) {
        return v;
    }
    Decimal d = decimalOf(v, nls);
    // Places are clamped to ±400 before the cast to int, so a huge or very negative second
    // argument cannot overflow it.
    const int clamped = static_cast<int>(std::clamp<std::int64_t>(places, -400, 400));
    if (round) {
        d.roundTo(clamped);
    } else {
        d.truncTo(clamped);
    }
    // An Integer input gets an integer result when the rounded value is whole. Other inputs, text
    // included, come back as Float.
    if (v.kind() == FieldType::Integer) {
        return numberValue(d);
    }
    return Value::fromFloat(d.toDouble());
}

// Whether DECODE compares its arguments as numbers: Oracle converts them all to the type of
// the first search value.
bool comparesAsNumbers(const Value& firstSearch) {
    switch (firstSearch.kind()) {
        case FieldType::Float:
        case FieldType::Integer:
        // Dates count as numbers because they are day counts here.
        case FieldType::DateTime:
            return true;
        default:
            return false;
    }
}

// Null matches only null, so DECODE(NULL, NULL, 'a') picks 'a', while a null against any value
// never matches.
bool decodeMatches(const Value& expr, const Value& search, bool numeric, const Nls& nls) {
    const bool exprNull = isNullish(expr);
    const bool searchNull = isNullish(search);
    if (exprNull || searchNull) {
        return exprNull && searchNull;
    }
    if (numeric) {
        if (expr.kind() == FieldType::Integer && search.kind() == FieldType::Integer) {
            return expr.asInteger() == search.asInteger();
        }
        if (expr.kind() == FieldType::String || search.kind() == FieldType::String) {
            // Exact decimal comparison, so that '0.1' matches 0.1.
            const Decimal a = decimalOf(expr, nls);
            const Decimal b = decimalOf(search, nls);
            // Matches only when sign, digit string and point position are all equal as decimalOf
            // gives them.
            return a.negative == b.negative && a.digits == b.digits && a.point == b.point;
        }
        // The remaining numeric pairs, such as Float against Integer or a DateTime, compare as
        // doubles.
        return numberOf(expr, nls) == numberOf(search, nls);
    }
    // Two texts compare exactly and case-sensitively. Other kinds compare by the text textOf
    // writes for them with the session settings.
    if (expr.kind() == FieldType::String && search.kind() == FieldType::String) {
        return expr.asString() == search.asString();
    }
    return textOf(expr, nls) == textOf(search, nls);
}

}  // namespace

// Non-finite doubles get Oracle's special spellings before Decimal sees them. Finite ones are
// written through Decimal with the session's decimal character.
QString numberText(double v, const Nls& nls) {
    if (std::isnan(v)) {
        return QStringLiteral("Nan");
    }
    if (std::isinf(v)) {
        return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
    }
    return Decimal::fromDouble(v).text(nls.decimal);
}

Value toChar(const Value& v, const std::optional<QString>& format,
             const std::optional<QString>& nlsParams, const Nls& nls) {
    // An empty format or nlsparams argument is the null string, so it makes the whole result null.
    if (isNullish(v) || (format && format->isEmpty()) || (nlsParams && nlsParams->isEmpty())) {
        return Value();
    }
    // Without a format, text passes through unchanged and any other value is written by textOf
    // with the session settings.
    if (!format) {
        if (v.kind() == FieldType::String) {
            return v;
        }
        return textValue(textOf(v, nls));
    }
    // nlsparams changes only the settings used to write; text input is still read with the
    // session's settings.
    const Nls formatNls = nlsParams ? applyNlsParams(nls, *nlsParams) : nls;
    return textValue(formatWithModel(v, *parsedModel(*format), formatNls, nls));
}

Value toCharDate(const Value& v, const std::optional<QString>& format, const Nls& nls) {
    if (isNullish(v) || (format && format->isEmpty())) {
        return Value();
    }
    const auto model = dateModel(format ? *format : nls.dateFormat);
    // A DateTime supplies its day count directly. Numbers and text go through daysOf, so text in
    // the session date format is accepted.
    const double days = v.kind() == FieldType::DateTime ? v.asDate().days : daysOf(v, nls);
    return textValue(formatDate(days, model->tokens(), nls));
}

Value toDate(const Value& text, const std::optional<QString>& format, const Nls& nls) {
    if (isNullish(text) || (format && format->isEmpty())) {
        return Value();
    }
    const auto model = dateModel(format ? *format : nls.dateFormat);
    // A non-text argument is first written as text with the session settings and then parsed
    // against the format.
    return Value::fromDate(DayCount{parseDate(textOf(text, nls), model->tokens(), nls)});
}

Value toNumber(const Value& text, const std::optional<QString>& format,
               const std::optional<QString>& nlsParams, const Nls& nls) {
    if (isNullish(text) || (format && format->isEmpty()) || (nlsParams && nlsParams->isEmpty())) {
        return Value();
    }
    // With no format, a value that is already a number is returned as it is.
    if (!format && (text.kind() == FieldType::Float || text.kind() == FieldType::Integer)) {
        return text;
    }
    const Nls formatNls = nlsParams ? applyNlsParams(nls, *nlsParams) : nls;
    const QString s = textOf(text, nls);
    if (!format) {
        // Plain parsing uses the decimal character from nlsparams when given, else the session's.
        // Text that is no plain number fails through invalidNumber.
        auto d = parsePlainNumber(s, formatNls.decimal);
        if (!d) {
            invalidNumber();
        }
        return numberValue(*d);
    }
    return numberValue(parseNumber(s, parsedModel(*format)->number(), formatNls));
}

Value round(const Value& v, const std::optional<Value>& digitsOrFormat, const Nls& nls) {
    return roundOrTrunc(v, digitsOrFormat, nls, true);
}

Value trunc(const Value& v, const std::optional<Value>& digitsOrFormat, const Nls& nls) {
    return roundOrTrunc(v, digitsOrFormat, nls, false);
}

// Null parts are skipped. For the others, character lengths are summed and the longest is kept, so
// checkTextGrowth sees the result's size before join builds it.
Value concat(const std::vector<Value>& parts, const Nls& nls) {
    QStringList texts;
    qsizetype total = 0;
    qsizetype longest = 0;
    for (const Value& part : parts) {
        if (!part.isNull()) {
            texts << textOf(part, nls);
            const qsizetype length = characterCount(texts.back());
            total += length;
            longest = std::max(longest, length);
        }
    }
    checkTextGrowth(total, longest);
    return textValue(texts.join(QString()));
}

// Arguments after expr are read as search/result pairs, and a trailing unpaired argument is the
// default. With five arguments (expr, s1, r1, s2, r2) the loop tests i = 1 and 3, and a miss gives
// null. With four (expr, s1, r1, d) it tests only i = 1, and since three arguments follow expr, a
// miss returns d.
Value decode(const std::vector<Value>& args, const Nls& nls) {
    if (args.size() < 3) {
        fail("ORA-00938: not enough arguments for function");
    }
    const Value& expr = args[0];
    const bool numeric = comparesAsNumbers(args[1]);
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        if (decodeMatches(expr, args[i], numeric, nls)) {
            // A nullish result is normalised to a real null, so an empty-text result comes back as
            // null.
            return isNullish(args[i + 1]) ? Value() : args[i + 1];
        }
    }
    if ((args.size() - 1) % 2 == 1) {
        return isNullish(args.back()) ? Value() : args.back();
    }
    return Value();
}

// NVL and NVL2 return a plain null for any nullish choice, so empty text never comes back from
// either.
Value nvl(const Value& a, const Value& b) {
    if (!isNullish(a)) {
        return a;
    }
    return isNullish(b) ? Value() : b;
}

Value nvl2(const Value& a, const Value& b, const Value& c) {
    const Value& chosen = isNullish(a) ? c : b;
    return isNullish(chosen) ? Value() : chosen;
}

}  // namespace server::dialect
