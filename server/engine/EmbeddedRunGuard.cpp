#include "server/engine/EmbeddedRunGuard.h"

#include "server/engine/EmbeddedStatement.h"

#include <sqlite3.h>

namespace server::engine {

using platform::db::LimitError;

namespace {

// How many engine instructions run between two looks at the clock.
constexpr int kInstructionsPerCheck = 1000;

}  // namespace

EmbeddedRunGuard::EmbeddedRunGuard(sqlite3* db, const platform::db::RunLimits& limits, bool writes,
                                   const std::vector<PreparedStep>& steps, const QString& sql)
    : db_(db), limits_(limits), sql_(sql) {
    if (limits_.readOnly) {
        if (writes) {
            throw LimitError::writeRefused(sql_);
        }
        for (const PreparedStep& step : steps) {
            if (step.kind != server::dialect::Step::Kind::Sql ||
                !sqlite3_stmt_readonly(step.stmt)) {
                throw LimitError::writeRefused(sql_);
            }
        }
        // The statement itself only reads; query-only mode also stops the stored units it
        // calls from writing on this session.
        if (sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) == SQLITE_OK) {
            queryOnlySet_ = true;
        }
    }
    if (limits_.timeMs > 0) {
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.timeMs);
        sqlite3_progress_handler(db_, kInstructionsPerCheck, &EmbeddedRunGuard::progress, this);
    }
}

EmbeddedRunGuard::~EmbeddedRunGuard() {
    if (limits_.timeMs > 0) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    if (queryOnlySet_) {
        sqlite3_exec(db_, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    }
}

int EmbeddedRunGuard::progress(void* self) {
    auto* guard = static_cast<EmbeddedRunGuard*>(self);
    if (std::chrono::steady_clock::now() >= guard->deadline_) {
        guard->timedOut_ = true;
        return 1;
    }
    return 0;
}

void EmbeddedRunGuard::checkRows(int rows) const {
    if (limits_.maxRows > 0 && rows > limits_.maxRows) {
        throw LimitError::rowsExceeded(limits_, sql_);
    }
}

void EmbeddedRunGuard::checkFailure(int code, const QString& message) const {
    if (timedOut_) {
        throw LimitError::timeExceeded(limits_, sql_);
    }
    // A stored unit that tried to write reports the refusal in its own failure text.
    if (limits_.readOnly &&
        ((code & 0xff) == SQLITE_READONLY || message.contains(QLatin1String("ORA-16000")) ||
         message.contains(QLatin1String("readonly"), Qt::CaseInsensitive))) {
        throw LimitError::writeRefused(sql_);
    }
}

}  // namespace server::engine
