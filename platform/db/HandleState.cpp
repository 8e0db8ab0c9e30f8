/*
 * Runs one SQLite session: its lock, the catalog of non-table names its server knows, and a cache
 * of translated, prepared statements. A statement text is translated with the session catalog.
 * Each Sql step of the body and of the handler is then prepared, and each of its bind positions is
 * mapped to a slot in the translation's parameter list. statement() keeps up to kCapacity texts in
 * most-recently-used order, while uncachedStatement() builds one that is not kept. Failures become
 * DbError with Oracle-style text, and any role password in the statement is masked.
 */
#include "platform/db/HandleState.h"

#include "platform/db/DbError.h"
#include "platform/db/dialect/Errors.h"
#include "platform/db/dialect/Translator.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace platform::db {

CachedStatement::~CachedStatement() {
    // Steps that are not Sql keep a null stmt, which sqlite3_finalize accepts without effect.
    for (auto* steps : {&body, &handler}) {
        for (auto& step : *steps) {
            sqlite3_finalize(step.stmt);
        }
    }
}

// Keys are stored upper case by loadCatalog, so an exact match needs an upper-case name. A null
// `kind` only tests presence.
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
    // `tableSql` is pasted in as it stands, so it must already be a valid table reference. The
    // statement is never stepped, so no rows are read.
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
        // An expression column has no declared type, which gives an empty string.
        out->push_back(Column{QString::fromUtf8(sqlite3_column_name(stmt, c)),
                              declared ? QString::fromUtf8(declared) : QString()});
    }
    sqlite3_finalize(stmt);
    return true;
}

// sqlite3_db_mutex is null when SQLite does no locking of its own, and then lock() falls back to
// ownMutex_.
HandleState::HandleState(sqlite3* db, bool owned, std::function<void()> closer)
    : db_(db), owned_(owned), closer_(std::move(closer)), dbMutex_(sqlite3_db_mutex(db)) {
    catalog_.db = db;
}

HandleState::~HandleState() {
    // Prepared statements must be finalized before their handle is closed by its owner.
    index_.clear();
    lru_.clear();
    // Only an owned handle is closed; a lent handle stays open for its owner.
    if (owned_ && closer_) {
        closer_();
    }
}

void HandleState::lock() {
    // SQLite's own connection mutex is recursive and shared by every user of the handle, so
    // it also orders our statements against the host's on a lent handle.
    if (dbMutex_) {
        sqlite3_mutex_enter(dbMutex_);
    } else {
        ownMutex_.lock();
    }
}

void HandleState::unlock() {
    if (dbMutex_) {
        sqlite3_mutex_leave(dbMutex_);
    } else {
        ownMutex_.unlock();
    }
}

void HandleState::loadCatalog() {
    SessionLock guard(*this);
    sqlite3_stmt* stmt = nullptr;
    // Preparing fails when temp.ORA_CATALOG does not exist, which is how a handle that is not a
    // prepared session is told apart. The old names are cleared only after this succeeds.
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
        using Kind = dialect::Catalog::Kind;
        // Kinds other than these four are skipped, and every name is stored upper case.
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

namespace {

void prepareSteps(sqlite3* db, const std::vector<dialect::Step>& steps,
                  const std::vector<QString>& parameters, const QString& original,
                  std::vector<PreparedStep>& out) {
    for (const auto& step : steps) {
        PreparedStep prepared;
        prepared.kind = step.kind;
        if (step.kind == dialect::Step::Kind::Sql) {
            const char* tail = nullptr;
            // When a later step fails, the steps already pushed stay in `out`, and they are
            // finalized when the half-built CachedStatement is released during unwinding.
            const int rc = sqlite3_prepare_v3(db, step.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                              &prepared.stmt, &tail);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(prepared.stmt);
                raiseSessionError(db, rc, original);
            }
            const int count = sqlite3_bind_parameter_count(prepared.stmt);
            prepared.paramSlots.assign(static_cast<size_t>(count), -1);
            for (int i = 1; i <= count; ++i) {
                const char* raw = sqlite3_bind_parameter_name(prepared.stmt, i);
                // `raw + 1` drops the prefix character. An unnamed position gets an empty name and
                // usually keeps slot -1. For example, ":A" then ":B" with parameters {"B","A"}
                // gives paramSlots {1,0}.
                const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
                for (size_t slot = 0; slot < parameters.size(); ++slot) {
                    if (parameters[slot] == name) {
                        prepared.paramSlots[static_cast<size_t>(i - 1)] = static_cast<int>(slot);
                        break;
                    }
                }
            }
        }
        out.push_back(std::move(prepared));
    }
}

}  // namespace

std::shared_ptr<CachedStatement> HandleState::uncachedStatement(const QString& sql) {
    auto translated = dialect::translate(sql, catalog_);
    if (!translated) {
        // A failed translation reports the translator's text with the masked statement.
        throw DbError(translated.error(), redactedStatement(sql));
    }
    auto statement = std::make_shared<CachedStatement>();
    statement->translation = std::move(translated).value();
    const auto& t = statement->translation;
    prepareSteps(db_, t.body, t.parameters, sql, statement->body);
    prepareSteps(db_, t.handler, t.parameters, sql, statement->handler);
    return statement;
}

std::shared_ptr<CachedStatement> HandleState::statement(const QString& sql) {
    const auto found = index_.find(sql);
    if (found != index_.end()) {
        // splice moves the node without invalidating iterators, so the index entry stays valid.
        lru_.splice(lru_.begin(), lru_, found.value());
        return found.value()->statement;
    }
    // When this throws, nothing is inserted.
    auto statement = uncachedStatement(sql);
    lru_.push_front(Entry{sql, statement});
    index_.insert(sql, lru_.begin());
    // The 257th distinct text evicts the least recently used one. A holder that is still running
    // keeps the evicted statement alive through its shared_ptr.
    if (static_cast<int>(lru_.size()) > kCapacity) {
        index_.remove(lru_.back().sql);
        lru_.pop_back();
    }
    return statement;
}

void HandleState::clearCache() {
    index_.clear();
    lru_.clear();
}

void raiseSessionError(sqlite3* db, int code, const QString& statement) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    // The SQLite result code and message are turned into Oracle-style text.
    throw DbError(dialect::oracleErrorText(code, message), redactedStatement(statement));
}

QString redactedStatement(const QString& sql) {
    // This matches IDENTIFIED BY followed by either a quoted string or a run of non-space
    // characters. The keyword is kept, so "IDENTIFIED BY pw" becomes "IDENTIFIED BY ********".
    static const QRegularExpression secret(QStringLiteral(R"((\bIDENTIFIED\s+BY\s+)("[^"]*"|\S+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = sql;
    out.replace(secret, QStringLiteral("\\1********"));
    return out;
}

}  // namespace platform::db
