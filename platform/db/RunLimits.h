#pragma once

#include "platform/db/DbError.h"

namespace platform::db {

// Limits of statement runs, for statements that plant staff write (label layouts): a read-only
// run refuses any statement that would change data, also inside the stored units it calls; a
// run longer than `timeMs` is cancelled; more rows than `maxRows` are refused. Zero means no
// limit. The backend session applies them to the run it is asked for.
struct RunLimits {
    bool readOnly = false;
    int timeMs = 0;
    int maxRows = 0;

    bool any() const { return readOnly || timeMs > 0 || maxRows > 0; }
};

// A run that passed one of its limits: it tried to change data in a read-only run, took longer
// than its time, or gave more rows than allowed. The run leaves no rows.
class LimitError : public DbError {
public:
    enum class Kind { Write, Time, Rows };
    LimitError(Kind kind, const QString& text, const QString& statement = {})
        : DbError(text, statement), kind_(kind) {}
    Kind kind() const { return kind_; }

    // The errors of each limit, in the same words on every backend; `sql` is the statement as
    // written (it is redacted here).
    static LimitError writeRefused(const QString& sql);
    static LimitError timeExceeded(const RunLimits& limits, const QString& sql);
    static LimitError rowsExceeded(const RunLimits& limits, const QString& sql);

private:
    Kind kind_;
};

// Puts limits on the statements the calling thread runs while it lives (the outermost ones:
// statements that stored units run inside a limited run are covered by that run's limits).
class ScopedRunLimits {
public:
    explicit ScopedRunLimits(const RunLimits& limits);
    ~ScopedRunLimits();
    ScopedRunLimits(const ScopedRunLimits&) = delete;
    ScopedRunLimits& operator=(const ScopedRunLimits&) = delete;

private:
    RunLimits previous_;
};

// One statement run of the calling thread: it takes the thread's limits for itself, and the
// statements started while it lives (by the stored units it calls) see no limits of their own.
class OutermostRun {
public:
    OutermostRun();
    ~OutermostRun();
    OutermostRun(const OutermostRun&) = delete;
    OutermostRun& operator=(const OutermostRun&) = delete;

    const RunLimits& limits() const { return limits_; }

private:
    RunLimits limits_;
};

}  // namespace platform::db
