/*
 * Runs SQL on a SQLite handle after rewriting its table names. Every text passes through
 * storedSchemaNames, which turns SCHEMA.TABLE into the single quoted name "SCHEMA.TABLE", so the
 * tables of all ERP schemas share one database. prepare binds the parameters, and execute, query
 * and scalar then step the statement, while script hands multi-statement text to sqlite3_exec.
 * Failures become a DbError carrying the caller's original text, and busy or locked errors are
 * reported with an Oracle-style lock message. The mapping cache is one static table that all
 * callers share under a mutex.
 */
#include "server/SqlExec.h"

#include "platform/db/DbError.h"
#include "server/Migrations.h"

#include <QHash>
#include <QMutex>
#include <optional>

#include <sqlite3.h>

#include <memory>

namespace server {

using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;

namespace {

// Lets a unique_ptr finalize a statement on every exit path, including the throws from fail.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Must run straight after the failing SQLite call, since it reads the connection's latest error.
[[noreturn]] void fail(sqlite3* db, const QString& sql) {
    // Another writer that outlasted the busy time-out is reported as Oracle reports a lock
    // wait, never in the engine's own words.
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        throw DbError(QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified "
                                     "or timeout expired"),
                      sql);
    }
    throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

// One identifier of SQLite text at `i`: its upper-case name and whether it was quoted.
struct Word {
    QString name;
    qsizetype end = 0;
    bool quoted = false;
};

// Characters that may continue an unquoted name; wordAt lets a name start only with a letter or an
// underscore.
bool identifierChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// For example, at index 0 of korva.x this gives KORVA with end 5; a quote with no closing quote,
// or any other character, gives nullopt.
std::optional<Word> wordAt(const QString& s, qsizetype i) {
    if (i >= s.size()) {
        return std::nullopt;
    }
    if (s[i] == u'"') {
        const qsizetype close = s.indexOf(u'"', i + 1);
        if (close < 0) {
            return std::nullopt;
        }
        return Word{s.mid(i + 1, close - i - 1), close + 1, true};
    }
    if (!s[i].isLetter() && s[i] != u'_') {
        return std::nullopt;
    }
    qsizetype end = i;
    while (end < s.size() && identifierChar(s[end])) {
        ++end;
    }
    return Word{s.mid(i, end - i).toUpper(), end, false};
}

qsizetype skipBlanks(const QString& s, qsizetype i) {
    while (i < s.size() && s[i].isSpace()) {
        ++i;
    }
    return i;
}

// Rewrites unquoted schema-qualified names, so FROM korva_ven.pedido p becomes FROM
// "KORVA_VEN.PEDIDO" p; literals, comments and already quoted names are copied unchanged.
QString mapNames(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    QString pendingIndexSchema;  // after CREATE INDEX SCHEMA.IX, until its table is written
    QString previousWord;        // the last unquoted word, upper case
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        // Two quotes in a row inside a literal are an escaped quote and are stepped over; an
        // unterminated literal copies the rest of the text.
        if (c == u'\'') {
            qsizetype end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == u'\'' && (end + 1 >= sql.size() || sql[end + 1] != u'\'')) {
                    break;
                }
                end += sql[end] == u'\'' ? 2 : 1;
            }
            out += sql.mid(i, end + 1 - i);
            i = end + 1;
            continue;
        }
        // Line and block comments are copied untouched, and an unclosed block comment runs to the
        // end.
        if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? sql.size() : end;
            out += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? sql.size() : end + 2;
            out += sql.mid(i, stop - i);
            i = stop;
            continue;
        }
        // A name right after a dot or glued to a name character, such as the column in t.KORVA, is
        // never taken for a schema.
        const bool qualified = i > 0 && (identifierChar(sql[i - 1]) || sql[i - 1] == u'.');
        const std::optional<Word> word = wordAt(sql, i);
        if (!word || qualified) {
            // A quoted name or a name after a dot is copied whole.
            const qsizetype end = word ? word->end : i + 1;
            out += sql.mid(i, end - i);
            i = end;
            continue;
        }
        if (!word->quoted && erpSchemas().contains(word->name) && word->end < sql.size() &&
            sql[word->end] == u'.') {
            if (const std::optional<Word> object = wordAt(sql, word->end + 1)) {
                out += QLatin1Char('"') + word->name + QLatin1Char('.') + object->name +
                       QLatin1Char('"');
                // After INDEX, or EXISTS as in CREATE INDEX IF NOT EXISTS, the schema is kept so
                // the table after ON gets it too; any other qualified name clears it.
                const bool indexName = previousWord == QLatin1String("INDEX") ||
                                       previousWord == QLatin1String("EXISTS");
                pendingIndexSchema = indexName ? word->name : QString();
                previousWord.clear();
                i = object->end;
                continue;
            }
        }
        // CREATE INDEX KORVA.IX ON CLIENTE(X) becomes CREATE INDEX "KORVA.IX" ON
        // "KORVA.CLIENTE"(X).
        if (!word->quoted && word->name == QLatin1String("ON") && !pendingIndexSchema.isEmpty()) {
            out += sql.mid(i, word->end - i);
            i = word->end;
            const qsizetype at = skipBlanks(sql, i);
            const std::optional<Word> table = wordAt(sql, at);
            // A table already written as SCHEMA.TABLE is left to the main loop, which qualifies it
            // on its own.
            if (table && (table->end >= sql.size() || sql[table->end] != u'.')) {
                out += sql.mid(i, at - i) + QLatin1Char('"') + pendingIndexSchema +
                       QLatin1Char('.') + table->name + QLatin1Char('"');
                i = table->end;
            }
            pendingIndexSchema.clear();
            continue;
        }
        if (!word->quoted) {
            previousWord = word->name;
        }
        out += sql.mid(i, word->end - i);
        i = word->end;
    }
    return out;
}

Statement prepare(sqlite3* db, const QString& sql, const Row& params) {
    sqlite3_stmt* raw = nullptr;
    // The mapped text is compiled, but errors quote the caller's text.
    const QByteArray text = storedSchemaNames(sql).toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &raw, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(raw);
        fail(db, sql);
    }
    Statement statement(raw);
    // Parameters bind in order to SQLite's 1-based positions.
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
                // Dates are bound as their day count, a double.
                rc = sqlite3_bind_double(raw, i + 1, v.asDate().days);
                break;
            case FieldType::String: {
                const QByteArray s = v.asString().toUtf8();
                // An empty string is bound as NULL, so it reads back as NULL.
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
            // A throw here finalizes the statement through its unique_ptr.
            fail(db, sql);
        }
    }
    return statement;
}

// NULL, and any type not listed, becomes an empty Value.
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

QString storedSchemaNames(const QString& sql) {
    // The server runs the same few texts over and over; each is mapped once.
    static QMutex mutex;
    static QHash<QString, QString> mapped;
    QMutexLocker lock(&mutex);
    const auto it = mapped.constFind(sql);
    if (it != mapped.constEnd()) {
        return it.value();
    }
    // The whole cache is dropped once it passes 4096 texts, which bounds its memory.
    if (mapped.size() > 4096) {
        mapped.clear();
    }
    return mapped.insert(sql, mapNames(sql)).value();
}

int SqlExec::execute(const QString& sql, const Row& params) const {
    Statement s = prepare(db_, sql, params);
    int rc = SQLITE_ROW;
    // Any rows produced are read and discarded.
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        fail(db_, sql);
    }
    // sqlite3_changes counts the last completed INSERT, UPDATE or DELETE on this connection, so
    // other statements return the earlier count.
    return sqlite3_changes(db_);
}

std::vector<Row> SqlExec::query(const QString& sql, const Row& params) const {
    Statement s = prepare(db_, sql, params);
    std::vector<Row> rows;
    // The column count is read once, before stepping, and every row gets that many values.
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
    // No rows, or a row with no columns, gives a null Value; any rows after the first are ignored.
    if (rows.empty() || rows.front().empty()) {
        return Value();
    }
    return rows.front().front();
}

void SqlExec::script(const QString& sql) const {
    char* message = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first failure; statements that
    // already ran stay applied unless the caller's transaction undoes them.
    if (sqlite3_exec(db_, storedSchemaNames(sql).toUtf8().constData(), nullptr, nullptr,
                     &message) != SQLITE_OK) {
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("SQL error");
        sqlite3_free(message);
        throw DbError(text, sql);
    }
}

}  // namespace server
