#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::db::engine {

// The persistent state of the server's sequences, in a file of its own in the data folder
// (ORA_SEQUENCE.db, table ORA_SEQUENCE) reached through a connection of its own. Oracle never
// gives a sequence value back, not even when the transaction that drew it rolls back; so every
// value is committed here at once, outside the session's transaction, and a value is never
// handed out twice, also across restarts and between connections.
class SequenceStore {
public:
    static platform::Result<std::unique_ptr<SequenceStore>> open(const QString& path);
    ~SequenceStore();
    SequenceStore(const SequenceStore&) = delete;
    SequenceStore& operator=(const SequenceStore&) = delete;

    // Defines a sequence unless it exists; an existing one keeps its state. Returns whether it
    // was created. Throws DbError when the file cannot be written.
    bool define(const QString& name, double startWith, double incrementBy);
    bool exists(const QString& name);
    // The next value, or nothing when the sequence is unknown. Throws DbError on failure.
    std::optional<double> next(const QString& name);
    QStringList names();

private:
    explicit SequenceStore(sqlite3* db) : db_(db) {}
    sqlite3_stmt* prepare(const char* sql);

    std::mutex mutex_;
    sqlite3* db_;
};

}  // namespace platform::db::engine
