#include "platform/db/Connection.h"

#include "platform/db/Backend.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QHash>

namespace platform::db {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, Connection*> connections;  // by lower-case name
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

Connection::Connection(const QString& name, const QString& driverName)
    : name_(name), driverName_(driverName) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.connections.contains(name.toLower())) {
        throw DbError(QStringLiteral("Duplicate database name '%1'.").arg(name));
    }
    r.connections.insert(name.toLower(), this);
}

Connection::~Connection() {
    // A transaction left open by its thread is undone and its session let go of.
    bool ownTransaction = false;
    {
        std::lock_guard lock(mutex_);
        ownTransaction = transaction_ && transactionOwner_ == std::this_thread::get_id();
    }
    if (ownTransaction) {
        try {
            rollback();
        } catch (const DbError&) {
            // Nothing more can be done for a session that cannot roll back while closing.
        }
    }
    closeDatasets();
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        r.connections.remove(name_.toLower());
    }
    std::lock_guard lock(mutex_);
    state_.reset();
}

Connection* Connection::find(const QString& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.connections.value(name.toLower(), nullptr);
}

ParameterList Connection::params() const {
    std::lock_guard lock(mutex_);
    return params_;
}

void Connection::setParams(const ParameterList& params) {
    std::lock_guard lock(mutex_);
    params_ = params;
}

void Connection::setAfterConnect(std::function<void(Connection&)> hook) {
    std::lock_guard lock(mutex_);
    afterConnect_ = std::move(hook);
}

void Connection::attach(void* handle) {
    auto state = adoptHandle(handle);
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
    attached_ = true;
}

void Connection::detach() {
    std::shared_ptr<SessionBackend> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(state_);
        attached_ = false;
    }
}

void Connection::open() {
    std::function<void(Connection&)> hook;
    {
        std::lock_guard lock(mutex_);
        if (state_) {
            return;
        }
        auto opened = openBackendSession(params_);
        if (!opened) {
            throw DbError(opened.error());
        }
        state_ = std::move(opened).value();
        attached_ = false;
        hook = afterConnect_;
    }
    if (hook) {
        try {
            hook(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void Connection::close() {
    closeDatasets();
    detach();
}

bool Connection::isConnected() const {
    std::lock_guard lock(mutex_);
    return state_ != nullptr;
}

bool Connection::isAttached() const {
    std::lock_guard lock(mutex_);
    return attached_;
}

void* Connection::handle() const {
    std::lock_guard lock(mutex_);
    return state_ ? state_->handle() : nullptr;
}

std::shared_ptr<SessionBackend> Connection::acquire() {
    std::shared_ptr<SessionBackend> state;
    {
        std::lock_guard lock(mutex_);
        state = state_;
    }
    if (state) {
        // Declared before the lock, so the session outlives it even when a failed revival
        // closes the connection.
        SessionLock lock(*state);
        if (state->lost()) {
            revive(state);
        }
        return state;
    }
    open();
    std::lock_guard lock(mutex_);
    if (!state_) {
        throw DbError(QStringLiteral("Connection '%1' is not open.").arg(name_));
    }
    return state_;
}

void Connection::revive(const std::shared_ptr<SessionBackend>& state) {
    bool attached = false;
    std::function<void(Connection&)> hook;
    {
        std::lock_guard lock(mutex_);
        // A transaction that lost its server ends with that failure, reported by its own
        // statements and never carried over to a new session as if nothing had happened.
        if (transaction_ || state_ != state) {
            return;
        }
        attached = attached_;
        hook = afterConnect_;
    }
    state->reconnect();
    // A new server session has none of the old one's preparation: a connection that opened
    // itself prepares it again, still under the session lock so that no other thread's
    // statement runs on it unprepared. A lent session's preparation is its owner's.
    if (!attached && hook) {
        try {
            hook(*this);
        } catch (...) {
            close();
            throw;
        }
    }
}

void Connection::startTransaction() {
    auto state = acquire();
    // Taken before looking at the transaction: a transaction of another thread holds this lock
    // until it ends, so this thread waits for it here.
    state->lock();
    try {
        {
            std::lock_guard lock(mutex_);
            if (transaction_) {
                throw DbError(
                    QStringLiteral("A transaction is already open on connection '%1'.").arg(name_));
            }
        }
        state->begin();
    } catch (...) {
        state->unlock();
        throw;
    }
    std::lock_guard lock(mutex_);
    transaction_ = std::move(state);
    transactionOwner_ = std::this_thread::get_id();
}

void Connection::commit() {
    std::shared_ptr<SessionBackend> state;
    {
        std::lock_guard lock(mutex_);
        if (!transaction_ || transactionOwner_ != std::this_thread::get_id()) {
            throw DbError(
                QStringLiteral("No transaction of this thread is open on connection '%1'.")
                    .arg(name_));
        }
        state = transaction_;
    }
    try {
        state->commit();
    } catch (...) {
        // A commit that failed leaves nothing half written: the transaction is undone.
        if (state->inTransaction()) {
            try {
                state->rollback();
            } catch (const DbError&) {
                // The commit's failure is the one reported.
            }
        }
        {
            std::lock_guard lock(mutex_);
            transaction_.reset();
        }
        state->unlock();
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        transaction_.reset();
    }
    state->unlock();
}

void Connection::rollback() {
    std::shared_ptr<SessionBackend> state;
    {
        std::lock_guard lock(mutex_);
        if (!transaction_ || transactionOwner_ != std::this_thread::get_id()) {
            throw DbError(
                QStringLiteral("No transaction of this thread is open on connection '%1'.")
                    .arg(name_));
        }
        state = std::move(transaction_);
    }
    // A server may end a transaction by itself after some failures; then there is nothing
    // to undo.
    try {
        if (state->inTransaction()) {
            state->rollback();
        }
    } catch (...) {
        state->unlock();
        throw;
    }
    state->unlock();
}

bool Connection::inTransaction() const {
    std::lock_guard lock(mutex_);
    return transaction_ != nullptr;
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.startTransaction();
    active_ = true;
}

Transaction::~Transaction() {
    if (active_) {
        try {
            connection_.rollback();
        } catch (const DbError&) {
            // Unwinding already: the session's own failure is the one being reported.
        }
    }
}

void Transaction::commit() {
    active_ = false;
    connection_.commit();
}

void Transaction::rollback() {
    active_ = false;
    connection_.rollback();
}

void Connection::closeDatasets() {
    std::lock_guard lock(mutex_);
    for (Query* query : openQueries_) {
        std::lock_guard queryLock(query->mutex_);
        query->open_ = false;
        query->openOn_ = nullptr;
        query->cells_.clear();
        query->rows_ = 0;
        query->row_ = 0;
        query->eof_ = query->bof_ = true;
    }
    openQueries_.clear();
}

int Connection::openDatasetCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(openQueries_.size());
}

void Connection::registerOpen(Query* query) {
    std::lock_guard lock(mutex_);
    openQueries_.insert(query);
}

void Connection::unregisterOpen(Query* query) {
    std::lock_guard lock(mutex_);
    openQueries_.erase(query);
}

}  // namespace platform::db
