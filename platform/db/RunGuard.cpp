#include "platform/db/RunGuard.h"

#include "platform/db/HandleState.h"

#include <sqlite3.h>

namespace platform::db {

namespace {

// How many engine instructions run between two looks at the clock.
constexpr int kInstructionsPerCheck = 1000;

// The limits of the calling thread's next outermost run.
thread_local RunLimits currentLimits;

LimitError writeRefused(const QString& sql) {
    return LimitError(LimitError::Kind::Write,
                      QStringLiteral("ORA-16000: database or pluggable database open for "
                                     "read-only access (the statement may only read)"),
                      redactedStatement(sql));
}

}  // namespace

ScopedRunLimits::ScopedRunLimits(const RunLimits& limits) : previous_(currentLimits) {
    currentLimits = limits;
}

ScopedRunLimits::~ScopedRunLimits() {
    currentLimits = previous_;
}

RunGuard::RunGuard(sqlite3* db, const CachedStatement& statement, const QString& sql)
    : db_(db), limits_(currentLimits), sql_(sql) {
    if (limits_.readOnly) {
        if (statement.translation.isBlock || !statement.handler.empty()) {
            throw writeRefused(sql_);
        }
        for (const PreparedStep& step : statement.body) {
            if (step.kind != dialect::Step::Kind::Sql || !sqlite3_stmt_readonly(step.stmt)) {
                throw writeRefused(sql_);
            }
        }
    }
    // Statements started inside this run (by its stored units) are covered by this run.
    currentLimits = RunLimits{};
    if (limits_.readOnly) {
        // The statement itself only reads; query-only mode also stops the stored units it
        // calls from writing on this session.
        if (sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr) == SQLITE_OK) {
            queryOnlySet_ = true;
        }
    }
    if (limits_.timeMs > 0) {
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.timeMs);
        sqlite3_progress_handler(db_, kInstructionsPerCheck, &RunGuard::progress, this);
    }
}

RunGuard::~RunGuard() {
    currentLimits = limits_;
    if (limits_.timeMs > 0) {
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    if (queryOnlySet_) {
        sqlite3_exec(db_, "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
    }
}

int RunGuard::progress(void* self) {
    auto* limits = static_cast<RunGuard*>(self);
    if (std::chrono::steady_clock::now() >= limits->deadline_) {
        limits->timedOut_ = true;
        return 1;
    }
    return 0;
}

void RunGuard::checkRows(int rows) const {
    if (limits_.maxRows > 0 && rows > limits_.maxRows) {
        throw LimitError(LimitError::Kind::Rows,
                         QStringLiteral("ORA-01422: exact fetch returns more than requested "
                                        "number of rows (more than %1)")
                             .arg(limits_.maxRows),
                         redactedStatement(sql_));
    }
}

void RunGuard::checkFailure(int code, const QString& message) const {
    if (timedOut_) {
        throw LimitError(LimitError::Kind::Time,
                         QStringLiteral("ORA-01013: user requested cancel of current operation "
                                        "(time limit of %1 ms)")
                             .arg(limits_.timeMs),
                         redactedStatement(sql_));
    }
    // A stored unit that tried to write reports the refusal in its own failure text.
    if (limits_.readOnly &&
        ((code & 0xff) == SQLITE_READONLY || message.contains(QLatin1String("ORA-16000")) ||
         message.contains(QLatin1String("readonly"), Qt::CaseInsensitive))) {
        throw writeRefused(sql_);
    }
}

}  // namespace platform::db
