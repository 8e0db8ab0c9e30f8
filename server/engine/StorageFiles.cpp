/*
 * Inspects a data-folder file's bytes before SQLite opens it, opens it through SQLite with a
 * fallback for read-only folders, and builds the operator texts for each kind of refusal.
 * judgeFileHeader classifies a file from its first 100 bytes, its size and its journal or log
 * companions. openStorageFile then opens the file, reads the schema once and maps SQLite's code
 * onto the same texts. switchToWal and isWritable support the setup around an open.
 */
#include "server/engine/StorageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <bit>

#include <unistd.h>

namespace server::engine {

namespace {

// The 16 bytes that begin every SQLite file, with the trailing NUL counted in the length.
const QByteArray kMagic("SQLite format 3\0", 16);

// Reads four bytes at the offset, high byte first; the caller makes sure at + 3 lies inside the
// header.
quint32 bigEndian32(const QByteArray& h, int at) {
    const auto byte = [&](int i) { return static_cast<quint32>(static_cast<uchar>(h[at + i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// Bits in which two byte strings of equal length differ.
int bitDistance(const QByteArray& a, const QByteArray& b) {
    // Compares only up to the shorter length, so any extra bytes of the longer string are not
    // counted.
    int bits = 0;
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        bits += std::popcount(static_cast<unsigned>(static_cast<uchar>(a[i] ^ b[i])));
    }
    return bits;
}

}  // namespace

// The checks run in a fixed order: existence, kind, readability, pending journal, empty size, then
// header contents. An earlier verdict therefore hides any later fault.
FileVerdict judgeFileHeader(const QString& path, quint32 applicationId) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return {FileState::Missing, {}};
    }
    if (!info.isFile()) {
        return {FileState::Foreign, {}};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {FileState::Damaged,
                QStringLiteral("não pôde ser lido: %1").arg(file.errorString())};
    }
    const qint64 size = file.size();
    // A rollback journal left by a crash is undone by SQLite at the first read; until then the
    // file may hold half a transaction, so only SQLite's view of it counts.
    const QFileInfo journal(path + QStringLiteral("-journal"));
    // A journal that exists but is empty holds no pending transaction, so the header is still
    // judged.
    if (journal.exists() && journal.size() > 0) {
        return {FileState::Unmarked, {}};
    }
    if (size == 0) {
        return {FileState::Blank, {}};
    }
    // SQLite's header is 100 bytes. A shorter read means the file ends inside the header.
    const QByteArray header = file.read(100);
    const bool magic = header.startsWith(kMagic);
    // The application_id sits at offsets 68 to 71 of the header. A header too short to hold it
    // counts as unmarked (id 0).
    const quint32 id = header.size() >= 72 ? bigEndian32(header, 68) : 0;
    // A marker one or two bits away from ours is ours with a flipped bit, not another
    // program's file.
    const bool marked = id == applicationId;
    // For example, an id that differs from applicationId in exactly one bit has a popcount of 1
    // and is treated as our own marker, damaged.
    const bool nearlyMarked =
        !marked && id != 0 && std::popcount(static_cast<unsigned>(id ^ applicationId)) <= 2;
    if (!magic) {
        // Without the magic, the file is still reported as damaged rather than foreign when it
        // carries our marker or when its first 16 bytes are within two bits of the magic.
        const bool nearlyMagic = header.size() >= 16 && bitDistance(header.left(16), kMagic) <= 2;
        if (marked || nearlyMagic) {
            return {FileState::Damaged, QStringLiteral("cabeçalho inválido")};
        }
        return {FileState::Foreign, {}};
    }
    if (header.size() < 100) {
        return {FileState::Damaged, QStringLiteral("arquivo truncado")};
    }
    if (nearlyMarked) {
        return {FileState::Damaged, QStringLiteral("marca do cabeçalho alterada")};
    }
    if (!marked && id != 0) {
        return {FileState::Foreign, {}};
    }
    // The page size is stored big-endian at offsets 16 and 17. The stored value 1 stands for
    // 65536, which does not fit in two bytes.
    const quint32 rawPageSize = (static_cast<quint32>(static_cast<uchar>(header[16])) << 8) |
                                static_cast<uchar>(header[17]);
    const quint32 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    // The page size must be a power of two from 512 to 65536. For example, 4096 passes and 3000
    // fails; a bad value counts as damage only in a file that carries our marker.
    if (pageSize < 512 || pageSize > 65536 || !std::has_single_bit(pageSize)) {
        return {marked ? FileState::Damaged : FileState::Foreign,
                QStringLiteral("tamanho de página inválido")};
    }
    // The file must hold whole pages. With a page size of 4096, a size of 8192 passes and 8200 is
    // damaged.
    if (size % pageSize != 0) {
        return {FileState::Damaged, QStringLiteral("tamanho do arquivo inválido")};
    }
    // The page count in the header is trusted only when SQLite marked it valid, and only
    // when no write-ahead log may still hold pages a checkpoint had not copied yet.
    const QFileInfo log(path + QStringLiteral("-wal"));
    // Offset 24 holds the change counter and offset 92 holds the version-valid-for number. When
    // they are equal, the page count at offset 28 matches the file.
    const bool countValid = bigEndian32(header, 24) == bigEndian32(header, 92);
    if (countValid && (!log.exists() || log.size() == 0)) {
        const qint64 pages = bigEndian32(header, 28);
        // For example, a count of 3 pages with a page size of 4096 needs at least 12288 bytes.
        if (size < pages * pageSize) {
            return {FileState::Damaged, QStringLiteral("arquivo truncado")};
        }
    }
    return {marked ? FileState::Ours : FileState::Unmarked, {}};
}

QString foreignFileText(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral(
               "O arquivo \"%1\" da pasta de dados \"%2\" não pertence ao servidor ERP embutido.")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

QString damagedFileText(const QString& path, const QString& detail) {
    const QFileInfo info(path);
    return QStringLiteral(
               "O arquivo \"%1\" da pasta de dados \"%2\" está danificado (%3). Restaure-o de uma "
               "cópia de segurança; \"erp-host check --data %2\" verifica cada arquivo.")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()), detail);
}

QString missingFileText(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("Falta o arquivo \"%1\" na pasta de dados \"%2\".")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

QString emptyFileText(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("O arquivo \"%1\" da pasta de dados \"%2\" está vazio.")
        .arg(info.fileName(), QDir::toNativeSeparators(info.absolutePath()));
}

// The wait is shown in seconds with one decimal place; for example, 10000 ms is shown as 10.0.
QString busyFileText(const QString& path, int waitedMs) {
    const QFileInfo info(path);
    return QStringLiteral(
               "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired "
               "(arquivo \"%1\" bloqueado por outro processo; esperado %2 s)")
        .arg(info.fileName())
        .arg(waitedMs / 1000.0, 0, 'f', 1);
}

namespace {

// Reads the schema once; SQLite reports here what is wrong with the file.
int probe(sqlite3* db) {
    // Counting the rows of sqlite_schema forces SQLite to read the file, so problems with the
    // header, locks or structure surface here as the result code.
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        // A row is success, so SQLITE_ROW is mapped to SQLITE_OK for the caller.
        rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    sqlite3_finalize(stmt);
    return rc;
}

// Closes the handle before returning, because sqlite3_open_v2 may hand back a connection even when
// it fails.
platform::Result<StorageFile> failure(sqlite3* db, const QString& text) {
    sqlite3_close_v2(db);
    return platform::Result<StorageFile>::failure(text);
}

}  // namespace

platform::Result<StorageFile> openStorageFile(const QString& path, bool create) {
    StorageFile file;
    const QByteArray name = QFile::encodeName(path);
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    int rc = sqlite3_open_v2(name.constData(), &file.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = file.db ? QString::fromUtf8(sqlite3_errmsg(file.db)) : QString();
        return failure(file.db, QStringLiteral("Não foi possível abrir o arquivo \"%1\": %2")
                                    .arg(QDir::toNativeSeparators(path), message));
    }
    // Extended codes are turned off, so the switch below and the checks in switchToWal compare
    // primary codes such as SQLITE_BUSY.
    sqlite3_extended_result_codes(file.db, 0);
    sqlite3_busy_timeout(file.db, kBusyTimeoutMs);
    // Read-only is SQLite's own verdict after the open, for example because the file's permissions
    // forbid writing.
    file.readOnly = sqlite3_db_readonly(file.db, "main") == 1;
    if (!file.readOnly) {
        int keep = 1;
        // Only a writable connection asks to keep the WAL files after closing, so that later
        // read-only users find them in place.
        sqlite3_file_control(file.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    }
    rc = probe(file.db);
    // Retries only a read-only connection that failed with READONLY or CANTOPEN. It reopens the
    // file as immutable through a file URI, and the retried code replaces the first one.
    if ((rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) && file.readOnly) {
        sqlite3_close_v2(file.db);
        file.db = nullptr;
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QStringLiteral("mode=ro&immutable=1"));
        rc = sqlite3_open_v2(uri.toString(QUrl::FullyEncoded).toUtf8().constData(), &file.db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
        if (rc == SQLITE_OK) {
            rc = probe(file.db);
        }
    }
    switch (rc) {
        case SQLITE_OK:
            return file;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // The busy time-out itself is reported as the time waited, since the probe waited that
            // long before it failed.
            return failure(file.db, busyFileText(path, kBusyTimeoutMs));
        case SQLITE_CORRUPT:
            return failure(file.db, damagedFileText(path, QStringLiteral("estrutura corrompida")));
        case SQLITE_NOTADB:
            return failure(file.db, damagedFileText(path, QStringLiteral("cabeçalho inválido")));
        default:
            return failure(file.db, QStringLiteral("Não foi possível ler o arquivo \"%1\": %2")
                                        .arg(QDir::toNativeSeparators(path),
                                             QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

// Retries every 5 ms while the switch returns BUSY or LOCKED, until the time-out has passed. Any
// other code, including success, returns at once.
int switchToWal(sqlite3* db) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited.elapsed() > kBusyTimeoutMs) {
            return rc;
        }
        QThread::msleep(5);
    }
}

// access() checks the real user's rights at the moment of the call.
bool isWritable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

}  // namespace server::engine
