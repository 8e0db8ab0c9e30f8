#pragma once

#include "host/ScriptSplitter.h"

#include <QString>
#include <QTextStream>

#include <memory>
#include <optional>

struct sqlite3;

namespace platform::db {
class Connection;
}

namespace host {

// The server under a console: the session handle its owner lends, and the transaction state
// the console follows. The embedded server's and a PostgreSQL server's differ only here.
class ConsoleServer {
public:
    virtual ~ConsoleServer() = default;
    // The lent session handle (never closed by the console).
    virtual void* handle() const = 0;
    virtual bool inTransaction() const = 0;
    // Runs BEGIN, COMMIT or ROLLBACK; DbError on failure.
    virtual void control(const char* sql) = 0;
    // Called when the console opens a transaction.
    virtual void began() = 0;
    // Whether the open transaction holds work worth keeping after a statement: rows it changed,
    // or rows a query locked on purpose (SELECT ... FOR UPDATE, `reads`).
    virtual bool holdsWork(bool reads) = 0;
};

// The embedded server's connection `handle` as a console's server.
std::unique_ptr<ConsoleServer> embeddedConsoleServer(sqlite3* handle);

struct ConsoleOptions {
    // Each statement commits by itself instead of the work since the last COMMIT forming one
    // transaction.
    bool autocommit = false;
    // The first failing statement ends the console (its earlier work is still committed).
    bool stopOnError = false;
};

// The SQL console's session on a server connection, run as the ERP's SQL tool runs one: the
// work since the last COMMIT is one transaction that ROLLBACK undoes and a normal end commits;
// a failing statement is reported and undoes only itself; a statement that changes a
// definition (CREATE, ALTER, DROP, TRUNCATE ...) first commits the work before it, as Oracle
// does. A statement that changed no rows leaves no transaction open, so a console that only
// reads never holds the data folder's snapshot or write lock between statements.
class ConsoleSession {
public:
    // `handle` is an open connection of the embedded server; it is lent, never closed here.
    ConsoleSession(sqlite3* handle, QTextStream& out, QTextStream& err, ConsoleOptions options);
    ConsoleSession(std::unique_ptr<ConsoleServer> server, QTextStream& out, QTextStream& err,
                   ConsoleOptions options);
    // Work still pending when the session ends without finish() is rolled back.
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Failures are reported as "<where>: <text>"; `where` names the script and line, e.g.
    // "script.sql:12"; empty for statements given on the command line.
    void setSource(const QString& name) { source_ = name; }

    // Runs one unit of a script. False once the console is to end (EXIT, QUIT, or a failure
    // under stopOnError).
    bool run(const ScriptUnit& unit);

    // Ends the session: commits the pending work (or rolls it back when EXIT asked so) and
    // returns the process exit code: EXIT's own code when it gave one, else 1 when a statement
    // failed, else 0.
    int finish();

    bool failed() const { return failed_; }
    // Whether work is waiting for a COMMIT or ROLLBACK.
    bool inTransaction() const;

private:
    bool runSql(const ScriptUnit& unit);
    bool runCommand(const ScriptUnit& unit);
    void reportFailure(const ScriptUnit& unit, const QString& text);
    void exec(const char* sql);
    void commitPending();
    void rollbackQuietly();

    std::unique_ptr<ConsoleServer> server_;
    QTextStream& out_;
    QTextStream& err_;
    ConsoleOptions options_;
    std::unique_ptr<platform::db::Connection> connection_;
    QString source_;
    std::optional<ScriptUnit> last_;
    bool failed_ = false;
    bool finished_ = false;
    bool rollbackAtEnd_ = false;
    bool rollbackOnError_ = false;
    std::optional<int> exitCode_;
};

}  // namespace host
