#include "server/SqlExec.h"

#include "platform/db/DbError.h"

#include <sqlite3.h>

#include <memory>

namespace server {

using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

[[noreturn]] void fail(sqlite3* db, const QString& sql) {
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

Statement prepare(sqlite3* db, const QString& sql, const Row& params) {
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        fail(db, sql);
    }
    Statement statement(raw);
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
        const Value& v = params[static_cast<size_t>(i)];
        int rc = SQLITE_OK;
        switch (v.kind()) {
            case FieldType::Unknown:
                rc = sqlite3_bind_null(raw, i + 1);
                break;
            case FieldType::Integer:
                rc = sqlite3_bind_int64(raw, i + 1, v.asInteger());
                break;
            case FieldType::Float:
                rc = sqlite3_bind_double(raw, i + 1, v.asFloat());
                break;
            case FieldType::DateTime:
                rc = sqlite3_bind_double(raw, i + 1, v.asDate().days);
                break;
            case FieldType::String: {
                const QByteArray s = v.asString().toUtf8();
                rc = s.isEmpty() ? sqlite3_bind_null(raw, i + 1)
                                 : sqlite3_bind_text(raw, i + 1, s.constData(),
                                                     static_cast<int>(s.size()), SQLITE_TRANSIENT);
                break;
            }
            case FieldType::Blob: {
                const QByteArray b = v.asBlob();
                rc = sqlite3_bind_blob(raw, i + 1, b.constData(), static_cast<int>(b.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
        }
        if (rc != SQLITE_OK) {
            fail(db, sql);
        }
    }
    return statement;
}

Value columnValue(sqlite3_stmt* s, int i) {
    switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            return Value::fromInteger(sqlite3_column_int64(s, i));
        case SQLITE_FLOAT:
            return Value::fromFloat(sqlite3_column_double(s, i));
        case SQLITE_TEXT:
            return Value::fromString(
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                  sqlite3_column_bytes(s, i)));
        case SQLITE_BLOB:
            return Value::fromBlob(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)),
                                              sqlite3_column_bytes(s, i)));
        default:
            return Value();
    }
}

}  // namespace

int SqlExec::execute(const QString& sql, const Row& params) const {
    Statement s = prepare(db_, sql, params);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(db_, sql);
    }
    return sqlite3_changes(db_);
}

std::vector<Row> SqlExec::query(const QString& sql, const Row& params) const {
    Statement s = prepare(db_, sql, params);
    std::vector<Row> rows;
    const int columns = sqlite3_column_count(s.get());
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row row;
        row.reserve(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            row.push_back(columnValue(s.get(), i));
        }
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        fail(db_, sql);
    }
    return rows;
}

Value SqlExec::scalar(const QString& sql, const Row& params) const {
    const std::vector<Row> rows = query(sql, params);
    if (rows.empty() || rows.front().empty()) {
        return Value();
    }
    return rows.front().front();
}

void SqlExec::script(const QString& sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("SQL error");
        sqlite3_free(message);
        throw DbError(text, sql);
    }
}

}  // namespace server
