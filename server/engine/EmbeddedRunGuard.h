#pragma once

#include "platform/db/RunLimits.h"

#include <QString>

#include <chrono>
#include <vector>

struct sqlite3;

namespace server::engine {

struct PreparedStep;

// The limits of one statement run on an embedded session, held for the run with the session
// locked. A read-only run refuses a statement that would write before it starts and puts the
// session in query-only mode for the run, so that the stored units it calls cannot write
// either; a time limit cancels the run through the engine's progress callback. Without limits
// it does nothing.
class EmbeddedRunGuard {
public:
    // `writes` tells whether the statement is a block or has a handler (it may write whatever
    // its steps are); `steps` are its prepared steps.
    EmbeddedRunGuard(sqlite3* db, const platform::db::RunLimits& limits, bool writes,
                     const std::vector<PreparedStep>& steps, const QString& sql);
    ~EmbeddedRunGuard();
    EmbeddedRunGuard(const EmbeddedRunGuard&) = delete;
    EmbeddedRunGuard& operator=(const EmbeddedRunGuard&) = delete;

    // Raises LimitError when `rows` rows already exceed the row limit.
    void checkRows(int rows) const;
    // Raises LimitError when a failure of the run (engine result code and message) comes from
    // one of the limits; returns otherwise.
    void checkFailure(int code, const QString& message) const;

private:
    static int progress(void* self);

    sqlite3* db_;
    platform::db::RunLimits limits_;
    QString sql_;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
    bool queryOnlySet_ = false;
};

}  // namespace server::engine
