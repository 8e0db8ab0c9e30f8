#pragma once

#include "platform/db/Value.h"

#include <QString>

#include <vector>

struct sqlite3;

namespace server {

using Row = std::vector<platform::db::Value>;

// Plain SQLite statements run by the server itself on a connection it prepared: migrations,
// stored-unit bodies and the demo plant. Tables are written as the ERP names them,
// `SCHEMA.TABLE`; the statement reaches them under their stored names (see
// storedSchemaNames). Parameters are positional (`?`); empty text binds as null (the ERP's
// rule), dates bind as day counts. Failures throw platform::db::DbError with SQLite's text and
// the statement.
class SqlExec {
public:
    explicit SqlExec(sqlite3* db) : db_(db) {}

    // Runs one statement and returns the number of rows it changed.
    int execute(const QString& sql, const Row& params = {}) const;
    // Runs one statement and returns all its rows.
    std::vector<Row> query(const QString& sql, const Row& params = {}) const;
    // The first column of the first row, or null when there is no row.
    platform::db::Value scalar(const QString& sql, const Row& params = {}) const;
    // Runs a script of several statements without parameters.
    void script(const QString& sql) const;

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_;
};

// SQLite text with every `SCHEMA.NAME` of an ERP schema written as its stored name
// "SCHEMA.NAME" (all schemas share one database file). In `CREATE INDEX SCHEMA.IX ON TABLE`
// the bare table takes the index's schema. Literals, quoted names and comments stay as they are.
QString storedSchemaNames(const QString& sql);

// Runs `work` inside one transaction on `db` and commits; rolls back and rethrows on failure.
// `immediate` takes the write lock at the start, so that a check made inside holds until commit.
template <typename Work>
void inTransaction(const SqlExec& sql, bool immediate, Work&& work) {
    sql.script(immediate ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    try {
        work();
        sql.script(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            sql.script(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The first failure is the one worth reporting; a failed rollback leaves SQLite's
            // own recovery to undo the transaction.
        }
        throw;
    }
}

}  // namespace server
