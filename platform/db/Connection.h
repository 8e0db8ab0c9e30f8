#pragma once

#include "platform/db/ParameterList.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace platform::db {

class Query;
class SessionBackend;

// A named database connection. Names compare without case and are unique while the
// connection lives; statements find their connection by name. A connection is either
// attached to a handle lent by its owner (never closed here) or opened by itself from its
// parameter list, through the backend that serves its "SERVER NAME", after which the connect
// hook runs.
class Connection {
public:
    explicit Connection(const QString& name, const QString& driverName = QStringLiteral("ORACLE"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The live connection of that name, or null.
    static Connection* find(const QString& name);

    const QString& name() const { return name_; }
    const QString& driverName() const { return driverName_; }

    ParameterList params() const;
    void setParams(const ParameterList& params);

    // Runs after the connection opened itself (never after attaching to a lent handle).
    void setAfterConnect(std::function<void(Connection&)> hook);

    // Attaches to a handle lent by the owner of the session. The handle must be an open
    // session prepared by an ERP server of ours; anything else raises DbError and leaves the
    // connection as it was.
    void attach(void* handle);
    // Lets go of the lent handle (the handle is set to none); the owner keeps it open.
    void detach();
    // Opens the connection itself through its backend when it has no handle; runs the hook.
    void open();
    // Closes every open statement and then the connection (a lent handle is only let go of).
    void close();

    bool isConnected() const;
    bool isAttached() const;
    void* handle() const;

    // Closes every statement that is open on this connection.
    void closeDatasets();
    int openDatasetCount() const;

    // The session a statement runs in; opens the connection when needed, and connects a
    // session whose server link was lost again when no transaction is open on it (one that
    // opened itself then runs its connect hook again). For Query.
    std::shared_ptr<SessionBackend> acquire();

    // A write transaction. startTransaction takes the server's write lock at once where the
    // server locks whole databases (rows read FOR UPDATE are locked where it locks rows), so
    // what the transaction reads cannot be changed by another session before it ends, and it
    // holds this connection's session for the calling thread: statements of other threads on this
    // connection wait until commit or rollback. Statements run meanwhile by the calling thread
    // belong to the transaction; a COMMIT sent as a statement would end it, so none may be sent.
    // Sequence values drawn meanwhile stay drawn, as sequences are kept apart. One transaction at a
    // time; commit and rollback must come from the thread that started it. Failures raise DbError
    // with the server's text; a failed commit is rolled back.
    void startTransaction();
    void commit();
    void rollback();
    // Whether a transaction started here is open.
    bool inTransaction() const;

private:
    friend class Query;
    // Connects a lost session again; called with the session locked.
    void revive(const std::shared_ptr<SessionBackend>& state);
    void registerOpen(Query* query);
    void unregisterOpen(Query* query);

    QString name_;
    QString driverName_;
    mutable std::mutex mutex_;
    ParameterList params_;
    std::function<void(Connection&)> afterConnect_;
    std::shared_ptr<SessionBackend> state_;
    bool attached_ = false;
    std::set<Query*> openQueries_;
    // The session held by the open transaction and the thread that holds it.
    std::shared_ptr<SessionBackend> transaction_;
    std::thread::id transactionOwner_;
};

// Rolls back a transaction of `connection` that was not committed when it goes out of scope.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    Connection& connection_;
    bool active_ = false;
};

}  // namespace platform::db
