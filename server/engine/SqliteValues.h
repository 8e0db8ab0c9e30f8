#pragma once

// Passing values between SQLite's function interface and the engine. Internal to the engine.

#include "platform/db/DbError.h"
#include "platform/db/Value.h"

#include <sqlite3.h>

#include <exception>
#include <vector>

namespace server::engine {

// A SQLite value as a Value; empty text counts as null, as in Oracle.
platform::db::Value toValue(sqlite3_value* v);
std::vector<platform::db::Value> toValues(int argc, sqlite3_value** argv, int first = 0);
// Sets a function's result; a whole number is given as an integer, empty text as null.
void setResult(sqlite3_context* ctx, const platform::db::Value& v);
void setError(sqlite3_context* ctx, const QString& text);

// Null in Oracle's sense: SQL NULL or empty text.
inline bool isNullish(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    return type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_value_bytes(v) == 0);
}

// Passes a value through as a result, with empty text as null.
inline void passValue(sqlite3_context* ctx, sqlite3_value* v) {
    if (isNullish(v)) {
        sqlite3_result_null(ctx);
    } else {
        sqlite3_result_value(ctx, v);
    }
}

// Runs a function body and turns any exception into the statement's error: no exception may
// cross SQLite's C frames.
template <typename Body>
void guarded(sqlite3_context* ctx, Body&& body) {
    try {
        body();
    } catch (const platform::db::DbError& e) {
        setError(ctx, e.text());
    } catch (const std::exception& e) {
        setError(ctx, QString::fromUtf8(e.what()));
    } catch (...) {
        setError(ctx, QStringLiteral("ORA-00600: internal error code (unknown exception)"));
    }
}

// Fails with Oracle's text when the argument count is outside [min, max].
bool checkArgumentCount(sqlite3_context* ctx, int argc, int min, int max);

}  // namespace server::engine
