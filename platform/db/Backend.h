#pragma once

#include "platform/Result.h"
#include "platform/db/ParameterList.h"
#include "platform/db/RunLimits.h"
#include "platform/db/Value.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {

// A column of a result as the server describes it.
struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Unknown;
};

// A statement prepared on a backend session. Every call is made with the session locked, and
// the caller marks the statement busy while it uses it, so that a nested statement of the same
// text gets a statement of its own.
class StatementBackend {
public:
    virtual ~StatementBackend() = default;

    // The parameter names the statement declares, upper case, in order of first appearance.
    virtual const std::vector<QString>& parameterNames() const = 0;
    // Gives a declared parameter its value for the next execution.
    virtual void bind(const QString& name, const Value& value) = 0;
    // Runs the statement with the values bound, under `limits` (RunLimits: read-only, time and
    // rows, each covering the stored units the statement calls); raises DbError with an
    // Oracle-style text, LimitError when a limit ends the run, which then leaves no rows.
    virtual void execute(const RunLimits& limits) = 0;
    // The columns of the last execution (none for a statement without rows).
    virtual int columnCount() const = 0;
    virtual ColumnInfo describe(int column) const = 0;
    // Moves the next row of the last execution into `row`; false after the last row.
    virtual bool fetch(std::vector<Value>& row) = 0;
    // The number of rows the last execution changed.
    virtual int rowsAffected() const = 0;

    bool busy = false;
};

// A session of a backend: one server connection with its own session state. Statements run
// one at a time under the session lock, which is recursive.
class SessionBackend {
public:
    virtual ~SessionBackend() = default;

    // The engine's handle of this session, the one its owner lends across the module boundary.
    virtual void* handle() const = 0;
    // The name of the server as operators know it (a data folder, a host and database).
    virtual QString serverName() const = 0;

    virtual void lock() = 0;
    virtual void unlock() = 0;

    // The statement for a text, prepared on first use and kept for the session. Called locked.
    virtual std::shared_ptr<StatementBackend> prepare(const QString& sql) = 0;
    // A statement for a text that is not kept. Called locked.
    virtual std::shared_ptr<StatementBackend> prepareUncached(const QString& sql) = 0;

    // A write transaction. A server that locks whole databases takes its write lock at begin,
    // so what the transaction reads cannot be changed by another session before it ends; a
    // server that locks rows locks those its statements read FOR UPDATE. Called locked.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Whether the server holds a transaction open on this session.
    virtual bool inTransaction() const = 0;

    // Whether the link to the server is lost (the server restarted or went away): every
    // statement then fails until the session connects again. Called locked.
    virtual bool lost() const { return false; }
    // Connects a lost session again with the same login, as a new server session: nothing of
    // the old one (its transaction, prepared statements, session settings) is left. Raises
    // DbError naming the server when it cannot be reached. Called locked.
    virtual void reconnect();
};

// Holds a session's lock for a scope.
class SessionLock {
public:
    explicit SessionLock(SessionBackend& session) : session_(session) { session_.lock(); }
    ~SessionLock() { session_.unlock(); }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    SessionBackend& session_;
};

// A backend opens sessions for the servers it serves; the server is named by the parameter
// "SERVER NAME" (a data folder, a URI, ...). Backends are registered by name (names compare
// without case) and chosen at run time by the server name.
struct Backend {
    std::function<bool(const QString& serverName)> serves;
    std::function<platform::Result<std::shared_ptr<SessionBackend>>(const ParameterList&)> open;
};
void registerBackend(const QString& name, Backend backend);
void unregisterBackend(const QString& name);
// The session of the first registered backend that serves the parameter list's server.
platform::Result<std::shared_ptr<SessionBackend>> openBackendSession(const ParameterList& params);

// Turns a handle lent by the owner of a session into a session of this process: null when the
// handle is not of the adopter's kind; DbError when it is, but no server of ours prepared it.
using HandleAdopter = std::function<std::shared_ptr<SessionBackend>(void* handle)>;
void registerHandleAdopter(const QString& name, HandleAdopter adopter);
// The session over a lent handle; DbError when no adopter recognises it.
std::shared_ptr<SessionBackend> adoptHandle(void* handle);

// Copies `size` bytes from `address` without touching them from user space, false when the
// memory is not readable. A handle from the host may point anywhere, so adopters read it
// through this before trusting it.
bool readForeignMemory(const void* address, void* out, std::size_t size);

}  // namespace platform::db
