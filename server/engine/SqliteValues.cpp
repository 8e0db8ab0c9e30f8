/*
 * Converts values both ways between SQLite's function-call interface and the engine's Value type,
 * and reports function errors. Arguments come in through toValue and toValues, results go out
 * through setResult, and failures go out through setError, which checkArgumentCount also uses.
 */
#include "server/engine/SqliteValues.h"

#include <cmath>

namespace server::engine {

using platform::db::FieldType;
using platform::db::Value;

// The case is chosen by SQLite's storage class. SQLITE_NULL, like any class not listed, falls to
// the default and gives a null Value.
Value toValue(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return Value::fromInteger(sqlite3_value_int64(v));
        case SQLITE_FLOAT:
            return Value::fromFloat(sqlite3_value_double(v));
        case SQLITE_TEXT: {
            // The byte count is passed as the length, so text that holds NUL bytes is converted
            // whole rather than cut at the first one.
            const int bytes = sqlite3_value_bytes(v);
            if (bytes == 0) {
                return Value();
            }
            return Value::fromString(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), bytes));
        }
        case SQLITE_BLOB: {
            const int bytes = sqlite3_value_bytes(v);
            return Value::fromBlob(
                QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), bytes));
        }
        default:
            return Value();
    }
}

std::vector<Value> toValues(int argc, sqlite3_value** argv, int first) {
    std::vector<Value> values;
    // Reserves argc - first slots, or none when first is at or past argc. For example, argc 3 with
    // first 1 converts argv[1] and argv[2].
    values.reserve(static_cast<size_t>(argc > first ? argc - first : 0));
    for (int i = first; i < argc; ++i) {
        values.push_back(toValue(argv[i]));
    }
    return values;
}

void setResult(sqlite3_context* ctx, const Value& v) {
    switch (v.kind()) {
        case FieldType::Unknown:
            sqlite3_result_null(ctx);
            return;
        case FieldType::Float: {
            const double d = v.asFloat();
            // A float with no fraction and a magnitude under 9.0e15 is turned into an int64
            // exactly. For example, 42.0 comes back as the integer 42, while 42.5 or 1e16 stays a
            // double.
            if (d == std::trunc(d) && std::fabs(d) < 9.0e15) {
                sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
            } else {
                sqlite3_result_double(ctx, d);
            }
            return;
        }
        case FieldType::Integer:
            sqlite3_result_int64(ctx, v.asInteger());
            return;
        case FieldType::String: {
            const QByteArray utf8 = v.asString().toUtf8();
            if (utf8.isEmpty()) {
                sqlite3_result_null(ctx);
            } else {
                // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local QByteArray is
                // gone once setResult returns.
                sqlite3_result_text(ctx, utf8.constData(), static_cast<int>(utf8.size()),
                                    SQLITE_TRANSIENT);
            }
            return;
        }
        case FieldType::DateTime:
            // A date goes out as its day count, stored as a double.
            sqlite3_result_double(ctx, v.asDate().days);
            return;
        case FieldType::Blob: {
            const QByteArray bytes = v.asBlob();
            sqlite3_result_blob(ctx, bytes.constData(), static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT);
            return;
        }
    }
    // Reached only for a kind the switch does not list, which gives null.
    sqlite3_result_null(ctx);
}

void setError(sqlite3_context* ctx, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_error(ctx, utf8.constData(), static_cast<int>(utf8.size()));
}

// When this returns false the error result is already set, so the calling function must return
// without setting a result of its own.
bool checkArgumentCount(sqlite3_context* ctx, int argc, int min, int max) {
    if (argc < min) {
        setError(ctx, QStringLiteral("ORA-00938: not enough arguments for function"));
        return false;
    }
    if (argc > max) {
        setError(ctx, QStringLiteral("ORA-00939: too many arguments for function"));
        return false;
    }
    return true;
}

}  // namespace server::engine
