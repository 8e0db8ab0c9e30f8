#pragma once

#include "platform/Result.h"
#include "platform/db/ParameterList.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <set>

struct sqlite3;

namespace platform::db {

class Query;
class HandleState;

// A handle that a driver opened for a connection that opens itself, with the way to close it.
struct OpenedHandle {
    sqlite3* handle = nullptr;
    std::function<void()> close;
};

// A driver opens a database session from a connection's parameter list.
using Driver = std::function<platform::Result<OpenedHandle>(const ParameterList&)>;

// Drivers are registered by name (names compare without case); the embedded server registers
// one so that a connection can open itself when no handle has been lent to it.
void registerDriver(const QString& name, Driver driver);
void unregisterDriver(const QString& name);

// A named database connection. Names compare without case and are unique while the
// connection lives; statements find their connection by name. A connection is either
// attached to a handle lent by its owner (never closed here) or opened by itself through its
// driver from its parameter list, after which the connect hook runs.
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
    // connection prepared by the embedded ERP server; anything else raises DbError and leaves
    // the connection as it was.
    void attach(void* handle);
    // Lets go of the lent handle (the handle is set to none); the owner keeps it open.
    void detach();
    // Opens the connection itself through its driver when it has no handle; runs the hook.
    void open();
    // Closes every open statement and then the connection (a lent handle is only let go of).
    void close();

    bool isConnected() const;
    bool isAttached() const;
    void* handle() const;

    // Closes every statement that is open on this connection.
    void closeDatasets();
    int openDatasetCount() const;

    // The session a statement runs in; opens the connection when needed. For Query.
    std::shared_ptr<HandleState> acquire();

private:
    friend class Query;
    void registerOpen(Query* query);
    void unregisterOpen(Query* query);

    QString name_;
    QString driverName_;
    mutable std::mutex mutex_;
    ParameterList params_;
    std::function<void(Connection&)> afterConnect_;
    std::shared_ptr<HandleState> state_;
    bool attached_ = false;
    std::set<Query*> openQueries_;
};

}  // namespace platform::db
