#pragma once

#include "platform/db/Value.h"

#include <QByteArray>

namespace server::pg {

// PostgreSQL type ids the client binds and reads.
enum PgType : unsigned {
    kUnknown = 0,
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kNumeric = 1700,
};

// The type a bound value is declared with: numbers as numeric, dates as timestamp, text and
// null left for the server to infer from where they stand (as Oracle converts text).
unsigned bindType(const platform::db::Value& value);
// The text form of a bound value (locale-free); bytes are sent as they are.
QByteArray bindText(const platform::db::Value& value);

// The client's type of a result column.
platform::db::FieldType columnType(unsigned type);
// A value read as text from a result column of that type.
platform::db::Value readValue(const char* text, int length, unsigned type);

// Dates as day counts, to and from ISO text ("YYYY-MM-DD[ HH:MM:SS[.fff]]"), by calendar
// arithmetic alone so that no time zone shifts them.
QByteArray isoText(platform::db::DayCount days);
bool parseIso(const char* text, int length, platform::db::DayCount* out);

}  // namespace server::pg
