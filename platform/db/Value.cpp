/*
 * Value holds null or one of a double, an integer, text, a day-count date or bytes. kind() maps
 * the held alternative to a FieldType, and the as* readers convert between them, raising DbError
 * when text does not parse or a number does not fit. Dates count days from kDayZero, with the time
 * of day as the fraction, to whole seconds. plainNumber renders doubles without exponent or
 * trailing zeros.
 */
#include "platform/db/Value.h"

#include "platform/db/DbError.h"

#include <QDate>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>

namespace platform::db {

namespace {

// Day 0, so 1900-01-01 12:00 is 2 + 43200/86400 = 2.5.
const QDate kDayZero(1899, 12, 30);
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

// Invalid input gives a default DayCount. The time is rounded to the whole second before dividing,
// so 0.5 s counts as 1 s.
DayCount toDayCount(const QDateTime& when) {
    if (!when.isValid()) {
        return {};
    }
    const double days = static_cast<double>(kDayZero.daysTo(when.date()));
    const double seconds = when.time().msecsSinceStartOfDay() / 1000.0;
    return {days + std::round(seconds) / kSecondsPerDay};
}

QDateTime fromDayCount(DayCount count) {
    // A day count far beyond any calendar (date arithmetic gone astray) is no date at all.
    if (!(std::fabs(count.days) < 1.0e9)) {
        return {};
    }
    // floor keeps the time positive for negative counts: -0.25 is day -1 plus 0.75 of a day, which
    // is 1899-12-29 18:00.
    const double whole = std::floor(count.days);
    auto seconds = static_cast<qint64>(std::llround((count.days - whole) * kSecondsPerDay));
    QDate date = kDayZero.addDays(static_cast<qint64>(whole));
    // Rounding can reach a full day: a fraction of 0.999999999 gives 86400 s, which carries into
    // the next date at 00:00.
    if (seconds >= static_cast<qint64>(kSecondsPerDay)) {
        date = date.addDays(1);
        seconds -= static_cast<qint64>(kSecondsPerDay);
    }
    return QDateTime(date, QTime(0, 0).addSecs(static_cast<int>(seconds)));
}

// Whole values under 1e18 print as integers, so 3.0 gives "3". Others take 15 significant digits,
// in fixed notation when general would give an exponent, and then trailing zeros and a bare point
// are cut. So 1e-7 becomes "0.0000001".
QString plainNumber(double v) {
    if (std::isnan(v) || std::isinf(v)) {
        return QString::number(v);
    }
    if (v == std::trunc(v) && std::fabs(v) < 1e18) {
        return QString::number(static_cast<qint64>(v));
    }
    // Fifteen significant digits are what a double holds faithfully; the rest is noise. The
    // digits come from std::to_chars, which never follows the process locale: this text reaches
    // labels, lookup keys and statements, which must read the same on every station.
    char buffer[400];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 15);
    QString text = QString::fromLatin1(buffer, written.ptr - buffer);
    if (text.contains(QLatin1Char('e'))) {
        written = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 17);
        text = QString::fromLatin1(buffer, written.ptr - buffer);
    }
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

Value Value::fromFloat(double v) {
    Value value;
    value.data_ = v;
    return value;
}

Value Value::fromInteger(std::int64_t v) {
    Value value;
    value.data_ = v;
    return value;
}

Value Value::fromString(const QString& v) {
    Value value;
    // The ERP's server keeps no empty strings: an empty text is null.
    if (!v.isEmpty()) {
        value.data_ = v;
    }
    return value;
}

Value Value::fromDate(DayCount v) {
    Value value;
    value.data_ = Date{v.days};
    return value;
}

// A null QByteArray is null, but an empty non-null one stays a blob, unlike empty text.
Value Value::fromBlob(const QByteArray& v) {
    Value value;
    if (!v.isNull()) {
        value.data_ = v;
    }
    return value;
}

// Maps by the position of the alternative in data_, so these cases must follow its order; any
// other index is Unknown.
FieldType Value::kind() const {
    switch (data_.index()) {
        case 1:
            return FieldType::Float;
        case 2:
            return FieldType::Integer;
        case 3:
            return FieldType::String;
        case 4:
            return FieldType::DateTime;
        case 5:
            return FieldType::Blob;
        default:
            return FieldType::Unknown;
    }
}

namespace {

double parseNumber(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) {
        throw DbError(QStringLiteral("'%1' is not a valid number").arg(text));
    }
    return v;
}

}  // namespace

// Dates read as their day count, null reads as 0, and text must parse.
double Value::asFloat() const {
    if (const auto* d = std::get_if<double>(&data_)) {
        return *d;
    }
    if (const auto* i = std::get_if<std::int64_t>(&data_)) {
        return static_cast<double>(*i);
    }
    if (const auto* s = std::get_if<QString>(&data_)) {
        return parseNumber(*s);
    }
    if (const auto* date = std::get_if<Date>(&data_)) {
        return date->days;
    }
    if (std::holds_alternative<QByteArray>(data_)) {
        throw DbError(QStringLiteral("A binary value cannot be read as a number"));
    }
    return 0;
}

std::int64_t Value::asInteger() const {
    if (const auto* i = std::get_if<std::int64_t>(&data_)) {
        return *i;
    }
    // Fractions truncate toward zero (2.9 gives 2, -2.9 gives -2). A magnitude of 9.2e18 or more,
    // or NaN, raises.
    const double v = asFloat();
    if (!(std::fabs(v) < 9.2e18)) {
        throw DbError(QStringLiteral("%1 is out of the integer range").arg(plainNumber(v)));
    }
    return static_cast<std::int64_t>(std::trunc(v));
}

QString Value::asString() const {
    if (const auto* s = std::get_if<QString>(&data_)) {
        return *s;
    }
    if (const auto* d = std::get_if<double>(&data_)) {
        return plainNumber(*d);
    }
    if (const auto* i = std::get_if<std::int64_t>(&data_)) {
        return QString::number(*i);
    }
    // A midnight date prints as dd/MM/yyyy, so day 2 gives "01/01/1900" and 2.5 gives "01/01/1900
    // 12:00:00". A count beyond fromDayCount's range prints as a number.
    if (const auto* date = std::get_if<Date>(&data_)) {
        const QDateTime when = fromDayCount({date->days});
        if (!when.isValid()) {
            return plainNumber(date->days);
        }
        if (when.time() == QTime(0, 0)) {
            return when.toString(QStringLiteral("dd/MM/yyyy"));
        }
        return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    if (const auto* b = std::get_if<QByteArray>(&data_)) {
        // Bytes are decoded as UTF-8.
        return QString::fromUtf8(*b);
    }
    return {};
}

DayCount Value::asDate() const {
    if (const auto* date = std::get_if<Date>(&data_)) {
        return {date->days};
    }
    if (const auto* s = std::get_if<QString>(&data_)) {
        // Four formats are tried in order, day-first before ISO, and the first that parses wins,
        // so "01/01/1900" gives day 2. If none parses, DbError is raised.
        for (const auto* format :
             {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime when = QDateTime::fromString(s->trimmed(), QLatin1String(format));
            if (when.isValid()) {
                return toDayCount(when);
            }
        }
        throw DbError(QStringLiteral("'%1' is not a valid date").arg(*s));
    }
    // Other kinds go through asFloat, so the integer 45 is day 45 and null is day 0.
    return {asFloat()};
}

// Null gives an empty array, and other kinds give their asString text as UTF-8.
QByteArray Value::asBlob() const {
    if (const auto* b = std::get_if<QByteArray>(&data_)) {
        return *b;
    }
    if (isNull()) {
        return {};
    }
    return asString().toUtf8();
}

}  // namespace platform::db
