#include "server/engine/EmbeddedSession.h"

#include "platform/db/DbError.h"
#include "platform/db/Redaction.h"
#include "server/dialect/Errors.h"
#include "server/engine/EmbeddedStatement.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <mutex>

namespace server::engine {

using platform::db::DbError;
using platform::db::StatementBackend;

bool SessionCatalog::lookup(const QString& fullName, Kind* kind) const {
    const auto it = names.constFind(fullName);
    if (it == names.constEnd()) {
        return false;
    }
    if (kind) {
        *kind = it.value();
    }
    return true;
}

bool SessionCatalog::columns(const QString& tableSql, std::vector<Column>* out) const {
    if (!db) {
        return false;
    }
    // The statement is only prepared: its columns and their declared types are all it gives.
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = "SELECT * FROM " + tableSql.toUtf8();
    if (sqlite3_prepare_v2(db, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt) {
        sqlite3_finalize(stmt);
        return false;
    }
    const int count = sqlite3_column_count(stmt);
    for (int c = 0; c < count; ++c) {
        const char* declared = sqlite3_column_decltype(stmt, c);
        out->push_back(Column{QString::fromUtf8(sqlite3_column_name(stmt, c)),
                              declared ? QString::fromUtf8(declared) : QString()});
    }
    sqlite3_finalize(stmt);
    return true;
}

EmbeddedSession::EmbeddedSession(sqlite3* db, QString serverName, std::function<void()> closer)
    : db_(db),
      serverName_(std::move(serverName)),
      closer_(std::move(closer)),
      dbMutex_(sqlite3_db_mutex(db)) {
    catalog_.db = db;
}

EmbeddedSession::~EmbeddedSession() {
    // Prepared statements must be finalized before their handle is closed by its owner.
    cache_.clear();
    if (closer_) {
        closer_();
    }
}

void* EmbeddedSession::handle() const {
    return db_;
}

void EmbeddedSession::lock() {
    // SQLite's own connection mutex is recursive and shared by every user of the handle, so
    // it also orders our statements against the host's on a lent handle.
    if (dbMutex_) {
        sqlite3_mutex_enter(dbMutex_);
    } else {
        ownMutex_.lock();
    }
}

void EmbeddedSession::unlock() {
    if (dbMutex_) {
        sqlite3_mutex_leave(dbMutex_);
    } else {
        ownMutex_.unlock();
    }
}

void EmbeddedSession::loadCatalog() {
    platform::db::SessionLock guard(*this);
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(db_, "SELECT NAME, KIND FROM temp.ORA_CATALOG", -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(
            QStringLiteral("The database handle is not a session of the embedded ERP server."));
    }
    catalog_.names.clear();
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        const QByteArray kind(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        using Kind = server::dialect::Catalog::Kind;
        if (kind == "FUNCTION") {
            catalog_.names.insert(name.toUpper(), Kind::Function);
        } else if (kind == "PROCEDURE") {
            catalog_.names.insert(name.toUpper(), Kind::Procedure);
        } else if (kind == "SEQUENCE") {
            catalog_.names.insert(name.toUpper(), Kind::Sequence);
        } else if (kind == "VARIABLE") {
            catalog_.names.insert(name.toUpper(), Kind::Variable);
        }
    }
    sqlite3_finalize(stmt);
}

std::shared_ptr<StatementBackend> EmbeddedSession::prepareUncached(const QString& sql) {
    return std::make_shared<EmbeddedStatement>(*this, catalog_, sql);
}

std::shared_ptr<StatementBackend> EmbeddedSession::prepare(const QString& sql) {
    if (auto kept = cache_.find(sql)) {
        return kept;
    }
    auto statement = prepareUncached(sql);
    cache_.keep(sql, statement);
    return statement;
}

void EmbeddedSession::begin() {
    // IMMEDIATE takes the database's write lock at once, so what the transaction reads cannot
    // be changed by another session before it ends.
    runPlain(db_, "BEGIN IMMEDIATE", QStringLiteral("BEGIN"));
}

void EmbeddedSession::commit() {
    runPlain(db_, "COMMIT", QStringLiteral("COMMIT"));
}

void EmbeddedSession::rollback() {
    runPlain(db_, "ROLLBACK", QStringLiteral("ROLLBACK"));
}

bool EmbeddedSession::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

void raiseSessionError(sqlite3* db, int code, const QString& statement) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    throw DbError(server::dialect::oracleErrorText(code, message),
                  platform::db::redactedStatement(statement));
}

void runPlain(sqlite3* db, const char* sql, const QString& reported) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(server::dialect::oracleErrorText(rc, message),
                      platform::db::redactedStatement(reported));
    }
}

namespace {

// A lent handle must point at an open SQLite connection. SQLite keeps the connection's VFS as
// the first member of its connection object, so a pointer whose first word is not one of the
// registered VFS objects is certainly not a connection (and may be another engine's handle).
bool isSqliteHandle(void* handle) {
    const void* first = nullptr;
    if (!platform::db::readForeignMemory(handle, &first, sizeof first)) {
        return false;
    }
    for (sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr); vfs; vfs = vfs->pNext) {
        if (vfs == first) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<platform::db::SessionBackend> adopt(void* handle) {
    if (!isSqliteHandle(handle)) {
        return nullptr;
    }
    auto* db = static_cast<sqlite3*>(handle);
    const char* file = sqlite3_db_filename(db, "main");
    const QString folder = file && *file ? QFileInfo(QString::fromUtf8(file)).absolutePath()
                                         : QStringLiteral(":memory:");
    auto session = std::make_shared<EmbeddedSession>(db, folder);
    session->loadCatalog();
    return session;
}

}  // namespace

void registerEmbeddedHandles() {
    static std::once_flag once;
    std::call_once(once,
                   [] { platform::db::registerHandleAdopter(QStringLiteral("embedded"), adopt); });
}

}  // namespace server::engine
