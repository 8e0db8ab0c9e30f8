/*
 * Converts between the client's Values and PostgreSQL's text protocol. bindType and bindText give
 * each bound parameter its declared type id and text, and columnType and readValue turn a result
 * column's type id and text back into a Value. Dates travel as day counts, which are whole days
 * since kDayZero plus the time as a fraction of a day. isoText and parseIso write and read them as
 * ISO text, and readValue keeps a date that does not parse as a string.
 */
#include "server/pg/PgValues.h"

#include <QDate>
#include <QDateTime>

#include <libpq-fe.h>

#include <cmath>
#include <cstdlib>

namespace server::pg {

using platform::db::DayCount;
using platform::db::FieldType;
using platform::db::Value;

namespace {

const QDate kDayZero(1899, 12, 30);

// Returns -1 as soon as any character is not a digit, so callers only need to test for a negative
// result. For example, the first four characters of "2024-01-02" give 2024.
int digits(const char* text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

unsigned bindType(const Value& value) {
    // Float and Integer both bind as numeric, so the server sees one number type whichever kind
    // the value holds. String and null get type 0, which leaves their type to the server.
    switch (value.kind()) {
        case FieldType::Float:
        case FieldType::Integer:
            return kNumeric;
        case FieldType::DateTime:
            return kTimestamp;
        case FieldType::Blob:
            return kBytea;
        case FieldType::String:
        case FieldType::Unknown:
            return kUnknown;
    }
    return kUnknown;
}

QByteArray bindText(const Value& value) {
    switch (value.kind()) {
        case FieldType::Float:
            return platform::db::plainNumber(value.asFloat()).toLatin1();
        case FieldType::Integer:
            return QByteArray::number(static_cast<qlonglong>(value.asInteger()));
        case FieldType::DateTime:
            return isoText(value.asDate());
        case FieldType::Blob:
            return value.asBlob();
        case FieldType::String:
            return value.asString().toUtf8();
        case FieldType::Unknown:
            return {};
    }
    return {};
}

FieldType columnType(unsigned type) {
    // Bool and the integer types report Float here, even though readValue returns them as
    // integers. Any type id not listed, text among them, reports String.
    switch (type) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return FieldType::Float;
        case kDate:
        case kTimestamp:
        case kTimestampTz:
            return FieldType::DateTime;
        case kBytea:
            return FieldType::Blob;
        default:
            return FieldType::String;
    }
}

Value readValue(const char* text, int length, unsigned type) {
    switch (type) {
        case kBool:
            // Only the first character is read, and anything other than 't' counts as false.
            return Value::fromInteger(text[0] == 't' ? 1 : 0);
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return Value::fromInteger(std::strtoll(text, nullptr, 10));
        case kFloat4:
        case kFloat8:
            return Value::fromFloat(std::strtod(text, nullptr));
        case kNumeric: {
            // A whole number reads as an integer, as the embedded server gives it, also when a
            // column's scale writes it with zeros after the point ("3.000").
            QByteArray raw(text, length);
            // Example: "3.000" is cut to "3" and read as the integer 3. "3.50" stops at the '5',
            // keeps its point, and is read as a float.
            if (const auto point = raw.indexOf('.'); point >= 0) {
                bool zeros = true;
                for (qsizetype i = point + 1; i < raw.size() && zeros; ++i) {
                    zeros = raw[i] == '0';
                }
                if (zeros) {
                    raw.truncate(point);
                }
            }
            // Fewer than 19 characters keeps the text within the range of a 64-bit integer. Text
            // containing 'e' or 'N' (exponent or NaN forms) falls through to strtod, which reads
            // the original text.
            if (!raw.contains('.') && !raw.contains('e') && !raw.contains('N') && raw.size() < 19) {
                return Value::fromInteger(raw.toLongLong());
            }
            return Value::fromFloat(std::strtod(text, nullptr));
        }
        case kDate:
        case kTimestamp:
        case kTimestampTz: {
            DayCount days;
            if (parseIso(text, length, &days)) {
                return Value::fromDate(days);
            }
            return Value::fromString(QString::fromUtf8(text, length));
        }
        case kBytea: {
            size_t size = 0;
            unsigned char* bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
            Value out = Value::fromBlob(
                QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)));
            PQfreemem(bytes);
            return out;
        }
        default:
            return Value::fromString(QString::fromUtf8(text, length));
    }
}

QByteArray isoText(DayCount days) {
    const QDateTime when = platform::db::fromDayCount(days);
    // An invalid day count gives an empty array. A valid one is written to whole seconds, with no
    // fraction.
    if (!when.isValid()) {
        return {};
    }
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

bool parseIso(const char* text, int length, DayCount* out) {
    // Checking the length first keeps the index reads within the text. A bad digit gives -1, which
    // fails either the year test or QDate's validity check.
    if (length < 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const QDate date(year, month, day);
    if (year < 0 || !date.isValid()) {
        return false;
    }
    double seconds = 0;
    // Without a full time part the value is midnight of the date.
    if (length >= 19 && text[10] == ' ' && text[13] == ':' && text[16] == ':') {
        const int h = digits(text, 11, 2), m = digits(text, 14, 2), s = digits(text, 17, 2);
        if (h < 0 || m < 0 || s < 0) {
            return false;
        }
        double fraction = 0;
        if (length > 19 && text[19] == '.') {
            // strtod reads ".fff" and stops at the first character that cannot belong to the
            // number.
            fraction = std::strtod(QByteArray(text + 19, length - 19).constData(), nullptr);
        }
        // Oracle's DATE keeps whole seconds.
        seconds = std::round(h * 3600.0 + m * 60.0 + s + fraction);
    }
    // Example: "…06:00:00" gives 21600 seconds, which adds 0.25 to the day count. A time of
    // 12:00:00.6 rounds to 43201 seconds.
    out->days = static_cast<double>(kDayZero.daysTo(date)) + seconds / 86400.0;
    return true;
}

}  // namespace server::pg
