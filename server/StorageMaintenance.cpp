/*
 * Checks and repairs the files of a data folder without writing to its database file.
 * checkDataFolder reads each file's header first, opens only the files whose header passes, and
 * runs SQLite's integrity check on them. For the sequence file it also opens the store with the
 * sequence names the database file records, and reports any refusal from the store.
 * repairSequences reads the database file, gathers the recorded sequences together with those
 * listed in sequenceUses, and sets each one's last value to the highest of what the old sequence
 * file still holds and what the tables drawing from it contain. It then moves the old file aside,
 * along with its -wal and -shm files, and rebuilds the sequence file from those rows.
 */
#include "server/StorageMaintenance.h"

#include "platform/db/DbError.h"
#include "server/Migrations.h"
#include "server/SqlExec.h"
#include "server/engine/SequenceStore.h"
#include "server/engine/StorageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace server {

using platform::db::DbError;
using platform::db::Value;
using server::engine::FileState;
using server::engine::SequenceStore;

namespace {

// Owns one connection and closes it when the scope ends. Every early return and every DbError
// thrown below therefore releases the handle. sqlite3_close_v2 does nothing when the handle is
// null.
struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
};

// The first value every sequence of the ERP hands out.
constexpr double kFirstValue = 1000;

// The columns that hold values drawn from each of the ERP's sequences. A box number holds its
// sequence value followed, at most, by other digits, so its digits read as one number are never
// below the value drawn.
struct Use {
    // Written as the ERP names it, `SCHEMA.TABLE`; SqlExec reaches it under its stored name.
    const char* table;
    const char* column;
    // When true, the column is read as text and all its digits are joined into one number, instead
    // of taking the column's numeric maximum.
    bool digitsOfText = false;
};
// Built once, on the first call. Keys are sequence names. repairSequences iterates it to add names
// the database file may not list, and looks names up in it to find the columns to scan.
const std::map<QString, std::vector<Use>>& sequenceUses() {
    static const std::map<QString, std::vector<Use>> uses = {
        {QStringLiteral("KORVA_PCP.SQ_LOTE_ENTRADA"),
         {{"KORVA_PCP.LOTE_ENTRADA", "ID_LOTE_ENTRADA"},
          {"KORVA_PCP.PRODUCAO_AUTOMATICA", "ID_LOTE_ENTRADA"}}},
        {QStringLiteral("KORVA_PCP.SQ_PRODUCAO_AUTOMATICA"),
         {{"KORVA_PCP.PRODUCAO_AUTOMATICA", "ID_PRODUCAO_AUTOMATICA"}}},
        {QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA"),
         {{"KORVA_PCP.LOTE_ENTRADA", "NUMERO_CAIXA", true}}},
        {QStringLiteral("KORVA_PCP.SQ_LOTE_SEPARACAO"),
         {{"KORVA_PCP.LOTE_SEPARACAO", "ID_LOTE_SEPARACAO"}}},
    };
    return uses;
}

// The header verdict comes first, so a missing or foreign file is never handed to SQLite. The
// check starts with ok false, so every early return reports a failure.
FileCheck checkFile(const QString& path, quint32 applicationId) {
    FileCheck check{QFileInfo(path).fileName(), false, {}};
    const auto verdict = server::engine::judgeFileHeader(path, applicationId);
    switch (verdict.state) {
        case FileState::Missing:
            check.detail = QStringLiteral("arquivo ausente");
            return check;
        case FileState::Foreign:
            check.detail = QStringLiteral("não pertence ao servidor ERP embutido");
            return check;
        case FileState::Damaged:
            check.detail = QStringLiteral("danificado: %1").arg(verdict.detail);
            return check;
        // Only a header judged to be the server's own falls through to the integrity check.
        default:
            break;
    }
    auto file = server::engine::openStorageFile(path, false);
    if (!file.ok()) {
        check.detail = file.error();
        return check;
    }
    Database db{file.value().db};
    try {
        QStringList problems;
        // integrity_check returns a single row holding "ok" when the file is sound, and otherwise
        // one row for each problem found.
        for (const Row& row : SqlExec(db.db).query(QStringLiteral("PRAGMA integrity_check"))) {
            problems << row[0].asString();
        }
        // Only the exact single-row "ok" result passes. An empty result or extra rows count as
        // damage, and the problems are joined with "; ".
        check.ok = problems == QStringList{QStringLiteral("ok")};
        check.detail =
            check.ok ? QStringLiteral("ok")
                     : QStringLiteral("danificado: %1").arg(problems.join(QStringLiteral("; ")));
    } catch (const DbError& e) {
        // A file too broken even to run the check is reported as damaged, with SQLite's text.
        check.detail = QStringLiteral("danificado: %1").arg(e.text());
    }
    return check;
}

// Names come from ERP_SEQUENCIA in the database file. When that table cannot be read, SqlExec
// throws DbError, and each caller decides whether to swallow it.
QStringList recordedSequences(sqlite3* db) {
    QStringList names;
    for (const Row& row : SqlExec(db).query(QStringLiteral("SELECT NOME FROM ERP_SEQUENCIA"))) {
        names << row[0].asString();
    }
    return names;
}

// The highest value in use in one column, or nothing when the column holds none.
std::optional<double> highestUse(const SqlExec& sql, const Use& use) {
    std::optional<double> highest;
    const QString column = QString::fromLatin1(use.column);
    // Numeric ids use the SQL maximum. The cast to REAL makes values stored as text compare as
    // numbers. max() yields null on an empty or all-null column, which leaves the result empty.
    if (!use.digitsOfText) {
        const Value v = sql.scalar(QStringLiteral("SELECT max(CAST(%1 AS REAL)) FROM %2")
                                       .arg(column, QString::fromLatin1(use.table)));
        if (!v.isNull()) {
            highest = v.asFloat();
        }
        return highest;
    }
    // Box numbers are scanned row by row. Every non-digit is dropped, so "CX-1234/5" reads as
    // 12345, which by the rule above is never below the value drawn.
    for (const Row& row : sql.query(QStringLiteral("SELECT %1 FROM %2 WHERE %1 IS NOT NULL")
                                        .arg(column, QString::fromLatin1(use.table)))) {
        QString digits;
        for (const QChar c : row[0].asString()) {
            if (c.isDigit()) {
                digits += c;
            }
        }
        bool ok = false;
        const double value = digits.toDouble(&ok);
        // A value with no digits gives an empty string, which fails to convert, so that row is
        // skipped.
        if (ok) {
            // value_or(value) lets the first converted row seed the maximum.
            highest = std::max(highest.value_or(value), value);
        }
    }
    return highest;
}

}  // namespace

std::vector<FileCheck> checkDataFolder(const QString& folder) {
    const QDir dir(folder);
    std::vector<FileCheck> checks;
    const QString database = dir.filePath(QString::fromLatin1(server::engine::kDatabaseFileName));
    // The single database file is checked when it exists, or when no KORVA.db marks the older
    // per-schema layout. With neither present, the single file is reported missing. Otherwise each
    // schema file is checked under the older application id.
    if (QFileInfo::exists(database) || !dir.exists(QStringLiteral("KORVA.db"))) {
        checks.push_back(checkFile(database, server::engine::kDatabaseApplicationId));
    } else {
        for (const QString& schema : erpSchemas()) {
            checks.push_back(
                checkFile(dir.filePath(schema + QStringLiteral(".db")), kApplicationId));
        }
    }
    const QString sequences = dir.filePath(QString::fromLatin1(server::engine::kSequenceFileName));
    FileCheck sequenceCheck = checkFile(sequences, server::engine::kSequenceApplicationId);
    if (sequenceCheck.ok) {
        // Beyond SQLite's structure: every row's check value, and every sequence the database
        // file lists.
        QStringList expected;
        // Expected names are taken only from a database file that passed its own check. In the
        // per-schema branch the single file does not exist, so nothing is expected.
        if (checks.front().ok && QFileInfo::exists(database)) {
            auto file = server::engine::openStorageFile(database, false);
            if (file.ok()) {
                Database db{file.value().db};
                try {
                    expected = recordedSequences(db.db);
                } catch (const DbError&) {
                }
            }
        }
        auto store = SequenceStore::open(sequences, expected, false);
        // A store that refuses to open fails the check even though SQLite found its structure
        // sound.
        if (!store.ok()) {
            sequenceCheck.ok = false;
            sequenceCheck.detail = store.error();
        }
    }
    checks.push_back(sequenceCheck);
    return checks;
}

platform::Result<std::vector<SequenceRepair>> repairSequences(const QString& folder) {
    using R = platform::Result<std::vector<SequenceRepair>>;
    const QDir dir(folder);
    const QString database = dir.filePath(QString::fromLatin1(server::engine::kDatabaseFileName));
    const auto verdict =
        server::engine::judgeFileHeader(database, server::engine::kDatabaseApplicationId);
    // Any header other than the server's own stops the repair before any file is renamed or
    // written.
    if (verdict.state != FileState::Ours) {
        return R::failure(
            QStringLiteral("O arquivo \"%1\" não pode ser lido; as sequências não foram alteradas.")
                .arg(QDir::toNativeSeparators(database)));
    }
    auto file = server::engine::openStorageFile(database, false);
    if (!file.ok()) {
        return R::failure(file.error());
    }
    Database db{file.value().db};
    const QString path = dir.filePath(QString::fromLatin1(server::engine::kSequenceFileName));
    std::vector<SequenceRepair> repaired;
    std::vector<SequenceStore::Row> rows;
    try {
        const SqlExec sql(db.db);
        // The union of the recorded names and the known names. contains() keeps a sequence listed
        // in both places from appearing twice, and sorting fixes the order of the report and the
        // rows.
        QStringList names = recordedSequences(db.db);
        for (const auto& [name, uses] : sequenceUses()) {
            if (!names.contains(name)) {
                names << name;
            }
        }
        names.sort();
        // What the old file still holds, row by row, where its check value is intact.
        std::map<QString, SequenceStore::Row> old;
        if (QFileInfo::exists(path)) {
            // When the old store cannot open, old stays empty and the repair relies on the tables
            // alone. A DbError from rows() is swallowed in the same way.
            auto store = SequenceStore::open(path, {}, false);
            if (store.ok()) {
                try {
                    for (const auto& row : store.value()->rows()) {
                        old[row.name] = row;
                    }
                } catch (const DbError&) {
                }
            }
        }
        for (const QString& name : names) {
            // The default for a sequence the old file lacks: start at kFirstValue, step 1, nothing
            // drawn yet.
            SequenceStore::Row row{name, kFirstValue, 1, std::nullopt};
            QStringList basis;
            const auto known = old.find(name);
            if (known != old.end()) {
                // An intact old row replaces the default whole, including its own start and
                // increment.
                row = known->second;
                if (row.lastValue) {
                    basis << QStringLiteral("arquivo antigo: %1").arg(*row.lastValue, 0, 'f', 0);
                }
            }
            const auto uses = sequenceUses().find(name);
            if (uses != sequenceUses().end()) {
                for (const Use& use : uses->second) {
                    const std::optional<double> highest = highestUse(sql, use);
                    if (highest) {
                        basis << QStringLiteral("maior em uso em %1.%2: %3")
                                     .arg(QString::fromLatin1(use.table),
                                          QString::fromLatin1(use.column))
                                     .arg(*highest, 0, 'f', 0);
                        // The value is only ever raised. For example, old last value 1500 and
                        // highest in use 1720 give 1720, so the next value is 1721 with a step of
                        // 1.
                        if (!row.lastValue || *highest > *row.lastValue) {
                            row.lastValue = *highest;
                        }
                    }
                }
            } else if (known == old.end()) {
                basis << QStringLiteral(
                    "nenhuma tabela conhecida tira valores dela; recomeça no "
                    "valor inicial");
            }
            if (basis.isEmpty()) {
                basis << QStringLiteral("nenhum valor em uso");
            }
            rows.push_back(row);
            // With nothing ever drawn, the next value is the start itself, for example 1000;
            // otherwise it is the last value plus the increment.
            repaired.push_back({name,
                                row.lastValue ? *row.lastValue + row.incrementBy : row.startWith,
                                basis.join(QStringLiteral("; "))});
        }
    } catch (const DbError& e) {
        // Any read failure returns here, before the old file is moved, so nothing on disk has
        // changed.
        return R::failure(e.text());
    }
    // The old file stays beside the new one for whoever wants to look at it.
    if (QFileInfo::exists(path)) {
        // Any earlier kept copy is removed first, because QFile::rename does not overwrite an
        // existing target. The -wal and -shm files move together with the main file.
        const QString kept = path + QStringLiteral(".danificado");
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            QFile::remove(kept + suffix);
            QFile::rename(path + suffix, kept + suffix);
        }
    }
    // Writes a fresh sequence file from the computed rows at the original path.
    const auto rebuilt = SequenceStore::rebuild(path, rows);
    if (!rebuilt.ok()) {
        return R::failure(rebuilt.error());
    }
    return R(repaired);
}

}  // namespace server
