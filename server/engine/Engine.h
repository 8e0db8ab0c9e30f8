#pragma once

#include "platform/Result.h"
#include "platform/db/Value.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

struct sqlite3;

namespace server::engine {

// Per-connection session state of the embedded server: everything Oracle keeps per session.
// Stored units read and change it; it lives as long as the connection.
struct Session {
    QString user;        // upper case, as USER answers
    QString activeRole;  // set by SET ROLE
    // NLS_NUMERIC_CHARACTERS: decimal character, then group separator (Oracle's default ".,").
    QChar decimalSeparator = QLatin1Char('.');
    QChar groupSeparator = QLatin1Char(',');
    QString dateFormat = QStringLiteral("DD-MON-RR");  // NLS_DATE_FORMAT
    // Package variables by upper-case full name; registered ones start at their initial value.
    std::map<QString, platform::db::Value> packageVariables;
    // Further state of the server's own units (for example the session company), by name.
    std::map<QString, platform::db::Value> state;
};

class EngineConnection;

// The body of a stored function or procedure. Arguments arrive in call order. A function's
// result is returned; a procedure returns a null Value. Throwing platform::db::DbError (or any
// std::exception) fails the statement with that text.
using UnitBody = std::function<platform::db::Value(EngineConnection&,
                                                   const std::vector<platform::db::Value>& args)>;

struct OpenOptions {
    QString dataFolder;   // the database file and the sequence file live here
    QStringList schemas;  // the schemas whose tables the database file holds
    QString user;         // the session user
    bool create = false;  // create the folder and its files when they are missing
    // How long a statement waits for a lock another process holds before it fails with
    // ORA-00054.
    int busyTimeoutMs = 10000;
    // The server clock (SYSDATE); local time when empty. Tests move it to check clock rules.
    std::function<QDateTime()> clock;
};

// A SQLite connection prepared as an embedded ERP server connection: the folder's one database
// file (every schema's tables, named "SCHEMA.TABLE") as main, WAL journal with synchronous=FULL,
// the Oracle built-ins registered, and a catalog (the temp table ORA_CATALOG) that tells clients
// which names are stored units, sequences and package variables. Clients recognise a prepared
// connection by that catalog.
class EngineConnection {
public:
    static platform::Result<std::unique_ptr<EngineConnection>> open(const OpenOptions& options);
    ~EngineConnection();
    EngineConnection(const EngineConnection&) = delete;
    EngineConnection& operator=(const EngineConnection&) = delete;

    sqlite3* handle() const;
    // Whether the database file could be opened for reading only.
    bool readOnly() const;
    Session& session();
    const OpenOptions& options() const;
    QDateTime now() const;  // the server clock

    // Registration; full names are case-insensitive ("KORVA.PKG_KORVA.GET_EMPRESA").
    // Argument counts outside [minArgs, maxArgs] fail like Oracle's PLS-00306, naming the unit.
    void addFunction(const QString& fullName, int minArgs, int maxArgs, UnitBody body);
    // A procedure whose body writes (`access` Writes) takes the write lock at its call, before
    // it reads, so that it waits for another writer instead of failing at once.
    enum class Access { Reads, Writes };
    void addProcedure(const QString& fullName, int minArgs, int maxArgs, UnitBody body,
                      Access access = Access::Reads);
    // A persistent sequence; its state is kept in the sequence file and its name in the
    // database file, so values are never handed out twice, also across restarts, and a lost
    // sequence file is noticed. Registering an existing sequence keeps its state.
    void addSequence(const QString& fullName, double startWith = 1, double incrementBy = 1);
    void addPackageVariable(const QString& fullName,
                            const platform::db::Value& initial = platform::db::Value());

private:
    struct Impl;
    explicit EngineConnection(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace server::engine
