#pragma once

#include "platform/db/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

namespace platform::db {

class Connection;
class SessionBackend;
class StatementBackend;

// A statement on a named connection: Oracle SQL text with `:name` parameters (names compare
// without case; a name that recurs has one value), opened with its rows buffered (so that
// other statements may run on the connection while these rows are read) or executed.
// Failures raise DbError with the server's text and the statement.
class Query {
public:
    explicit Query(const QString& databaseName = QStringLiteral("Data_Base"));
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name);

    // The statement text; changing it closes the statement and forgets its parameters.
    const QString& sql() const { return sql_; }
    void setSql(const QString& sql);
    // Appends one line to the statement text.
    void addLine(const QString& line);
    void clearSql() { setSql(QString()); }

    // Parameters. Empty text binds null, as the ERP's server keeps no empty strings.
    void setFloat(const QString& name, double value);
    void setString(const QString& name, const QString& value);
    void setInteger(const QString& name, qint64 value);
    void setDate(const QString& name, DayCount value);
    void setDateTime(const QString& name, const QDateTime& value);
    void setBlob(const QString& name, const QByteArray& value);
    void setNull(const QString& name);
    // Binds a QVariant of a simple type (numbers, text, date/time, bytes, null); any other
    // type raises DbError before anything is sent.
    void setValue(const QString& name, const QVariant& value);
    Value param(const QString& name) const;
    void clearParams();
    // The parameter names the statement declares, upper case, in order of first appearance.
    QStringList parameterNames();

    // Runs the statement and buffers its rows; the cursor stands on the first row.
    void open();
    // Runs the statement (or anonymous block); returns the number of rows it changed.
    int execute();
    void close();
    bool isOpen() const;
    int rowsAffected() const;

    // Row walking over the buffered rows.
    void first();
    void next();
    void prior();
    void last();
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;
    int recordCount() const;
    int recNo() const;  // 1-based; 0 when there is no row
    void moveTo(int recNo);

    // Columns, named as the server reports them: unquoted names in upper case, quoted names
    // as written, a repeated name with `_1`, `_2`, ...
    int fieldCount() const;
    QString fieldName(int index) const;
    QStringList fieldNames() const;
    FieldType fieldType(int index) const;
    int fieldIndex(const QString& name) const;  // -1 when missing
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // The value in the current row (after the last row, still the last row's; without rows,
    // null). An unknown name raises.
    Value field(const QString& name) const;
    Value field(int index) const;
    bool isNull(const QString& name) const { return field(name).isNull(); }

private:
    friend class Connection;
    struct Param {
        QString name;  // upper case
        Value value;
    };
    void bind(const QString& name, Value value);
    void run(bool wantRows);
    void requireOpen() const;
    Connection* resolveConnection() const;

    QString databaseName_;
    Connection* fixedConnection_ = nullptr;
    QString sql_;
    std::vector<Param> params_;

    mutable std::mutex mutex_;  // guards the buffered result against a close from another thread
    bool open_ = false;
    std::vector<QString> names_;
    std::vector<FieldType> types_;
    std::vector<Value> cells_;
    int rows_ = 0;
    int row_ = 0;  // 0-based index of the current row
    bool eof_ = true;
    bool bof_ = true;
    int rowsAffected_ = 0;
    Connection* openOn_ = nullptr;

    // The statement prepared for the current text on the session it was made for. The session
    // owns its prepared statements, so they are released before its handle goes away.
    std::weak_ptr<StatementBackend> cached_;
    std::weak_ptr<SessionBackend> cachedFor_;
};

}  // namespace platform::db
