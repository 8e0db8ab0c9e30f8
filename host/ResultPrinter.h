#pragma once

#include "platform/db/Value.h"

#include <QString>

namespace platform::db {
class Query;
}

namespace host {

// A field as the SQL console prints it: null as an empty text, numbers in plain decimal with
// "." and no trailing zeros, dates as YYYY-MM-DD HH:MM:SS, text as it is and binary content
// in hexadecimal.
QString consoleText(const platform::db::Value& value, platform::db::FieldType type);

// The result of an opened statement: the column names on one line, then one line per row,
// fields separated by tabs. Tabs and line ends inside a text are written as \t, \n and \r
// (and a backslash as \\), so that every row stays on one line.
QString consoleTable(platform::db::Query& query);

}  // namespace host
