/*
 * The calling thread's pending limits live in one thread-local value. ScopedRunLimits sets it and
 * restores the earlier value on exit, so scopes nest. OutermostRun takes the value for one run and
 * leaves empty limits until it ends, so statements started inside it see none. The LimitError
 * factories give each limit fixed text and redact the statement.
 */
#include "platform/db/RunLimits.h"

#include "platform/db/Redaction.h"

namespace platform::db {

namespace {

// The limits of the calling thread's next outermost run.
thread_local RunLimits currentLimits;

}  // namespace

// The text is the same for every caller, and only the statement varies.
LimitError LimitError::writeRefused(const QString& sql) {
    return LimitError(Kind::Write,
                      QStringLiteral("ORA-16000: database or pluggable database open for "
                                     "read-only access (the statement may only read)"),
                      redactedStatement(sql));
}

LimitError LimitError::timeExceeded(const RunLimits& limits, const QString& sql) {
    return LimitError(Kind::Time,
                      QStringLiteral("ORA-01013: user requested cancel of current operation "
                                     "(time limit of %1 ms)")
                          .arg(limits.timeMs),
                      redactedStatement(sql));
}

LimitError LimitError::rowsExceeded(const RunLimits& limits, const QString& sql) {
    return LimitError(Kind::Rows,
                      QStringLiteral("ORA-01422: exact fetch returns more than requested "
                                     "number of rows (more than %1)")
                          .arg(limits.maxRows),
                      redactedStatement(sql));
}

ScopedRunLimits::ScopedRunLimits(const RunLimits& limits) : previous_(currentLimits) {
    currentLimits = limits;
}

ScopedRunLimits::~ScopedRunLimits() {
    currentLimits = previous_;
}

// Inside ScopedRunLimits{readOnly}, the first OutermostRun gets readOnly, and one nested inside it
// gets no limits.
OutermostRun::OutermostRun() : limits_(currentLimits) {
    currentLimits = RunLimits{};
}

OutermostRun::~OutermostRun() {
    currentLimits = limits_;
}

}  // namespace platform::db
