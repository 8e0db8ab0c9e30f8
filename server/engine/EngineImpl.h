#pragma once

// The inside of EngineConnection, shared by the engine's files.

#include "server/dialect/Functions.h"
#include "server/engine/Engine.h"
#include "server/engine/SequenceStore.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace server::engine {

// A stored function or procedure registered on the connection.
struct Unit {
    QString name;
    bool procedure = false;
    // The body writes to the database: a call takes the write lock first (see takeWriteLock).
    bool writes = false;
    int minArgs = 0;
    int maxArgs = 0;
    UnitBody body;
};

// The connection's state; EngineConnection::Impl is exactly this. Every SQL function gets it as
// its user data.
struct EngineState {
    sqlite3* db = nullptr;
    bool readOnly = false;
    EngineConnection* owner = nullptr;
    OpenOptions options;
    Session session;
    // Units by upper-case full name (UTF-8), found without building a key on every call.
    std::map<std::string, std::shared_ptr<Unit>, std::less<>> units;
    std::unique_ptr<SequenceStore> sequences;
    // CURRVAL: the last value this session drew from each sequence.
    std::map<QString, double> currentValues;

    ~EngineState();

    // The session's NLS settings in the form the scalar functions take; kept in step with
    // `session` on every call, without rebuilding anything when nothing changed.
    const server::dialect::Nls& nls();
    QDateTime now() const;

    // Records a name in temp.ORA_CATALOG; throws DbError on failure.
    void catalog(const QString& fullName, const char* kind);

private:
    server::dialect::Nls nls_;
    bool nlsClockSet_ = false;
};

// Registers one SQL function with the connection state as its user data; throws DbError.
void registerFunction(EngineState& impl, const char* name, int args, bool deterministic,
                      void (*fn)(sqlite3_context*, int, sqlite3_value**));

// Registration of the SQL functions the translator emits (Builtins*.cpp, SessionFunctions.cpp).
void registerScalarFunctions(EngineState& impl);
void registerNumericFunctions(EngineState& impl);
void registerSessionFunctions(EngineState& impl);
// ORA_COLUMN_CHECKS and the column type checks' error function (ColumnChecks.cpp).
void registerColumnCheckFunctions(EngineState& impl);
// ORA_WRITE_LOCK and the data dictionary (Storage.cpp).
void registerStorageFunctions(EngineState& impl);
// Inside a transaction that holds no write lock yet, takes it, waiting for another writer up to
// the busy time-out. Returns the error text (ORA-00054 naming the file and the time waited) when
// it cannot, or an empty text. Outside a transaction, or with the lock held, does nothing.
QString takeWriteLock(EngineState& impl);
// Defines a sequence in the sequence file and records its name in the database file (when it
// is new); returns whether it was created. Throws DbError.
bool defineSequence(EngineState& impl, const QString& name, double startWith, double incrementBy);
// Creates the session's views of the data dictionary; throws DbError.
void createDictionaryViews(sqlite3* db);

}  // namespace server::engine
