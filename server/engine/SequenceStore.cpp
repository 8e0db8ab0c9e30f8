/*
 * Keeps sequence state in a separate SQLite file where each row carries a check value: a SHA-256
 * over its name, start, increment and last value, cut to 32 hex characters. open first judges the
 * file header, then opens the file and, inside one read snapshot, decides whether it is marked,
 * unmarked but preparable (new or older layout) or foreign. It then runs a quick check and
 * verifies every row and every expected name before returning the store. next reads, verifies,
 * advances and rewrites one row in its own immediate transaction, under the mutex that every
 * instance method touching db_ takes. rebuild writes a complete replacement beside the target and
 * renames it into place.
 */
#include "server/engine/SequenceStore.h"

#include "platform/db/DbError.h"
#include "server/dialect/Errors.h"
#include "server/engine/StorageFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

namespace server::engine {

using platform::db::DbError;
namespace dialect = server::dialect;

namespace {

using OpenResult = platform::Result<std::unique_ptr<SequenceStore>>;

// Finalizes a statement when the scope ends, also when a step throws.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    // sqlite3_finalize accepts a null handle, so a Statement whose prepare failed or never ran is
    // destroyed without effect.
    ~Statement() { sqlite3_finalize(stmt); }
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the bind; this is needed because utf8 is
// destroyed when this function returns, before the statement is stepped.
void bindName(sqlite3_stmt* stmt, int index, const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(stmt, index, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
}

// Reads the column as a zero-terminated UTF-8 string, so text holding a zero byte is cut at that
// byte.
QString text(sqlite3_stmt* stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

// The layout used for new and rebuilt files. VERIFICACAO holds sequenceCheckValue of the row, and
// LAST_VALUE stays NULL until the first draw.
const char* const kCreate =
    "CREATE TABLE IF NOT EXISTS ORA_SEQUENCE ("
    " NAME TEXT PRIMARY KEY,"
    " START_WITH REAL NOT NULL,"
    " INCREMENT_BY REAL NOT NULL,"
    " LAST_VALUE REAL,"
    " VERIFICACAO TEXT NOT NULL)";

// Appended to refusals that could lead to reused values. It names the folder holding the file, not
// the file itself, with the platform's separators.
QString sequenceFileHint(const QString& path) {
    return QStringLiteral(
               " Os valores já usados seriam entregues de novo. \"erp-host repair-sequences "
               "--data %1\" reconstrói as sequências acima dos valores em uso.")
        .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

// Runs one statement of the store's own; returns SQLite's code.
int run(sqlite3* db, const char* sql) {
    // With no callback, any rows the statement yields are discarded, so it suits statements whose
    // result is not read; the error text stays available through sqlite3_errmsg.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Whether the table exists, and whether it has the check column of this release.
struct TableShape {
    bool exists = false;
    // True when one of those columns is VERIFICACAO; a table without it is the older layout that
    // prepareFile upgrades.
    bool checked = false;
};

// A failed prepare reports no table. open then treats the file as fresh or as damaged, depending
// on the marker.
TableShape shapeOf(sqlite3* db) {
    TableShape shape;
    Statement s;
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('ORA_SEQUENCE')", -1, &s.stmt,
                           nullptr) != SQLITE_OK) {
        return shape;
    }
    while (sqlite3_step(s.stmt) == SQLITE_ROW) {
        shape.exists = true;
        shape.checked = shape.checked || text(s.stmt, 0) == QLatin1String("VERIFICACAO");
    }
    return shape;
}

// Creates the table in a new file, or gives the rows of an older release their check values;
// one transaction, so a crash leaves the file as it was.
bool prepareFile(sqlite3* db, bool legacy) {
    // Only a new file goes through switchToWal; a legacy file keeps its journal mode. A failure
    // here comes before any transaction, so nothing has changed.
    if (!legacy && switchToWal(db) != SQLITE_OK) {
        return false;
    }
    // The write lock is taken before the first change, so two processes preparing the same file at
    // once cannot interleave their changes.
    if (run(db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    if (legacy) {
        // SQLite adds a NOT NULL column only with a default, hence the empty string; every
        // existing row holds it until the loop below writes its real check value.
        ok = run(db, "ALTER TABLE ORA_SEQUENCE ADD COLUMN VERIFICACAO TEXT NOT NULL DEFAULT ''") ==
             SQLITE_OK;
        // All rows are read before any is updated, so the SELECT is never stepped while the same
        // table is being rewritten.
        std::vector<SequenceStore::Row> rows;
        Statement s;
        ok = ok && sqlite3_prepare_v2(db,
                                      "SELECT NAME, START_WITH, INCREMENT_BY, LAST_VALUE FROM "
                                      "ORA_SEQUENCE",
                                      -1, &s.stmt, nullptr) == SQLITE_OK;
        // Once ok turns false, this loop and every later step are skipped, and the ROLLBACK at the
        // end undoes the whole upgrade.
        while (ok && sqlite3_step(s.stmt) == SQLITE_ROW) {
            SequenceStore::Row row{text(s.stmt, 0), sqlite3_column_double(s.stmt, 1),
                                   sqlite3_column_double(s.stmt, 2), std::nullopt};
            if (sqlite3_column_type(s.stmt, 3) != SQLITE_NULL) {
                row.lastValue = sqlite3_column_double(s.stmt, 3);
            }
            rows.push_back(row);
        }
        for (const auto& row : rows) {
            Statement u;
            // A fresh statement is prepared for each row; u finalizes it at the end of each pass.
            ok = ok &&
                 sqlite3_prepare_v2(db, "UPDATE ORA_SEQUENCE SET VERIFICACAO = ? WHERE NAME = ?",
                                    -1, &u.stmt, nullptr) == SQLITE_OK;
            if (ok) {
                bindName(u.stmt, 1, sequenceCheckValue(row));
                bindName(u.stmt, 2, row.name);
                ok = sqlite3_step(u.stmt) == SQLITE_DONE;
            }
        }
    } else {
        ok = run(db, kCreate) == SQLITE_OK;
    }
    // The marker is set in the same transaction as the table, so a file is never marked without
    // its table; open relies on this when it calls a marked file without the table damaged.
    const QByteArray marker =
        "PRAGMA application_id = " + QByteArray::number(kSequenceApplicationId);
    ok = ok && run(db, marker.constData()) == SQLITE_OK;
    ok = ok && run(db, "COMMIT") == SQLITE_OK;
    if (!ok) {
        run(db, "ROLLBACK");
    }
    return ok;
}

}  // namespace

// Numbers are written with 17 significant digits, so each double gives one text and any change to
// a stored value changes the hash; an absent last value is written as '-'. Example: name S, start
// 1, increment 1 and no last value give 'S|1|1|-', whose SHA-256 hex is cut to its first 32
// characters.
QString sequenceCheckValue(const SequenceStore::Row& row) {
    const QString canonical =
        QStringLiteral("%1|%2|%3|%4")
            .arg(row.name, QString::number(row.startWith, 'g', 17),
                 QString::number(row.incrementBy, 'g', 17),
                 row.lastValue ? QString::number(*row.lastValue, 'g', 17) : QStringLiteral("-"));
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

OpenResult SequenceStore::open(const QString& path, const QStringList& expected, bool mayCreate) {
    // The header is judged before SQLite opens the file, so a lost file can be refused before
    // openStorageFile is asked to open or create anything.
    const FileVerdict verdict = judgeFileHeader(path, kSequenceApplicationId);
    switch (verdict.state) {
        case FileState::Missing:
            // A missing file while the database file lists sequences means the file was lost;
            // starting empty would restart those sequences.
            if (!expected.isEmpty()) {
                return OpenResult::failure(missingFileText(path) + sequenceFileHint(path));
            }
            // Without leave to create, the store gets a null connection: exists and next find
            // nothing, rows is empty and define throws.
            if (!mayCreate) {
                return OpenResult(std::unique_ptr<SequenceStore>(new SequenceStore(nullptr, path)));
            }
            break;
        case FileState::Foreign:
            return OpenResult::failure(foreignFileText(path));
        case FileState::Damaged:
            return OpenResult::failure(damagedFileText(path, verdict.detail) +
                                       sequenceFileHint(path));
        case FileState::Blank:
            // An empty file while sequences are expected is refused for the same reason as a
            // missing one.
            if (!expected.isEmpty()) {
                return OpenResult::failure(emptyFileText(path) + sequenceFileHint(path));
            }
            break;
        // Both fall through: the snapshot below decides whether the file is really marked, since
        // the header read may be stale.
        case FileState::Unmarked:
        case FileState::Ours:
            break;
    }
    auto opened = openStorageFile(path, mayCreate);
    if (!opened.ok()) {
        return OpenResult::failure(opened.error());
    }
    std::unique_ptr<SequenceStore> store(new SequenceStore(opened.value().db, path));
    sqlite3* db = store->db_;
    // The table and the marker are read in one snapshot: another process creating the file
    // at this moment commits both at once, and reading them apart could see one without the
    // other and call a sound file damaged.
    run(db, "BEGIN");
    const TableShape shape = shapeOf(db);
    // The header on disk lags behind while the write-ahead log holds page 1; SQLite's own view
    // of the marker is the one that counts.
    bool marked = verdict.state == FileState::Ours;
    if (!marked) {
        Statement s;
        sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s.stmt, nullptr);
        marked = sqlite3_step(s.stmt) == SQLITE_ROW &&
                 static_cast<quint32>(sqlite3_column_int64(s.stmt, 0)) == kSequenceApplicationId;
    }
    // The read transaction ends before any preparation, because prepareFile begins its own BEGIN
    // IMMEDIATE and SQLite does not nest BEGIN.
    run(db, "COMMIT");
    // prepareFile and rebuild always commit the table and the marker together, so a marked file
    // without the table is reported as damaged.
    if (marked && !shape.exists) {
        return OpenResult::failure(
            damagedFileText(path, QStringLiteral("tabela de sequências ausente")) +
            sequenceFileHint(path));
    }
    if (!marked) {
        // A file without our marker is either being created right now, or was written by an
        // older release (the table without check values), or is empty; anything else is not ours.
        bool otherTables = false;
        {
            Statement s;
            sqlite3_prepare_v2(
                db, "SELECT count(*) FROM sqlite_schema WHERE tbl_name <> 'ORA_SEQUENCE'", -1,
                &s.stmt, nullptr);
            // Indexes and triggers are counted by their tbl_name, so the automatic index of
            // ORA_SEQUENCE's primary key is not taken for another table.
            otherTables = sqlite3_step(s.stmt) == SQLITE_ROW && sqlite3_column_int(s.stmt, 0) > 0;
        }
        if (otherTables) {
            return OpenResult::failure(foreignFileText(path));
        }
        // An unmarked table that already has the check column matches neither the older layout nor
        // a file being created, so it is refused as foreign.
        if (shape.exists && shape.checked) {
            return OpenResult::failure(foreignFileText(path));
        }
        // An unmarked file with no table is empty; it is prepared as new only when no sequences
        // are expected.
        if (!shape.exists && !expected.isEmpty()) {
            return OpenResult::failure(emptyFileText(path) + sequenceFileHint(path));
        }
        // Both the new-file and legacy paths below must write, so a read-only open stops here.
        if (opened.value().readOnly) {
            return OpenResult::failure(
                QStringLiteral("O arquivo de sequências \"%1\" precisa ser preparado, mas não pode "
                               "ser gravado.")
                    .arg(QDir::toNativeSeparators(path)));
        }
        // shape.exists selects the legacy upgrade; otherwise the table is created.
        if (!prepareFile(db, shape.exists)) {
            return OpenResult::failure(
                QStringLiteral("Não foi possível preparar o arquivo de sequências \"%1\": %2")
                    .arg(QDir::toNativeSeparators(path), QString::fromUtf8(sqlite3_errmsg(db))));
        }
    }
    // FULL synchronous makes each commit of next durable before its value is returned to the
    // caller.
    if (run(db, "PRAGMA synchronous=FULL") != SQLITE_OK) {
        return OpenResult::failure(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    {
        Statement check;
        // quick_check yields the single row 'ok' when it finds nothing wrong; any other first row,
        // or no row at all, counts as damage.
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.stmt, nullptr);
        const int rc = sqlite3_step(check.stmt);
        if (rc != SQLITE_ROW || text(check.stmt, 0) != QLatin1String("ok")) {
            return OpenResult::failure(
                damagedFileText(path, QStringLiteral("estrutura corrompida")) +
                sequenceFileHint(path));
        }
    }
    std::vector<Row> rows;
    try {
        // rows verifies every row's check value, so one altered row refuses the whole file here
        // rather than at its first draw.
        rows = store->rows();
    } catch (const DbError& e) {
        return OpenResult::failure(e.text());
    }
    // Each name the database file lists must be present, compared exactly and case-sensitively
    // against the stored names.
    for (const QString& name : expected) {
        const bool found =
            std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.name == name; });
        if (!found) {
            return OpenResult::failure(
                damagedFileText(path, QStringLiteral("falta a sequência %1").arg(name)) +
                sequenceFileHint(path));
        }
    }
    return OpenResult(std::move(store));
}

platform::Result<bool> SequenceStore::rebuild(const QString& path, const std::vector<Row>& rows) {
    using R = platform::Result<bool>;
    // The new file is built under path plus '.novo'. Leftovers of an earlier attempt, with their
    // log and shared-memory files, are removed first so they are neither reused nor replayed.
    const QString staging = path + QStringLiteral(".novo");
    for (const QString& leftover :
         {staging, staging + QStringLiteral("-wal"), staging + QStringLiteral("-shm")}) {
        QFile::remove(leftover);
    }
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(staging);
    // On failure db may still hold a handle that carries the message, so the message is read
    // before the handle is closed.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close_v2(db);
        return R::failure(message);
    }
    // Rollback journaling with FULL sync keeps the whole content in the main file itself, with no
    // log beside it, before the rename.
    bool ok = run(db, "PRAGMA journal_mode=DELETE") == SQLITE_OK &&
              run(db, "PRAGMA synchronous=FULL") == SQLITE_OK &&
              run(db, "BEGIN IMMEDIATE") == SQLITE_OK && run(db, kCreate) == SQLITE_OK;
    // After the first failed prepare or step, the remaining rows are skipped and the staging file
    // is deleted below.
    for (const Row& row : rows) {
        Statement s;
        ok = ok && sqlite3_prepare_v2(db,
                                      "INSERT INTO ORA_SEQUENCE (NAME, START_WITH, INCREMENT_BY, "
                                      "LAST_VALUE, VERIFICACAO) VALUES (?, ?, ?, ?, ?)",
                                      -1, &s.stmt, nullptr) == SQLITE_OK;
        if (ok) {
            bindName(s.stmt, 1, row.name);
            sqlite3_bind_double(s.stmt, 2, row.startWith);
            sqlite3_bind_double(s.stmt, 3, row.incrementBy);
            if (row.lastValue) {
                sqlite3_bind_double(s.stmt, 4, *row.lastValue);
            } else {
                sqlite3_bind_null(s.stmt, 4);
            }
            // The check value is computed from the given row rather than copied, so every rebuilt
            // row verifies.
            bindName(s.stmt, 5, sequenceCheckValue(row));
            ok = sqlite3_step(s.stmt) == SQLITE_DONE;
        }
    }
    const QByteArray marker =
        "PRAGMA application_id = " + QByteArray::number(kSequenceApplicationId);
    // Switching to WAL after COMMIT sets the file's header for write-ahead logging. It has to come
    // after the transaction, because the journal mode cannot change inside one.
    ok = ok && run(db, marker.constData()) == SQLITE_OK && run(db, "COMMIT") == SQLITE_OK &&
         run(db, "PRAGMA journal_mode=WAL") == SQLITE_OK;
    // The message is captured before the close, while the handle still holds the last error.
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
    if (!ok) {
        QFile::remove(staging);
        return R::failure(message);
    }
    // The old file's log must not be replayed into the new one.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    // The old file is removed first because QFile::rename does not overwrite an existing target;
    // between these two calls there is no file at path.
    QFile::remove(path);
    if (!QFile::rename(staging, path)) {
        return R::failure(QStringLiteral("Não foi possível substituir \"%1\".").arg(path));
    }
    return R(true);
}

// sqlite3_close_v2 accepts null, so the empty read-only store needs no special case.
SequenceStore::~SequenceStore() {
    sqlite3_close_v2(db_);
}

// Turns the current SQLite error code and message of db_ into the dialect's error text. Callers
// call it right after the failing call, so the error still belongs to that call.
void SequenceStore::raise() {
    throw DbError(
        dialect::oracleErrorText(sqlite3_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))));
}

void SequenceStore::exec(const char* sql) {
    if (run(db_, sql) != SQLITE_OK) {
        raise();
    }
}

// On failure the partly prepared statement is finalized before throwing, because no Statement owns
// it yet.
sqlite3_stmt* SequenceStore::prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        raise();
    }
    return stmt;
}

// exists takes and releases the mutex before define takes it, so two callers can both pass this
// check. INSERT OR IGNORE then keeps the first row, and sqlite3_changes tells the second caller
// that it created nothing.
bool SequenceStore::define(const QString& name, double startWith, double incrementBy) {
    if (exists(name)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!db_) {
        throw DbError(QStringLiteral("O arquivo de sequências \"%1\" não pode ser gravado.")
                          .arg(QDir::toNativeSeparators(path_)));
    }
    const Row row{name, startWith, incrementBy, std::nullopt};
    Statement s{
        prepare("INSERT OR IGNORE INTO ORA_SEQUENCE (NAME, START_WITH, INCREMENT_BY, VERIFICACAO) "
                "VALUES (?, ?, ?, ?)")};
    bindName(s.stmt, 1, name);
    sqlite3_bind_double(s.stmt, 2, startWith);
    sqlite3_bind_double(s.stmt, 3, incrementBy);
    bindName(s.stmt, 4, sequenceCheckValue(row));
    if (sqlite3_step(s.stmt) != SQLITE_DONE) {
        raise();
    }
    // sqlite3_changes counts the rows changed by the last statement on this connection; holding
    // the mutex keeps other calls on this store from running in between.
    return sqlite3_changes(db_) > 0;
}

bool SequenceStore::exists(const QString& name) {
    std::lock_guard lock(mutex_);
    // The empty read-only store answers false for every name.
    if (!db_) {
        return false;
    }
    Statement s{prepare("SELECT 1 FROM ORA_SEQUENCE WHERE NAME = ?")};
    bindName(s.stmt, 1, name);
    const int rc = sqlite3_step(s.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        raise();
    }
    return rc == SQLITE_ROW;
}

std::optional<double> SequenceStore::next(const QString& name) {
    std::lock_guard lock(mutex_);
    if (!db_) {
        return std::nullopt;
    }
    // Read, check and write in one transaction of its own: the value is durable before anyone
    // sees it, and a damaged row is never advanced.
    exec("BEGIN IMMEDIATE");
    try {
        Statement s{
            prepare("SELECT START_WITH, INCREMENT_BY, LAST_VALUE, VERIFICACAO FROM ORA_SEQUENCE "
                    "WHERE NAME = ?")};
        bindName(s.stmt, 1, name);
        const int rc = sqlite3_step(s.stmt);
        // An unknown name ends the transaction and returns nothing, which nextValue reports as
        // ORA-02289.
        if (rc == SQLITE_DONE) {
            exec("ROLLBACK");
            return std::nullopt;
        }
        if (rc != SQLITE_ROW) {
            raise();
        }
        Row row{name, sqlite3_column_double(s.stmt, 0), sqlite3_column_double(s.stmt, 1),
                std::nullopt};
        if (sqlite3_column_type(s.stmt, 2) != SQLITE_NULL) {
            row.lastValue = sqlite3_column_double(s.stmt, 2);
        }
        // A mismatch throws inside the try, so the catch rolls back and the row is left unchanged.
        if (text(s.stmt, 3) != sequenceCheckValue(row)) {
            throw DbError(
                damagedFileText(path_, QStringLiteral("sequência %1 alterada").arg(name)) +
                sequenceFileHint(path_));
        }
        // The first draw returns START_WITH; each later draw adds INCREMENT_BY to LAST_VALUE.
        // Example: start 10 and increment 5 give 10, then 15, then 20.
        row.lastValue = row.lastValue ? *row.lastValue + row.incrementBy : row.startWith;
        Statement u{
            prepare("UPDATE ORA_SEQUENCE SET LAST_VALUE = ?, VERIFICACAO = ? WHERE NAME = ?")};
        sqlite3_bind_double(u.stmt, 1, *row.lastValue);
        // The check value is recomputed from the advanced row, so the next read still verifies.
        bindName(u.stmt, 2, sequenceCheckValue(row));
        bindName(u.stmt, 3, name);
        if (sqlite3_step(u.stmt) != SQLITE_DONE) {
            raise();
        }
        exec("COMMIT");
        return row.lastValue;
    } catch (...) {
        // ROLLBACK goes through run rather than exec, so a failed rollback cannot replace the
        // exception being rethrown.
        run(db_, "ROLLBACK");
        throw;
    }
}

// Goes through rows, so it throws on any damaged row and lists names in NAME order.
QStringList SequenceStore::names() {
    QStringList out;
    for (const Row& row : rows()) {
        out << row.name;
    }
    return out;
}

// Applies the same check as next to every row, in NAME order; one damaged row aborts the whole
// listing.
std::vector<SequenceStore::Row> SequenceStore::rows() {
    std::lock_guard lock(mutex_);
    std::vector<Row> out;
    if (!db_) {
        return out;
    }
    Statement s{
        prepare("SELECT NAME, START_WITH, INCREMENT_BY, LAST_VALUE, VERIFICACAO FROM ORA_SEQUENCE "
                "ORDER BY NAME")};
    int rc;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        Row row{text(s.stmt, 0), sqlite3_column_double(s.stmt, 1), sqlite3_column_double(s.stmt, 2),
                std::nullopt};
        if (sqlite3_column_type(s.stmt, 3) != SQLITE_NULL) {
            row.lastValue = sqlite3_column_double(s.stmt, 3);
        }
        if (text(s.stmt, 4) != sequenceCheckValue(row)) {
            throw DbError(
                damagedFileText(path_, QStringLiteral("sequência %1 alterada").arg(row.name)) +
                sequenceFileHint(path_));
        }
        out.push_back(row);
    }
    // The loop stops on SQLITE_DONE or on an error, and only an error raises.
    if (rc != SQLITE_DONE) {
        raise();
    }
    return out;
}

}  // namespace server::engine
