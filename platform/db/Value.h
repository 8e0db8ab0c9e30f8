#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <variant>

namespace platform::db {

// Dates travel as day counts since 1899-12-30 with the time of day as fraction, the form the
// ERP stores and compares them in.
struct DayCount {
    double days = 0;
    bool operator==(const DayCount&) const = default;
};

// Conversions between day counts and local calendar time (second precision, as Oracle's DATE).
DayCount toDayCount(const QDateTime& when);
QDateTime fromDayCount(DayCount days);

enum class FieldType { Unknown, Float, Integer, String, DateTime, Blob };

// One value read from or bound to the database. A null value reads as 0, empty text or the
// zero date, the way the ERP's client layer presents it.
class Value {
public:
    Value() = default;
    static Value null() { return Value(); }
    static Value fromFloat(double v);
    static Value fromInteger(std::int64_t v);
    static Value fromString(const QString& v);
    static Value fromDate(DayCount v);
    static Value fromDateTime(const QDateTime& v) { return fromDate(toDayCount(v)); }
    static Value fromBlob(const QByteArray& v);

    bool isNull() const { return std::holds_alternative<std::monostate>(data_); }
    // The kind of value held; a null has `Unknown`.
    FieldType kind() const;

    // A number; text is read as a plain decimal number with '.', and throws when it is none.
    double asFloat() const;
    // A number rounded toward zero; text as for asFloat.
    std::int64_t asInteger() const;
    // Text; numbers in plain decimal with '.', dates as "dd/mm/yyyy" or "dd/mm/yyyy hh:mm:ss".
    QString asString() const;
    // A date as a day count; numbers are taken as day counts, text in "dd/mm/yyyy[ hh:mm:ss]".
    DayCount asDate() const;
    QDateTime asDateTime() const { return fromDayCount(asDate()); }
    QByteArray asBlob() const;

    bool operator==(const Value&) const = default;

private:
    struct Date {
        double days = 0;
        bool operator==(const Date&) const = default;
    };
    std::variant<std::monostate, double, std::int64_t, QString, Date, QByteArray> data_;
};

// Plain decimal text of a number: '.' as separator, no exponent, no trailing zeros.
QString plainNumber(double v);

}  // namespace platform::db
