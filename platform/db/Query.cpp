#include "platform/db/Query.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/HandleState.h"
#include "platform/db/RunGuard.h"
#include "platform/db/dialect/Errors.h"

#include <QHash>

#include <sqlite3.h>

#include <cmath>

namespace platform::db {

namespace {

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
            sqlite3_bind_text(stmt, position, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        case FieldType::DateTime:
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

// Marks a cached statement as running for a scope.
class InUse {
public:
    explicit InUse(CachedStatement& s) : s_(s) { s_.inUse = true; }
    ~InUse() { s_.inUse = false; }
    InUse(const InUse&) = delete;
    InUse& operator=(const InUse&) = delete;

private:
    CachedStatement& s_;
};

// The rows and counts one run produced.
struct Outcome {
    std::vector<QString> names;
    std::vector<FieldType> types;
    std::vector<Value> cells;
    int rows = 0;
    int changed = 0;
};

class Runner {
public:
    Runner(HandleState& state, CachedStatement& statement, const std::vector<const Value*>& values,
           const QString& sql, const RunGuard& limits)
        : st_(statement), values_(values), sql_(sql), db_(state.db()), limits_(limits) {}

    // Runs one prepared step to its end; collects its rows into `out` when given.
    void step(PreparedStep& step, Outcome* out) {
        sqlite3_stmt* stmt = step.stmt;
        for (size_t i = 0; i < step.paramSlots.size(); ++i) {
            const int slot = step.paramSlots[i];
            if (slot >= 0) {
                bindValue(stmt, static_cast<int>(i) + 1, *values_[static_cast<size_t>(slot)]);
            }
        }
        const int columns = out ? sqlite3_column_count(stmt) : 0;
        if (out) {
            describe(stmt, columns, *out);
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!out) {
                continue;
            }
            for (int c = 0; c < columns; ++c) {
                out->cells.push_back(
                    columnValue(stmt, c, st_.declaredTypes[static_cast<size_t>(c)]));
            }
            ++out->rows;
            try {
                limits_.checkRows(out->rows);
            } catch (const DbError&) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                throw;
            }
        }
        if (rc != SQLITE_DONE) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            limits_.checkFailure(rc, message);
            throw DbError(dialect::oracleErrorText(rc, message), redactedStatement(sql_));
        }
        // Procedure calls and package variables run as read-only SELECTs, after which SQLite
        // still reports the count of the previous change; only writing steps count.
        if (out && !sqlite3_stmt_readonly(stmt)) {
            out->changed += sqlite3_changes(db_);
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }

    void plain(const char* sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
            sqlite3_free(error);
            throw DbError(dialect::oracleErrorText(rc, message), redactedStatement(sql_));
        }
    }

private:
    void describe(sqlite3_stmt* stmt, int columns, Outcome& out) {
        if (!st_.columnsKnown) {
            st_.columnNames.clear();
            st_.declaredTypes.clear();
            QHash<QString, int> seen;
            for (int c = 0; c < columns; ++c) {
                QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
                const int count = seen.value(name.toUpper(), 0);
                seen.insert(name.toUpper(), count + 1);
                if (count > 0) {
                    name += QLatin1Char('_') + QString::number(count);
                }
                st_.columnNames.push_back(name);
                // SQLite declares only plain columns; the translator knows which expressions
                // are dates, kept as day counts.
                const auto& dates = st_.translation.dateColumns;
                const bool isDate =
                    static_cast<size_t>(c) < dates.size() && dates[static_cast<size_t>(c)];
                st_.declaredTypes.push_back(
                    isDate ? FieldType::DateTime
                           : typeFromDeclaration(sqlite3_column_decltype(stmt, c)));
            }
            st_.columnsKnown = true;
        }
        out.names = st_.columnNames;
        out.types = st_.declaredTypes;
    }

    CachedStatement& st_;
    const std::vector<const Value*>& values_;
    const QString& sql_;
    sqlite3* db_;
    const RunGuard& limits_;
};

void runBlock(HandleState& state, CachedStatement& st, Runner& runner, Outcome& out) {
    // A block is one statement for its caller: without a handler, a failure undoes the
    // block's work since its start or its last COMMIT.
    const QByteArray savepoint = "ORA_BLOCK_" + QByteArray::number(state.nextBlockDepth());
    struct Depth {
        HandleState& s;
        ~Depth() { s.leaveBlock(); }
    } depth{state};
    const QByteArray begin = "SAVEPOINT " + savepoint;
    const QByteArray release = "RELEASE " + savepoint;
    const QByteArray undo = "ROLLBACK TO " + savepoint;
    auto runSteps = [&](std::vector<PreparedStep>& steps) {
        for (auto& step : steps) {
            switch (step.kind) {
                case dialect::Step::Kind::Commit:
                    runner.plain(release.constData());
                    runner.plain(begin.constData());
                    break;
                case dialect::Step::Kind::Rollback:
                    runner.plain(undo.constData());
                    break;
                case dialect::Step::Kind::Sql: {
                    Outcome discard;
                    runner.step(step, &discard);
                    out.changed += discard.changed;
                    break;
                }
            }
        }
    };
    auto abandon = [&] {
        try {
            runner.plain(undo.constData());
            runner.plain(release.constData());
        } catch (const DbError&) {
            // The transaction is gone already (SQLite rolls back on some errors by itself).
        }
    };
    runner.plain(begin.constData());
    try {
        runSteps(st.body);
    } catch (const DbError&) {
        if (!st.translation.hasHandler) {
            abandon();
            throw;
        }
        try {
            runSteps(st.handler);
        } catch (const DbError&) {
            abandon();
            throw;
        }
    }
    runner.plain(release.constData());
}

}  // namespace

Query::Query(const QString& databaseName) : databaseName_(databaseName) {}

Query::Query(Connection& connection)
    : databaseName_(connection.name()), fixedConnection_(&connection) {}

Query::~Query() {
    close();
}

void Query::setDatabaseName(const QString& name) {
    close();
    databaseName_ = name;
    fixedConnection_ = nullptr;
    cached_.reset();
}

void Query::setSql(const QString& sql) {
    close();
    sql_ = sql;
    params_.clear();
    cached_.reset();
}

void Query::addLine(const QString& line) {
    close();
    if (!sql_.isEmpty()) {
        sql_ += QLatin1Char('\n');
    }
    sql_ += line;
    cached_.reset();
}

void Query::bind(const QString& name, Value value) {
    QString key = name.toUpper();
    if (key.startsWith(QLatin1Char(':'))) {
        key.remove(0, 1);
    }
    for (auto& p : params_) {
        if (p.name == key) {
            p.value = std::move(value);
            return;
        }
    }
    params_.push_back(Param{std::move(key), std::move(value)});
}

void Query::setFloat(const QString& name, double value) {
    bind(name, Value::fromFloat(value));
}
void Query::setString(const QString& name, const QString& value) {
    bind(name, Value::fromString(value));
}
void Query::setInteger(const QString& name, qint64 value) {
    bind(name, Value::fromInteger(value));
}
void Query::setDate(const QString& name, DayCount value) {
    bind(name, Value::fromDate(value));
}
void Query::setDateTime(const QString& name, const QDateTime& value) {
    bind(name, value.isValid() ? Value::fromDateTime(value) : Value());
}
void Query::setBlob(const QString& name, const QByteArray& value) {
    bind(name, Value::fromBlob(value));
}
void Query::setNull(const QString& name) {
    bind(name, Value());
}

void Query::setValue(const QString& name, const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        setNull(name);
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            setFloat(name, value.toDouble());
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            setInteger(name, value.toLongLong());
            return;
        case QMetaType::QString:
            setString(name, value.toString());
            return;
        case QMetaType::QDateTime:
            setDateTime(name, value.toDateTime());
            return;
        case QMetaType::QDate:
            setDateTime(name, value.toDate().startOfDay());
            return;
        case QMetaType::QByteArray:
            setBlob(name, value.toByteArray());
            return;
        default:
            throw DbError(QStringLiteral("Parameter '%1': a value of type %2 cannot be bound.")
                              .arg(name, QString::fromLatin1(value.typeName())));
    }
}

Value Query::param(const QString& name) const {
    QString key = name.toUpper();
    if (key.startsWith(QLatin1Char(':'))) {
        key.remove(0, 1);
    }
    for (const auto& p : params_) {
        if (p.name == key) {
            return p.value;
        }
    }
    return {};
}

void Query::clearParams() {
    params_.clear();
}

Connection* Query::resolveConnection() const {
    if (fixedConnection_) {
        return fixedConnection_;
    }
    Connection* connection = Connection::find(databaseName_);
    if (!connection) {
        throw DbError(QStringLiteral("Unknown database: '%1'.").arg(databaseName_));
    }
    return connection;
}

QStringList Query::parameterNames() {
    auto state = resolveConnection()->acquire();
    SessionLock lock(*state);
    auto statement = state->statement(sql_);
    QStringList names;
    for (const auto& name : statement->translation.parameters) {
        names << name;
    }
    return names;
}

void Query::run(bool wantRows) {
    if (sql_.trimmed().isEmpty()) {
        throw DbError(QStringLiteral("No SQL statement available."));
    }
    close();
    Connection* connection = resolveConnection();
    auto state = connection->acquire();
    Outcome out;
    {
        SessionLock lock(*state);
        std::shared_ptr<CachedStatement> statement = cached_.lock();
        // The statement prepared for this text on this session serves again unless it is
        // running already (a nested statement of the same text).
        if (!statement || cachedFor_.lock() != state || statement->inUse) {
            statement = state->statement(sql_);
            if (statement->inUse) {
                statement = state->uncachedStatement(sql_);
            } else {
                cached_ = statement;
                cachedFor_ = state;
            }
        }
        const auto& declared = statement->translation.parameters;
        std::vector<const Value*> values(declared.size(), nullptr);
        for (size_t i = 0; i < declared.size(); ++i) {
            for (const auto& p : params_) {
                if (p.name == declared[i]) {
                    values[i] = &p.value;
                    break;
                }
            }
            if (!values[i]) {
                throw DbError(
                    QStringLiteral("ORA-01008: not all variables bound (%1)").arg(declared[i]),
                    redactedStatement(sql_));
            }
        }
        InUse inUse(*statement);
        const RunGuard limits(state->db(), *statement, sql_);
        Runner runner(*state, *statement, values, sql_, limits);
        if (statement->translation.isBlock) {
            runBlock(*state, *statement, runner, out);
        } else if (!statement->body.empty()) {
            PreparedStep& step = statement->body.front();
            if (step.kind == dialect::Step::Kind::Sql) {
                runner.step(step, &out);
            } else if (!sqlite3_get_autocommit(state->db())) {
                // Statements commit by themselves; a COMMIT or ROLLBACK sent alone only
                // matters inside a transaction someone opened.
                runner.plain(step.kind == dialect::Step::Kind::Commit ? "COMMIT" : "ROLLBACK");
            }
        }
    }
    // Columns whose type the server did not declare take the type of their first value.
    for (size_t c = 0; c < out.types.size(); ++c) {
        if (out.types[c] != FieldType::Unknown) {
            continue;
        }
        FieldType found = FieldType::String;
        for (int r = 0; r < out.rows; ++r) {
            const FieldType kind = out.cells[static_cast<size_t>(r) * out.names.size() + c].kind();
            if (kind != FieldType::Unknown) {
                found = kind == FieldType::Integer ? FieldType::Float : kind;
                break;
            }
        }
        out.types[c] = found;
    }
    {
        std::lock_guard guard(mutex_);
        rowsAffected_ = out.changed;
        if (wantRows) {
            names_ = std::move(out.names);
            types_ = std::move(out.types);
            cells_ = std::move(out.cells);
            rows_ = out.rows;
            row_ = 0;
            eof_ = bof_ = rows_ == 0;
            open_ = true;
            openOn_ = connection;
        }
    }
    if (wantRows) {
        connection->registerOpen(this);
    }
}

void Query::open() {
    run(true);
}

int Query::execute() {
    run(false);
    return rowsAffected_;
}

void Query::close() {
    Connection* connection = nullptr;
    {
        std::lock_guard guard(mutex_);
        if (!open_) {
            return;
        }
        open_ = false;
        connection = openOn_;
        openOn_ = nullptr;
        // The buffer goes with its rows: a statement that once held a long day keeps nothing.
        std::vector<Value>().swap(cells_);
        rows_ = 0;
        row_ = 0;
        eof_ = bof_ = true;
    }
    if (connection) {
        connection->unregisterOpen(this);
    }
}

bool Query::isOpen() const {
    std::lock_guard guard(mutex_);
    return open_;
}

int Query::rowsAffected() const {
    return rowsAffected_;
}

void Query::requireOpen() const {
    if (!open_) {
        throw DbError(QStringLiteral("Cannot perform this operation on a closed dataset."));
    }
}

void Query::first() {
    std::lock_guard guard(mutex_);
    requireOpen();
    row_ = 0;
    eof_ = bof_ = rows_ == 0;
}

void Query::next() {
    std::lock_guard guard(mutex_);
    requireOpen();
    bof_ = false;
    if (row_ + 1 < rows_) {
        ++row_;
    } else {
        eof_ = true;
    }
}

void Query::prior() {
    std::lock_guard guard(mutex_);
    requireOpen();
    eof_ = false;
    if (row_ > 0) {
        --row_;
    } else {
        bof_ = true;
    }
}

void Query::last() {
    std::lock_guard guard(mutex_);
    requireOpen();
    row_ = rows_ > 0 ? rows_ - 1 : 0;
    eof_ = bof_ = rows_ == 0;
}

bool Query::eof() const {
    std::lock_guard guard(mutex_);
    return !open_ || eof_;
}

bool Query::bof() const {
    std::lock_guard guard(mutex_);
    return !open_ || bof_;
}

bool Query::isEmpty() const {
    std::lock_guard guard(mutex_);
    return !open_ || rows_ == 0;
}

int Query::recordCount() const {
    std::lock_guard guard(mutex_);
    return open_ ? rows_ : 0;
}

int Query::recNo() const {
    std::lock_guard guard(mutex_);
    return open_ && rows_ > 0 ? row_ + 1 : 0;
}

void Query::moveTo(int recNo) {
    std::lock_guard guard(mutex_);
    requireOpen();
    if (rows_ == 0) {
        return;
    }
    row_ = std::clamp(recNo, 1, rows_) - 1;
    eof_ = bof_ = false;
}

int Query::fieldCount() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(names_.size());
}

QString Query::fieldName(int index) const {
    std::lock_guard guard(mutex_);
    if (index < 0 || index >= static_cast<int>(names_.size())) {
        throw DbError(QStringLiteral("Field index %1 out of range.").arg(index));
    }
    return names_[static_cast<size_t>(index)];
}

QStringList Query::fieldNames() const {
    std::lock_guard guard(mutex_);
    QStringList out;
    for (const auto& n : names_) {
        out << n;
    }
    return out;
}

FieldType Query::fieldType(int index) const {
    std::lock_guard guard(mutex_);
    if (index < 0 || index >= static_cast<int>(types_.size())) {
        throw DbError(QStringLiteral("Field index %1 out of range.").arg(index));
    }
    return types_[static_cast<size_t>(index)];
}

int Query::fieldIndex(const QString& name) const {
    std::lock_guard guard(mutex_);
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

Value Query::field(const QString& name) const {
    std::lock_guard guard(mutex_);
    requireOpen();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
            if (rows_ == 0) {
                return {};
            }
            return cells_[static_cast<size_t>(row_) * names_.size() + i];
        }
    }
    throw DbError(QStringLiteral("Field '%1' not found.").arg(name));
}

Value Query::field(int index) const {
    std::lock_guard guard(mutex_);
    requireOpen();
    if (index < 0 || index >= static_cast<int>(names_.size())) {
        throw DbError(QStringLiteral("Field index %1 out of range.").arg(index));
    }
    if (rows_ == 0) {
        return {};
    }
    return cells_[static_cast<size_t>(row_) * names_.size() + static_cast<size_t>(index)];
}

}  // namespace platform::db
