// How the session reaches the storage beyond its tables: the write lock a block takes before
// its first read, the sequences' record in the database file, and the data dictionary.

#include "server/engine/EngineImpl.h"
#include "server/engine/SqliteValues.h"
#include "server/engine/StorageFiles.h"

#include <QDir>
#include <QElapsedTimer>

namespace server::engine {

using platform::db::DbError;
using platform::db::Value;

namespace {

EngineState& stateOf(sqlite3_context* ctx) {
    return *static_cast<EngineState*>(sqlite3_user_data(ctx));
}

// ORA_WRITE_LOCK(): inside a transaction that holds no write lock yet, takes it, waiting for
// another writer up to the busy time-out. A block that will write calls it first, before it
// reads anything: a transaction that has read cannot wait for the lock (its snapshot would be
// stale once the other writer commits), so it would fail at once instead of queueing.
void writeLock(sqlite3_context* ctx, int, sqlite3_value**) {
    const QString error = takeWriteLock(stateOf(ctx));
    if (!error.isEmpty()) {
        setError(ctx, error);
        return;
    }
    sqlite3_result_null(ctx);
}

// ORA_SEQUENCE_INFO(name, field): INCREMENT_BY, START_WITH or LAST_NUMBER of a sequence, for
// the dictionary view ALL_SEQUENCES.
void sequenceInfo(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        EngineState& state = stateOf(ctx);
        const QString name = toValue(argv[0]).asString();
        const QString field = toValue(argv[1]).asString();
        for (const auto& row : state.sequences->rows()) {
            if (row.name != name) {
                continue;
            }
            if (field == QLatin1String("INCREMENT_BY")) {
                setResult(ctx, Value::fromFloat(row.incrementBy));
            } else if (field == QLatin1String("START_WITH")) {
                setResult(ctx, Value::fromFloat(row.startWith));
            } else {
                // Oracle's LAST_NUMBER: the next value the sequence would hand out.
                setResult(ctx, Value::fromFloat(row.lastValue ? *row.lastValue + row.incrementBy
                                                              : row.startWith));
            }
            return;
        }
        sqlite3_result_null(ctx);
    });
}

// The dictionary: the objects of the database file, whose stored names are "SCHEMA.NAME"
// (a name without schema belongs to the session user), with the server's registered units
// and sequences. The server's own tables (ERP_...) and SQLite's stay out.
const char* const kDictionary = R"SQL(
CREATE TEMP VIEW ORA_DICT_OBJECTS AS
  SELECT CASE WHEN instr(name, '.') > 0 THEN substr(name, 1, instr(name, '.') - 1)
              ELSE ORA_USER() END AS OWNER,
         CASE WHEN instr(name, '.') > 0 THEN substr(name, instr(name, '.') + 1)
              ELSE name END AS OBJECT_NAME,
         upper(type) AS OBJECT_TYPE,
         name AS STORED_NAME
    FROM main.sqlite_schema
   WHERE type IN ('table', 'view', 'index')
     AND name NOT LIKE 'sqlite!_%' ESCAPE '!'
     AND name NOT LIKE 'ERP!_%' ESCAPE '!';
CREATE TEMP VIEW ALL_TABLES AS
  SELECT OWNER, OBJECT_NAME AS TABLE_NAME, CAST(NULL AS TEXT) AS TABLESPACE_NAME
    FROM ORA_DICT_OBJECTS WHERE OBJECT_TYPE = 'TABLE';
CREATE TEMP VIEW USER_TABLES AS
  SELECT TABLE_NAME, TABLESPACE_NAME FROM ALL_TABLES WHERE OWNER = ORA_USER();
CREATE TEMP VIEW TAB AS
  SELECT OBJECT_NAME AS TNAME, OBJECT_TYPE AS TABTYPE, CAST(NULL AS NUMBER) AS CLUSTERID
    FROM ORA_DICT_OBJECTS
   WHERE OBJECT_TYPE IN ('TABLE', 'VIEW') AND OWNER = ORA_USER();
CREATE TEMP VIEW ALL_TAB_COLUMNS AS
  SELECT o.OWNER, o.OBJECT_NAME AS TABLE_NAME, p.name AS COLUMN_NAME,
         upper(CASE WHEN instr(p.type, '(') > 0 THEN trim(substr(p.type, 1, instr(p.type, '(') - 1))
                    ELSE p.type END) AS DATA_TYPE,
         CASE WHEN instr(p.type, '(') > 0
              THEN CAST(substr(p.type, instr(p.type, '(') + 1) AS INTEGER) END AS DATA_LENGTH,
         CASE WHEN p."notnull" OR p.pk > 0 THEN 'N' ELSE 'Y' END AS NULLABLE,
         p.cid + 1 AS COLUMN_ID
    FROM ORA_DICT_OBJECTS o, pragma_table_info(o.STORED_NAME, 'main') p
   WHERE o.OBJECT_TYPE IN ('TABLE', 'VIEW');
CREATE TEMP VIEW ALL_SEQUENCES AS
  SELECT substr(NAME, 1, instr(NAME, '.') - 1) AS SEQUENCE_OWNER,
         substr(NAME, instr(NAME, '.') + 1) AS SEQUENCE_NAME,
         1 AS MIN_VALUE, 9999999999999999999999999999 AS MAX_VALUE,
         ORA_SEQUENCE_INFO(NAME, 'INCREMENT_BY') AS INCREMENT_BY,
         'N' AS CYCLE_FLAG, 'N' AS ORDER_FLAG, 0 AS CACHE_SIZE,
         ORA_SEQUENCE_INFO(NAME, 'LAST_NUMBER') AS LAST_NUMBER
    FROM temp.ORA_CATALOG WHERE KIND = 'SEQUENCE' AND instr(NAME, '.') > 0;
CREATE TEMP VIEW ALL_OBJECTS AS
  SELECT OWNER, OBJECT_NAME, OBJECT_TYPE, 'VALID' AS STATUS FROM ORA_DICT_OBJECTS
  UNION ALL
  SELECT SEQUENCE_OWNER, SEQUENCE_NAME, 'SEQUENCE', 'VALID' FROM ALL_SEQUENCES
  UNION ALL
  SELECT DISTINCT substr(NAME, 1, instr(NAME, '.') - 1),
         CASE WHEN instr(substr(NAME, instr(NAME, '.') + 1), '.') > 0
              THEN substr(substr(NAME, instr(NAME, '.') + 1), 1,
                          instr(substr(NAME, instr(NAME, '.') + 1), '.') - 1)
              ELSE substr(NAME, instr(NAME, '.') + 1) END,
         CASE WHEN instr(substr(NAME, instr(NAME, '.') + 1), '.') > 0 THEN 'PACKAGE'
              ELSE KIND END,
         'VALID'
    FROM temp.ORA_CATALOG
   WHERE KIND IN ('FUNCTION', 'PROCEDURE') AND instr(NAME, '.') > 0;
)SQL";

}  // namespace

bool defineSequence(EngineState& impl, const QString& name, double startWith, double incrementBy) {
    const bool created = impl.sequences->define(name, startWith, incrementBy);
    if (impl.readOnly) {
        return created;
    }
    // Recorded after the sequence file has it: a crash in between leaves a sequence that is
    // recorded at the next registration, never a record without its sequence.
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = name.toUtf8();
    int rc = sqlite3_prepare_v2(impl.db, "SELECT 1 FROM main.ERP_SEQUENCIA WHERE NOME = ?", -1,
                                &stmt, nullptr);
    bool recorded = false;
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        recorded = rc == SQLITE_ROW;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(impl.db)));
    }
    if (!recorded) {
        stmt = nullptr;
        rc = sqlite3_prepare_v2(impl.db,
                                "INSERT OR IGNORE INTO main.ERP_SEQUENCIA (NOME) VALUES (?)", -1,
                                &stmt, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
            rc = sqlite3_step(stmt);
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) {
            throw DbError(QString::fromUtf8(sqlite3_errmsg(impl.db)));
        }
    }
    return created;
}

void createDictionaryViews(sqlite3* db) {
    char* error = nullptr;
    if (sqlite3_exec(db, kDictionary, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(message);
    }
}

QString takeWriteLock(EngineState& state) {
    sqlite3* db = state.db;
    if (sqlite3_get_autocommit(db) || sqlite3_txn_state(db, "main") == SQLITE_TXN_WRITE) {
        return {};
    }
    if (state.readOnly) {
        return QStringLiteral(
            "ORA-16000: database or pluggable database open for read-only access");
    }
    QElapsedTimer waited;
    waited.start();
    // A write that changes nothing still takes the file's write lock for the transaction.
    const int rc =
        sqlite3_exec(db, "DELETE FROM main.ERP_SEQUENCIA WHERE 0", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        const QString path =
            QDir(state.options.dataFolder).filePath(QString::fromLatin1(kDatabaseFileName));
        return busyFileText(path, static_cast<int>(waited.elapsed()));
    }
    if (rc != SQLITE_OK) {
        return QString::fromUtf8(sqlite3_errmsg(db));
    }
    return {};
}

void registerStorageFunctions(EngineState& impl) {
    registerFunction(impl, "ORA_WRITE_LOCK", 0, false, writeLock);
    registerFunction(impl, "ORA_SEQUENCE_INFO", 2, false, sequenceInfo);
}

}  // namespace server::engine
