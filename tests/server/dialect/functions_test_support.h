#pragma once

#include "platform/db/DbError.h"
#include "platform/db/Value.h"
#include "server/dialect/Functions.h"

#include <QDate>
#include <QString>

#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace functions_test {

using platform::db::DayCount;
using platform::db::FieldType;
using platform::db::Value;
using server::dialect::Nls;

inline Value N() {
    return Value();
}
inline Value F(double v) {
    return Value::fromFloat(v);
}
inline Value I(std::int64_t v) {
    return Value::fromInteger(v);
}
inline Value S(const char* v) {
    return Value::fromString(QString::fromUtf8(v));
}

// The day count of a calendar time, computed independently of the code under test.
inline double days(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) +
           (hh * 3600 + mi * 60 + ss) / 86400.0;
}
inline Value D(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0) {
    return Value::fromDate(DayCount{days(y, m, d, hh, mi, ss)});
}

inline std::optional<QString> opt(const char* text) {
    if (!text) {
        return std::nullopt;
    }
    return QString::fromUtf8(text);
}

inline Nls commaNls() {
    Nls nls;
    nls.decimal = QLatin1Char(',');
    nls.group = QLatin1Char('.');
    return nls;
}

// A readable form of a result: "null", the text in quotes, or the number.
inline std::string show(const Value& v) {
    switch (v.kind()) {
        case FieldType::Unknown:
            return "null";
        case FieldType::String:
            return "'" + v.asString().toStdString() + "'";
        case FieldType::Integer:
            return std::to_string(v.asInteger());
        case FieldType::DateTime:
            return "date " +
                   v.asDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
        default: {
            char buffer[64];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, v.asFloat()).ptr;
            return std::string(buffer, end);
        }
    }
}

// The Oracle error text a call throws, or "" when it throws none.
template <typename Call>
std::string errorOf(Call&& call) {
    try {
        call();
    } catch (const platform::db::DbError& e) {
        return e.text().toStdString();
    }
    return {};
}

}  // namespace functions_test
