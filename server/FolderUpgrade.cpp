/*
 * Builds the one-file database from an older folder of per-schema files. It checks write access
 * first, then creates a staging file named after this process and attaches each old file
 * read-only. Into the staging file it runs the migration scripts up to each schema's old version,
 * copies the columns every table shares and carries over the sequence names. Only after all of
 * that commits does the file get its final name through link. All writing happens in the staging
 * file, and the final name is reached only when nothing threw.
 */
#include "server/FolderUpgrade.h"

#include "platform/db/DbError.h"
#include "server/SqlExec.h"
#include "server/engine/StorageFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace server {

using platform::db::DbError;
using platform::db::Value;

namespace {

using R = platform::Result<bool>;

// Owns one SQLite handle and closes it on scope exit, also after a failed open: sqlite3_open_v2
// usually hands back a handle even when it fails, and sqlite3_close_v2 accepts a null one.
struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close_v2(db); }
};

// Wraps a name in double quotes and doubles any quote inside, so KORVA.X becomes "KORVA.X"; a
// quoted name is copied whole by storedSchemaNames, so an alias or a stored SCHEMA.TABLE name is
// not rewritten again.
QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The columns of a table, by PRAGMA table_info.
QStringList columnsOf(const SqlExec& sql, const QString& schema, const QString& table) {
    QStringList columns;
    for (const Row& row : sql.query(QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"),
                                    {Value::fromString(table), Value::fromString(schema)})) {
        columns << row[0].asString();
    }
    return columns;
}

// Flushes the folder's entry list so that the name added by link survives a crash; a folder that
// cannot be opened is skipped without error.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies the rows of every table of one old file into the new file's tables of that schema.
void copySchema(const SqlExec& sql, const QString& schema, const QString& alias) {
    // Lists the old file's own tables and leaves out SQLite's internal ones and the version table,
    // whose rows the new file gets from migrateSchema instead.
    for (const Row& row : sql.query(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE "
                                                   "type = 'table' AND name NOT LIKE 'sqlite_%' "
                                                   "AND name <> 'ERP_VERSAO_ESQUEMA'")
                                        .arg(quoted(alias)))) {
        const QString table = row[0].asString();
        // In the new file every schema's table lives in main under one name, SCHEMA.TABLE, such as
        // KORVA_VEN.PEDIDO.
        const QString stored = schema + QLatin1Char('.') + table;
        const QStringList target = columnsOf(sql, QStringLiteral("main"), stored);
        // An old table that the scripts up to its version never created stops the whole upgrade
        // with a DbError.
        if (target.isEmpty()) {
            throw DbError(QStringLiteral("a tabela %1 não existe nesta versão").arg(stored));
        }
        // Only columns both tables have are copied, in the old table's order; a column only the
        // new table has is left to its default.
        QStringList shared;
        for (const QString& column : columnsOf(sql, alias, table)) {
            if (target.contains(column)) {
                shared << quoted(column);
            }
        }
        const QString list = shared.join(QStringLiteral(", "));
        // Rows the scripts seeded are in the old file too, as the user left them.
        sql.execute(QStringLiteral("DELETE FROM main.%1").arg(quoted(stored)));
        // The same list names the target columns and the selected ones, so each value lands in the
        // column of its own name.
        sql.execute(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM %3.%4")
                        .arg(quoted(stored), list, quoted(alias), quoted(table)));
    }
}

}  // namespace

// Returns true once the final file exists, whether this process or another one placed it; a
// failure comes back as a text for the operator.
R upgradePerSchemaFolder(const QString& folder, const FolderInfo& info) {
    const QDir dir(folder);
    const QString target = dir.filePath(QString::fromLatin1(server::engine::kDatabaseFileName));
    // The folder itself must be writable, because it receives the staging file and the new name;
    // the sequence file is checked only when it exists.
    QStringList mustWrite{dir.absolutePath()};
    for (const QString& schema : erpSchemas()) {
        mustWrite << dir.filePath(schema + QStringLiteral(".db"));
    }
    const QString sequences = dir.filePath(QString::fromLatin1(server::engine::kSequenceFileName));
    if (QFileInfo::exists(sequences)) {
        mustWrite << sequences;
    }
    for (const QString& path : mustWrite) {
        if (!server::engine::isWritable(path)) {
            return R::failure(
                QStringLiteral("A pasta de dados \"%1\" precisa ser convertida para esta versão, "
                               "mas \"%2\" não pode ser gravado.")
                    .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(path)));
        }
    }

    // A staging file of this process only; a second process upgrading at the same time builds
    // its own, and whichever is put in place first wins.
    const QString staging =
        target + QStringLiteral(".novo-%1").arg(QCoreApplication::applicationPid());
    // Removes whatever an earlier run with the same process id left behind, so the build starts
    // from a fresh file with no stale journal.
    for (const QString& suffix :
         {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile::remove(staging + suffix);
    }
    // A DbError from any step up to the WAL switch lands in the catch below; the handle is closed
    // when this block ends, before the file is linked.
    try {
        Database out;
        if (sqlite3_open_v2(QFile::encodeName(staging).constData(), &out.db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                            nullptr) != SQLITE_OK) {
            throw DbError(QString::fromUtf8(sqlite3_errmsg(out.db)));
        }
        sqlite3_busy_timeout(out.db, server::engine::kBusyTimeoutMs);
        const SqlExec sql(out.db);
        // The server's own view body needs the session user; any answer does to create it.
        sqlite3_create_function_v2(
            out.db, "KORVA_USUARIO_SESSAO", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }, nullptr,
            nullptr, nullptr);
        // While building, a rollback journal with full sync makes the commit write every page into
        // the file itself before the file gets its final name.
        sql.script(QStringLiteral("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"));
        for (const QString& schema : erpSchemas()) {
            // Each old file is attached as OLD_<schema> through a read-only URI, which ATTACH
            // accepts because the handle was opened with SQLITE_OPEN_URI.
            QUrl uri = QUrl::fromLocalFile(dir.absoluteFilePath(schema + QStringLiteral(".db")));
            uri.setQuery(QStringLiteral("mode=ro"));
            sql.execute(QStringLiteral("ATTACH DATABASE ? AS %1")
                            .arg(quoted(QStringLiteral("OLD_") + schema)),
                        {Value::fromString(uri.toString(QUrl::FullyEncoded))});
        }
        inTransaction(sql, true, [&] {
            sql.script(QString::fromLatin1(server::engine::kInternalTablesSql));
            sql.script(
                QStringLiteral("CREATE TABLE main.ERP_VERSAO_ESQUEMA (ESQUEMA TEXT NOT "
                               "NULL, VERSAO NUMBER NOT NULL, DATA_APLICACAO DATE, "
                               "PRIMARY KEY (ESQUEMA, VERSAO))"));
            for (const QString& schema : erpSchemas()) {
                // Each schema is built only up to the version its old file reached, so the tables
                // have the columns the copied data was written for.
                migrateSchema(out.db, schema, 0, info.versions.at(schema));
            }
            for (const QString& schema : erpSchemas()) {
                // Copying starts only after the tables of every schema exist.
                copySchema(sql, schema, QStringLiteral("OLD_") + schema);
            }
            // The sequences the old sequence file holds must stay there from now on.
            if (QFileInfo::exists(sequences)) {
                QUrl uri = QUrl::fromLocalFile(QFileInfo(sequences).absoluteFilePath());
                uri.setQuery(QStringLiteral("mode=ro"));
                Database old;
                // The sequence file is opened read-only on its own handle; if it does not open, no
                // names are carried over, and INSERT OR IGNORE skips names already present.
                if (sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &old.db,
                                    SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
                    sqlite3_busy_timeout(old.db, server::engine::kBusyTimeoutMs);
                    for (const Row& row :
                         SqlExec(old.db).query(QStringLiteral("SELECT NAME FROM ORA_SEQUENCE"))) {
                        sql.execute(
                            QStringLiteral("INSERT OR IGNORE INTO ERP_SEQUENCIA (NOME) VALUES (?)"),
                            {row[0]});
                    }
                }
            }
            // The application id is set inside the same transaction, so only a committed file
            // carries it.
            sql.script(QStringLiteral("PRAGMA main.application_id = %1")
                           .arg(server::engine::kDatabaseApplicationId));
        });
        for (const QString& schema : erpSchemas()) {
            sql.script(
                QStringLiteral("DETACH DATABASE %1").arg(quoted(QStringLiteral("OLD_") + schema)));
        }
        // The switch comes after the commit, since SQLite does not change into WAL inside a
        // transaction.
        sql.script(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (const DbError& e) {
        // Only the staging file itself is removed here.
        QFile::remove(staging);
        return R::failure(QStringLiteral("Não foi possível converter a pasta de dados \"%1\": %2")
                              .arg(QDir::toNativeSeparators(folder), e.text()));
    }
    // The new file is complete and synced; it takes its final name in one step that never
    // replaces a file another process put there first.
    const bool placed =
        ::link(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) == 0;
    // After a successful link both names point to one file, so removing the staging name leaves
    // only the final one; the -wal and -shm names go too, in case the WAL switch left them.
    QFile::remove(staging);
    QFile::remove(staging + QStringLiteral("-wal"));
    QFile::remove(staging + QStringLiteral("-shm"));
    syncFolder(dir.absolutePath());
    // A failed link with the target present means another process placed its file first, which
    // counts as success: two servers upgrading together both return true.
    if (!placed && !QFileInfo::exists(target)) {
        return R::failure(QStringLiteral("Não foi possível gravar \"%1\".")
                              .arg(QDir::toNativeSeparators(target)));
    }
    return R(true);
}

}  // namespace server
