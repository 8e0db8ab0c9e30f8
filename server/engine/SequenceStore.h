#pragma once

#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace server::engine {

// The persistent state of the server's sequences, in a file of its own in the data folder
// (ORA_SEQUENCE.db, table ORA_SEQUENCE) reached through a connection of its own. Oracle never
// gives a sequence value back, not even when the transaction that drew it rolls back; so every
// value is committed here at once, outside the session's transaction, and a value is never
// handed out twice, also across restarts and between connections.
//
// A lost, emptied or damaged file would restart sequences and hand out values already used,
// so such a file is refused: the database file lists the sequences that must be here, and
// every row carries a check value that a changed bit breaks.
class SequenceStore {
public:
    struct Row {
        QString name;
        double startWith = 1;
        double incrementBy = 1;
        std::optional<double> lastValue;
    };

    // Opens the file at `path`. `expected` names the sequences the database file says exist;
    // a missing or emptied file while some are expected, or one lacking any of them, is
    // refused. A missing file is created only when `mayCreate`; without it and without
    // expected sequences the store is empty and read-only.
    static platform::Result<std::unique_ptr<SequenceStore>> open(const QString& path,
                                                                 const QStringList& expected,
                                                                 bool mayCreate);
    // Writes a new sequence file at `path` holding exactly `rows`, replacing any file there
    // only once the new one is complete and on disk.
    static platform::Result<bool> rebuild(const QString& path, const std::vector<Row>& rows);

    ~SequenceStore();
    SequenceStore(const SequenceStore&) = delete;
    SequenceStore& operator=(const SequenceStore&) = delete;

    // Defines a sequence unless it exists; an existing one keeps its state. Returns whether it
    // was created. Throws DbError when the file cannot be written.
    bool define(const QString& name, double startWith, double incrementBy);
    bool exists(const QString& name);
    // The next value, or nothing when the sequence is unknown. Throws DbError on failure,
    // also when the row's check value shows damage.
    std::optional<double> next(const QString& name);
    QStringList names();
    std::vector<Row> rows();

private:
    SequenceStore(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    sqlite3_stmt* prepare(const char* sql);
    [[noreturn]] void raise();
    void exec(const char* sql);

    std::mutex mutex_;
    sqlite3* db_;  // null for an empty read-only store
    QString path_;
};

// The check value stored with a sequence row.
QString sequenceCheckValue(const SequenceStore::Row& row);

}  // namespace server::engine
