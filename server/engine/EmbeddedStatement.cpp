/*
 * Runs one client statement on an embedded session. The constructor translates the Oracle text
 * once and prepares every SQL step of the body and the handler, while `bind` keeps values by
 * parameter slot until they are replaced. `execute` holds a run guard for the limits, then either
 * runs the first body step and keeps its rows as one flat cell buffer, or runs a block inside a
 * savepoint. `fetch` hands that buffer out one row at a time, and column names and types, learned
 * once, serve every later run.
 */
#include "server/engine/EmbeddedStatement.h"

#include "platform/db/DbError.h"
#include "platform/db/Redaction.h"
#include "server/dialect/Errors.h"
#include "server/dialect/Translator.h"
#include "server/engine/EmbeddedRunGuard.h"
#include "server/engine/EmbeddedSession.h"

#include <QHash>

#include <sqlite3.h>

#include <cmath>

namespace server::engine {

using platform::db::DayCount;
using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;
namespace dialect = server::dialect;

namespace {

// Tests substrings in a fixed order, so the first match wins: "TIMESTAMP" is a date before any
// other test, "VARCHAR2" is text through "CHAR", "NUMBER(10,2)" is Float through "NUM". A column
// with no declared type is Unknown.
FieldType typeFromDeclaration(const char* declared) {
    if (!declared) {
        return FieldType::Unknown;
    }
    const QByteArray d = QByteArray(declared).toUpper();
    if (d.contains("DATE") || d.contains("TIMESTAMP")) {
        return FieldType::DateTime;
    }
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT")) {
        return FieldType::String;
    }
    if (d.contains("BLOB") || d.contains("RAW")) {
        return FieldType::Blob;
    }
    if (d.contains("NUM") || d.contains("INT") || d.contains("FLOA") || d.contains("REAL") ||
        d.contains("DEC") || d.contains("DOUB")) {
        return FieldType::Float;
    }
    return FieldType::Unknown;
}

void bindValue(sqlite3_stmt* stmt, int position, const Value& value) {
    switch (value.kind()) {
        case FieldType::Unknown:
            sqlite3_bind_null(stmt, position);
            break;
        case FieldType::Float: {
            // A whole number binds as an integer, so that it compares as Oracle compares it
            // with text columns ("5", not "5.0").
            const double v = value.asFloat();
            // Below 9.0e15, which is under 2^53, a whole double converts to int64 exactly; 5.0
            // binds as 5, while 5.5 or 1e16 binds as a double.
            if (v == std::trunc(v) && std::fabs(v) < 9.0e15) {
                sqlite3_bind_int64(stmt, position, static_cast<sqlite3_int64>(v));
            } else {
                sqlite3_bind_double(stmt, position, v);
            }
            break;
        }
        case FieldType::Integer:
            sqlite3_bind_int64(stmt, position, value.asInteger());
            break;
        case FieldType::String: {
            const QByteArray utf8 = value.asString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `utf8` is destroyed when this
            // case ends.
            sqlite3_bind_text(stmt, position, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case FieldType::DateTime:
            // Dates travel as their day count, the form columnValue turns back into a date for
            // DateTime columns.
            sqlite3_bind_double(stmt, position, value.asDate().days);
            break;
        case FieldType::Blob: {
            const QByteArray bytes = value.asBlob();
            sqlite3_bind_blob(stmt, position, bytes.constData(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
            break;
        }
    }
}

// The cell's storage class decides the Value; the declared type only turns integers and floats of
// a DateTime column into dates, so text in a date column stays a string.
Value columnValue(sqlite3_stmt* stmt, int column, FieldType declared) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            if (declared == FieldType::DateTime) {
                return Value::fromDate({static_cast<double>(sqlite3_column_int64(stmt, column))});
            }
            return Value::fromInteger(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT:
            if (declared == FieldType::DateTime) {
                return Value::fromDate({sqlite3_column_double(stmt, column)});
            }
            return Value::fromFloat(sqlite3_column_double(stmt, column));
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
            return Value::fromString(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return Value::fromBlob(QByteArray(bytes, sqlite3_column_bytes(stmt, column)));
        }
        default:
            return Value();
    }
}

// Each SQL step is prepared once as persistent and reused by every run; Commit and Rollback steps
// keep a null statement. paramSlots[i-1] holds, for SQLite parameter i, its index in `parameters`,
// matched by name without its first character; an unmatched one stays -1, is never bound and reads
// as NULL.
void prepareSteps(sqlite3* db, const std::vector<dialect::Step>& steps,
                  const std::vector<QString>& parameters, const QString& original,
                  std::vector<PreparedStep>& out) {
    for (const auto& step : steps) {
        PreparedStep prepared;
        prepared.kind = step.kind;
        if (step.kind == dialect::Step::Kind::Sql) {
            const char* tail = nullptr;
            const int rc = sqlite3_prepare_v3(db, step.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                              &prepared.stmt, &tail);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(prepared.stmt);
                raiseSessionError(db, rc, original);
            }
            const int count = sqlite3_bind_parameter_count(prepared.stmt);
            prepared.paramSlots.assign(static_cast<size_t>(count), -1);
            for (int i = 1; i <= count; ++i) {
                const char* raw = sqlite3_bind_parameter_name(prepared.stmt, i);
                const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
                for (size_t slot = 0; slot < parameters.size(); ++slot) {
                    if (parameters[slot] == name) {
                        prepared.paramSlots[static_cast<size_t>(i - 1)] = static_cast<int>(slot);
                        break;
                    }
                }
            }
        }
        out.push_back(std::move(prepared));
    }
}

// Setting the pointer to null makes a second call finalize nothing.
void finalizeSteps(std::vector<PreparedStep>& steps) {
    for (auto& step : steps) {
        sqlite3_finalize(step.stmt);
        step.stmt = nullptr;
    }
}

}  // namespace

EmbeddedStatement::EmbeddedStatement(EmbeddedSession& session, const dialect::Catalog& catalog,
                                     const QString& sql)
    : session_(session), sql_(sql) {
    auto translated = dialect::translate(sql, catalog);
    // A translation failure becomes a DbError carrying the redacted statement.
    if (!translated) {
        throw DbError(translated.error(), platform::db::redactedStatement(sql));
    }
    translation_ = std::move(translated).value();
    // One value per translated parameter; a parameter never bound keeps an empty Value, which
    // binds as NULL.
    values_.resize(translation_.parameters.size());
    try {
        prepareSteps(session.db(), translation_.body, translation_.parameters, sql, body_);
        prepareSteps(session.db(), translation_.handler, translation_.parameters, sql, handler_);
    } catch (...) {
        finalizeSteps(body_);
        finalizeSteps(handler_);
        throw;
    }
}

EmbeddedStatement::~EmbeddedStatement() {
    finalizeSteps(body_);
    finalizeSteps(handler_);
}

const std::vector<QString>& EmbeddedStatement::parameterNames() const {
    return translation_.parameters;
}

// A name that is not a parameter of the translation is ignored.
void EmbeddedStatement::bind(const QString& name, const Value& value) {
    for (size_t slot = 0; slot < translation_.parameters.size(); ++slot) {
        if (translation_.parameters[slot] == name) {
            values_[slot] = value;
            return;
        }
    }
}

platform::db::ColumnInfo EmbeddedStatement::describe(int column) const {
    const auto c = static_cast<size_t>(column);
    // at() throws for a column beyond those learned by the last run.
    return {columnNames_.at(c), declaredTypes_.at(c)};
}

bool EmbeddedStatement::fetch(std::vector<Value>& row) {
    const size_t width = columnNames_.size();
    // Cells are moved out, width at a time: with 3 columns and 9 cells, calls return cells 0-2,
    // 3-5, 6-8, then false because 9 + 3 > 9. A run with no columns returns false at once.
    if (width == 0 || nextCell_ + width > cells_.size()) {
        return false;
    }
    row.assign(
        std::make_move_iterator(cells_.begin() + static_cast<std::ptrdiff_t>(nextCell_)),
        std::make_move_iterator(cells_.begin() + static_cast<std::ptrdiff_t>(nextCell_ + width)));
    nextCell_ += width;
    return true;
}

void EmbeddedStatement::execute(const platform::db::RunLimits& limits) {
    cells_.clear();
    nextCell_ = 0;
    changed_ = 0;
    // A block or a statement with a handler counts as writing, so a read-only limit refuses it
    // before any step runs.
    const EmbeddedRunGuard guard(session_.db(), limits, translation_.isBlock || !handler_.empty(),
                                 body_, sql_);
    guard_ = &guard;
    // guard_ points at a stack object; Done resets it on every exit, thrown or not, so runStep
    // never reads it after this run.
    struct Done {
        const EmbeddedRunGuard*& g;
        ~Done() { g = nullptr; }
    } done{guard_};
    if (translation_.isBlock) {
        columnNames_.clear();
        declaredTypes_.clear();
        runBlock();
    } else if (!body_.empty()) {
        PreparedStep& step = body_.front();
        if (step.kind == dialect::Step::Kind::Sql) {
            // A statement that is no block runs only its first body step, and only that step keeps
            // rows.
            runStep(step, true);
        } else if (session_.inTransaction()) {
            // Statements commit by themselves; a COMMIT or ROLLBACK sent alone only matters
            // inside a transaction someone opened.
            plain(step.kind == dialect::Step::Kind::Commit ? "COMMIT" : "ROLLBACK");
        }
    }
}

void EmbeddedStatement::learnColumns(sqlite3_stmt* stmt) {
    // Names and types are learned on the first run and kept for the statement's lifetime.
    if (columnsKnown_) {
        return;
    }
    const int columns = sqlite3_column_count(stmt);
    columnNames_.clear();
    declaredTypes_.clear();
    QHash<QString, int> seen;
    for (int c = 0; c < columns; ++c) {
        QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        // Duplicate names compare case-insensitively and gain a count: ID, id, ID become ID, id_1,
        // ID_2.
        const int count = seen.value(name.toUpper(), 0);
        seen.insert(name.toUpper(), count + 1);
        if (count > 0) {
            name += QLatin1Char('_') + QString::number(count);
        }
        columnNames_.push_back(name);
        // SQLite declares only plain columns; the translator knows which expressions are
        // dates, kept as day counts.
        const auto& dates = translation_.dateColumns;
        // dateColumns may be shorter than the result; later columns fall back to their declared
        // type.
        const bool isDate = static_cast<size_t>(c) < dates.size() && dates[static_cast<size_t>(c)];
        declaredTypes_.push_back(isDate ? FieldType::DateTime
                                        : typeFromDeclaration(sqlite3_column_decltype(stmt, c)));
    }
    columnsKnown_ = true;
}

// keepRows is false for steps inside a block, whose rows are stepped through and dropped without a
// row limit.
void EmbeddedStatement::runStep(PreparedStep& step, bool keepRows) {
    sqlite3_stmt* stmt = step.stmt;
    for (size_t i = 0; i < step.paramSlots.size(); ++i) {
        const int slot = step.paramSlots[i];
        if (slot >= 0) {
            bindValue(stmt, static_cast<int>(i) + 1, values_[static_cast<size_t>(slot)]);
        }
    }
    if (keepRows) {
        learnColumns(stmt);
    }
    const int columns = keepRows ? static_cast<int>(columnNames_.size()) : 0;
    int rc;
    int rows = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            cells_.push_back(columnValue(stmt, c, declaredTypes_[static_cast<size_t>(c)]));
        }
        // The limit is checked after a row is stored: with maxRows 100 the 101st row throws, and
        // cells_ is cleared so no partial result can be fetched.
        if (keepRows && guard_) {
            try {
                guard_->checkRows(++rows);
            } catch (const DbError&) {
                cells_.clear();
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                throw;
            }
        }
    }
    if (rc != SQLITE_DONE) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(session_.db()));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        cells_.clear();
        if (guard_) {
            // checkFailure turns a timeout or a refused write into LimitError first; any other
            // failure gets Oracle's error text.
            guard_->checkFailure(rc, message);
        }
        throw DbError(dialect::oracleErrorText(rc, message), platform::db::redactedStatement(sql_));
    }
    // Procedure calls and package variables run as read-only SELECTs, after which SQLite still
    // reports the count of the previous change; only writing steps count.
    if (!sqlite3_stmt_readonly(stmt)) {
        // changed_ sums the writing steps of a block.
        changed_ += sqlite3_changes(session_.db());
    }
    // Reset and cleared bindings leave the persistent statement ready for the next run without
    // stale values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

void EmbeddedStatement::plain(const char* sql) {
    runPlain(session_.db(), sql, sql_);
}

void EmbeddedStatement::runBlock() {
    // A block is one statement for its caller: without a handler, a failure undoes the
    // block's work since its start or its last COMMIT.
    const QByteArray savepoint = "ORA_BLOCK_" + QByteArray::number(session_.nextBlockDepth());
    struct Depth {
        EmbeddedSession& s;
        ~Depth() { s.leaveBlock(); }
    } depth{session_};
    const QByteArray begin = "SAVEPOINT " + savepoint;
    const QByteArray release = "RELEASE " + savepoint;
    const QByteArray undo = "ROLLBACK TO " + savepoint;
    auto runSteps = [&](std::vector<PreparedStep>& steps) {
        for (auto& step : steps) {
            switch (step.kind) {
                case dialect::Step::Kind::Commit:
                    // Releasing and reopening the savepoint commits the work when the savepoint is
                    // outermost, and afterwards a failure undoes only what follows.
                    plain(release.constData());
                    plain(begin.constData());
                    break;
                case dialect::Step::Kind::Rollback:
                    // ROLLBACK TO undoes work since the savepoint but keeps it open, so the next
                    // steps run inside it.
                    plain(undo.constData());
                    break;
                case dialect::Step::Kind::Sql:
                    runStep(step, false);
                    break;
            }
        }
    };
    // Undoes and removes the savepoint; a failure here is swallowed so the original error reaches
    // the caller.
    auto abandon = [&] {
        try {
            plain(undo.constData());
            plain(release.constData());
        } catch (const DbError&) {
            // The transaction is gone already (SQLite rolls back on some errors by itself).
        }
    };
    plain(begin.constData());
    try {
        runSteps(body_);
    } catch (const DbError&) {
        // With a handler, the body's work before the failure stays and the handler's steps follow;
        // only a failing handler undoes the block.
        if (!translation_.hasHandler) {
            abandon();
            throw;
        }
        try {
            runSteps(handler_);
        } catch (const DbError&) {
            abandon();
            throw;
        }
    }
    // Reached after success or a handled failure; releasing commits when the block opened the
    // transaction itself.
    plain(release.constData());
}

}  // namespace server::engine
