#pragma once

#include "platform/db/RunLimits.h"

#include <QString>

#include <chrono>

struct sqlite3;

namespace platform::db {

struct CachedStatement;

// The limits of the calling thread (ScopedRunLimits) applied to one statement run on a session,
// held for the run with the session locked. While it lives, statements that the run's stored
// units start on this thread see no limits of their own. A read-only run refuses a statement
// that would write before it starts and puts the session in query-only mode for the run, so
// that the stored units it calls cannot write either; a time limit cancels the run through the
// engine's progress callback. Without limits it does nothing.
class RunGuard {
public:
    RunGuard(sqlite3* db, const CachedStatement& statement, const QString& sql);
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // Raises LimitError when `rows` rows already exceed the row limit.
    void checkRows(int rows) const;
    // Raises LimitError when a failure of the run (engine result code and message) comes from
    // one of the limits; returns otherwise.
    void checkFailure(int code, const QString& message) const;

private:
    static int progress(void* self);

    sqlite3* db_;
    RunLimits limits_;
    QString sql_;
    std::chrono::steady_clock::time_point deadline_;
    bool timedOut_ = false;
    bool queryOnlySet_ = false;
};

}  // namespace platform::db
