/*
 * Query binds parameters by name and finds its connection, either pinned or looked up by name.
 * run() prepares or reuses a statement on a locked session, binds each declared parameter,
 * executes it under the thread's outermost-run limits and copies every row into a flat cell buffer
 * before the session is released. The row-walking and field methods then read that buffer under
 * mutex_. close() drops the buffer and unregisters the query from the connection it was opened on.
 * Changing the text or the database closes the query and forgets the cached statement.
 */
#include "platform/db/Query.h"

#include "platform/db/Backend.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Redaction.h"

#include <algorithm>
#include <iterator>

namespace platform::db {

namespace {

// Marks a statement as running for a scope.
class Busy {
public:
    // Sets the flag so that a run of the same text started while this one is running prepares
    // another statement; the destructor clears it even when binding or execution throws.
    explicit Busy(StatementBackend& s) : s_(s) { s_.busy = true; }
    ~Busy() { s_.busy = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    StatementBackend& s_;
};

// The rows and counts one run produced.
struct Outcome {
    std::vector<QString> names;
    std::vector<FieldType> types;
    // Row-major: cell (r, c) is at r * names.size() + c.
    std::vector<Value> cells;
    int rows = 0;
    int changed = 0;
};

}  // namespace

// The name is looked up on each run, not here.
Query::Query(const QString& databaseName) : databaseName_(databaseName) {}

// Pinned to this connection until setDatabaseName() unpins it.
Query::Query(Connection& connection)
    : databaseName_(connection.name()), fixedConnection_(&connection) {}

// close() pairs the registerOpen() of run() with unregisterOpen() on the connection the rows came
// from.
Query::~Query() {
    close();
}

// Closes first so buffered rows never outlive their connection; the cached statement was prepared
// on the old session.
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

// Unlike setSql(), keeps the bound parameters. Appending "FROM dual" to "SELECT 1" gives "SELECT
// 1\nFROM dual".
void Query::addLine(const QString& line) {
    close();
    if (!sql_.isEmpty()) {
        sql_ += QLatin1Char('\n');
    }
    sql_ += line;
    cached_.reset();
}

// Keys are upper case without a leading colon, so ':id', 'ID' and 'id' are one parameter; binding
// again replaces the value in place.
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
// An invalid date-time binds null.
void Query::setDateTime(const QString& name, const QDateTime& value) {
    bind(name, value.isValid() ? Value::fromDateTime(value) : Value());
}
void Query::setBlob(const QString& name, const QByteArray& value) {
    bind(name, Value::fromBlob(value));
}
void Query::setNull(const QString& name) {
    bind(name, Value());
}

// Null or invalid variants bind null, and integers of every width go through qint64. A QDate binds
// as the start of that day; other types raise DbError naming the parameter and type.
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

// Normalises the name as bind() does; an unbound name yields a null Value, the same as one bound
// with setNull().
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

// A pinned connection wins; otherwise the name is looked up on every call, and an unknown name
// raises DbError.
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

// Prepares the text on a locked session without binding or running it, and does not store the
// statement in cached_.
QStringList Query::parameterNames() {
    auto state = resolveConnection()->acquire();
    SessionLock lock(*state);
    auto statement = state->prepare(sql_);
    QStringList names;
    for (const auto& name : statement->parameterNames()) {
        names << name;
    }
    return names;
}

void Query::run(bool wantRows) {
    // Blank text fails before any connection is touched.
    if (sql_.trimmed().isEmpty()) {
        throw DbError(QStringLiteral("No SQL statement available."));
    }
    // The earlier result is dropped first, so a failure below leaves the query closed.
    close();
    Connection* connection = resolveConnection();
    auto state = connection->acquire();
    Outcome out;
    {
        SessionLock lock(*state);
        std::shared_ptr<StatementBackend> statement = cached_.lock();
        // The statement prepared for this text on this session serves again unless it is
        // running already (a nested statement of the same text).
        if (!statement || cachedFor_.lock() != state || statement->busy) {
            // The session may hand back a statement for this text that is already running; then a
            // separate uncached one is used and the cache is left as it was.
            statement = state->prepare(sql_);
            if (statement->busy) {
                statement = state->prepareUncached(sql_);
            } else {
                cached_ = statement;
                cachedFor_ = state;
            }
        }
        Busy busy(*statement);
        // Only declared names are bound, so extra parameters are ignored. A declared name with no
        // value raises DbError with the redacted text.
        for (const QString& declared : statement->parameterNames()) {
            const auto found = std::find_if(params_.begin(), params_.end(),
                                            [&](const Param& p) { return p.name == declared; });
            if (found == params_.end()) {
                throw DbError(
                    QStringLiteral("ORA-01008: not all variables bound (%1)").arg(declared),
                    redactedStatement(sql_));
            }
            statement->bind(declared, found->value);
        }
        // Takes this thread's limits for this execute and clears them for statements started
        // inside it until the block ends.
        const OutermostRun limited;
        statement->execute(limited.limits());
        out.changed = statement->rowsAffected();
        const int columns = statement->columnCount();
        for (int c = 0; c < columns; ++c) {
            const ColumnInfo column = statement->describe(c);
            out.names.push_back(column.name);
            out.types.push_back(column.type);
        }
        std::vector<Value> row;
        // All rows are fetched while the session lock is held; afterwards rows are read only from
        // the buffer.
        while (statement->fetch(row)) {
            std::move(row.begin(), row.end(), std::back_inserter(out.cells));
            ++out.rows;
        }
    }
    // Columns whose type the server did not declare take the type of their first value.
    for (size_t c = 0; c < out.types.size(); ++c) {
        if (out.types[c] != FieldType::Unknown) {
            continue;
        }
        // A column that is null in every row becomes String.
        FieldType found = FieldType::String;
        for (int r = 0; r < out.rows; ++r) {
            const FieldType kind = out.cells[static_cast<size_t>(r) * out.names.size() + c].kind();
            if (kind != FieldType::Unknown) {
                // An Integer first value types the column as Float. For example, a column of null,
                // 7, 2.5 skips row 0 and finds Integer in row 1, so it becomes Float.
                found = kind == FieldType::Integer ? FieldType::Float : kind;
                break;
            }
        }
        out.types[c] = found;
    }
    {
        // rowsAffected_ is set for open and execute alike; the rows are published only when they
        // are wanted.
        std::lock_guard guard(mutex_);
        rowsAffected_ = out.changed;
        if (wantRows) {
            names_ = std::move(out.names);
            types_ = std::move(out.types);
            cells_ = std::move(out.cells);
            rows_ = out.rows;
            row_ = 0;
            // With no rows the cursor is at both ends at once.
            eof_ = bof_ = rows_ == 0;
            open_ = true;
            openOn_ = connection;
        }
    }
    if (wantRows) {
        // Called after mutex_ is released, as close() does with unregisterOpen().
        connection->registerOpen(this);
    }
}

void Query::open() {
    run(true);
}

// An execute() leaves the query closed, because run() closed it and publishes no rows.
int Query::execute() {
    run(false);
    return rowsAffected_;
}

// Does nothing when nothing is open, so a second call or the destructor after an explicit close
// returns at once.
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
        // Called outside mutex_.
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

// Callers hold mutex_; open_ is read without locking here.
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

// At the last row the cursor stays put and only eof_ is set. With 3 rows and row_ 2, next() keeps
// row_ at 2, so field() still reads the last row.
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

// At the first row the cursor stays put and only bof_ is set.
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

// With no rows row_ stays 0 and both flags are set.
void Query::last() {
    std::lock_guard guard(mutex_);
    requireOpen();
    row_ = rows_ > 0 ? rows_ - 1 : 0;
    eof_ = bof_ = rows_ == 0;
}

bool Query::eof() const {
    std::lock_guard guard(mutex_);
    // A closed query reports eof, so a loop on !eof() never starts.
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

// Numbers are clamped: with 5 rows, moveTo(0) lands on row 1 and moveTo(9) on row 5, clearing both
// flags. With no rows nothing changes.
void Query::moveTo(int recNo) {
    std::lock_guard guard(mutex_);
    requireOpen();
    if (rows_ == 0) {
        return;
    }
    row_ = std::clamp(recNo, 1, rows_) - 1;
    eof_ = bof_ = false;
}

// Not gated on open_: names and types survive close() and execute() until the next open().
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

// The first case-insensitive match wins; an open query is not required.
int Query::fieldIndex(const QString& name) const {
    std::lock_guard guard(mutex_);
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Requires an open query. With no rows a known name yields null, and an unknown name raises.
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
