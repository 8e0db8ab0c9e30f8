#include "platform/db/Connection.h"

#include "platform/db/DbError.h"
#include "platform/db/HandleState.h"
#include "platform/db/Query.h"
#include "platform/db/dialect/Errors.h"

#include <QHash>

#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::db {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, Connection*> connections;  // by lower-case name
    QHash<QString, Driver> drivers;           // by lower-case name
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Copies `size` bytes from `address` without touching them from user space: the kernel reads
// them for a pipe and reports EFAULT for unmapped memory instead of faulting the process. A
// handle from the host may point anywhere, so it is never dereferenced directly.
bool copyFrom(const void* address, void* out, size_t size) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // The raw system call, not the C library's write: memory checkers watch the latter and
    // would report the very probe that keeps a bad handle from being read.
    const auto written = static_cast<ssize_t>(syscall(SYS_write, fds[1], address, size));
    const bool ok = written == static_cast<ssize_t>(size) &&
                    read(fds[0], out, size) == static_cast<ssize_t>(size);
    close(fds[0]);
    close(fds[1]);
    return ok;
}

// A lent handle must point at an open SQLite connection. SQLite keeps the connection's VFS as
// the first member of its connection object, so a pointer whose first word is not one of the
// registered VFS objects is certainly not a connection.
void checkHandle(void* handle) {
    if (!handle) {
        throw DbError(QStringLiteral("Invalid database handle: none was given."));
    }
    const void* first = nullptr;
    if (!copyFrom(handle, &first, sizeof first)) {
        throw DbError(QStringLiteral("Invalid database handle."));
    }
    bool known = false;
    for (sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr); vfs; vfs = vfs->pNext) {
        if (vfs == first) {
            known = true;
            break;
        }
    }
    if (!known) {
        throw DbError(QStringLiteral("Invalid database handle."));
    }
}

}  // namespace

void registerDriver(const QString& name, Driver driver) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.drivers.insert(name.toLower(), std::move(driver));
}

void unregisterDriver(const QString& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.drivers.remove(name.toLower());
}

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
    checkHandle(handle);
    auto state = std::make_shared<HandleState>(static_cast<sqlite3*>(handle), false,
                                               std::function<void()>());
    state->loadCatalog();
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
    attached_ = true;
}

void Connection::detach() {
    std::shared_ptr<HandleState> old;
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
        Driver driver;
        {
            auto& r = registry();
            std::lock_guard registryLock(r.mutex);
            driver = r.drivers.value(driverName_.toLower());
        }
        if (!driver) {
            throw DbError(QStringLiteral("No database driver '%1' for connection '%2'.")
                              .arg(driverName_, name_));
        }
        auto opened = driver(params_);
        if (!opened) {
            throw DbError(opened.error());
        }
        auto state = std::make_shared<HandleState>(opened->handle, true, opened->close);
        state->loadCatalog();
        state_ = std::move(state);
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
    return state_ ? state_->db() : nullptr;
}

std::shared_ptr<HandleState> Connection::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (state_) {
            return state_;
        }
    }
    open();
    std::lock_guard lock(mutex_);
    if (!state_) {
        throw DbError(QStringLiteral("Connection '%1' is not open.").arg(name_));
    }
    return state_;
}

namespace {

// Runs a transaction command on a locked session; DbError with the server's text on failure.
void transactionCommand(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(dialect::oracleErrorText(rc, message), QString::fromLatin1(sql));
    }
}

}  // namespace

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
        transactionCommand(state->db(), "BEGIN IMMEDIATE");
    } catch (...) {
        state->unlock();
        throw;
    }
    std::lock_guard lock(mutex_);
    transaction_ = std::move(state);
    transactionOwner_ = std::this_thread::get_id();
}

void Connection::commit() {
    std::shared_ptr<HandleState> state;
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
        transactionCommand(state->db(), "COMMIT");
    } catch (...) {
        // A commit that failed leaves nothing half written: the transaction is undone.
        if (!sqlite3_get_autocommit(state->db())) {
            sqlite3_exec(state->db(), "ROLLBACK", nullptr, nullptr, nullptr);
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
    std::shared_ptr<HandleState> state;
    {
        std::lock_guard lock(mutex_);
        if (!transaction_ || transactionOwner_ != std::this_thread::get_id()) {
            throw DbError(
                QStringLiteral("No transaction of this thread is open on connection '%1'.")
                    .arg(name_));
        }
        state = std::move(transaction_);
    }
    // SQLite ends a transaction by itself after some failures; then there is nothing to undo.
    const bool open = !sqlite3_get_autocommit(state->db());
    int rc = SQLITE_OK;
    QString message;
    if (open) {
        char* error = nullptr;
        rc = sqlite3_exec(state->db(), "ROLLBACK", nullptr, nullptr, &error);
        if (rc != SQLITE_OK) {
            message = QString::fromUtf8(error ? error : sqlite3_errmsg(state->db()));
        }
        sqlite3_free(error);
    }
    state->unlock();
    if (rc != SQLITE_OK) {
        throw DbError(dialect::oracleErrorText(rc, message), QStringLiteral("ROLLBACK"));
    }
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
