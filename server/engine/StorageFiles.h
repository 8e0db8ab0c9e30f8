#pragma once

// The files of an embedded server's data folder and how they are judged before SQLite opens
// them: ours, foreign, damaged, or not there yet. Texts are for the operator and always name
// the file.

#include "platform/Result.h"

#include <QString>
#include <QtGlobal>

struct sqlite3;

namespace server::engine {

// Every schema's tables live in this one file, so a commit is atomic across schemas.
inline constexpr const char* kDatabaseFileName = "ERP.db";
// The sequences' state, in a file of its own whose every draw commits at once.
inline constexpr const char* kSequenceFileName = "ORA_SEQUENCE.db";
// Markers in the header of each file (SQLite's application_id): "KRVA" and "KRVS".
inline constexpr quint32 kDatabaseApplicationId = 0x4B525641;
inline constexpr quint32 kSequenceApplicationId = 0x4B525653;

enum class FileState {
    Missing,   // no such file
    Blank,     // an empty file, or a SQLite file without marker that holds nothing yet
    Unmarked,  // a SQLite file without marker (a foreign file or one an older release wrote),
               // or one whose header cannot be judged before SQLite recovers it
    Ours,      // a SQLite file carrying the expected marker
    Foreign,   // not a SQLite file, or a SQLite file of another program
    Damaged,   // one of ours whose header or size is broken
};

struct FileVerdict {
    FileState state = FileState::Missing;
    QString detail;  // what is wrong with a damaged file
};

// Judges a file from its header and size alone, reading nothing else and writing nothing.
FileVerdict judgeFileHeader(const QString& path, quint32 applicationId);

// Texts for a file that is refused.
QString foreignFileText(const QString& path);
QString damagedFileText(const QString& path, const QString& detail);
QString missingFileText(const QString& path);
QString emptyFileText(const QString& path);
// A file another process keeps locked for longer than the busy time-out.
QString busyFileText(const QString& path, int waitedMs);

// The server's own tables in the database file: the sequences that must exist in the sequence
// file. Names starting with ERP_ stay out of the dictionary views.
inline constexpr const char* kInternalTablesSql =
    "CREATE TABLE IF NOT EXISTS ERP_SEQUENCIA (NOME TEXT PRIMARY KEY)";

// How long a statement waits for a lock another connection holds.
inline constexpr int kBusyTimeoutMs = 10000;

// A SQLite file of the folder, opened and read once (so a busy, damaged or unreadable file is
// known at once). It is opened for writing when the user may write it, else for reading only;
// a read-only file in WAL mode whose shared-memory file cannot be made beside it is read as
// immutable, since nobody is writing a folder its reader may not write. Writers keep the
// log files after closing (persistent WAL), so later read-only users find them.
struct StorageFile {
    sqlite3* db = nullptr;
    bool readOnly = false;
};
platform::Result<StorageFile> openStorageFile(const QString& path, bool create);

// Puts a new file into WAL mode. The switch needs the file to itself, which SQLite does not
// wait for; a second process creating the same file at the same moment is waited for here,
// up to the busy time-out. Returns SQLite's code.
int switchToWal(sqlite3* db);

// Whether the current user may write `path` (a file or a folder). Root passes every check
// of permission bits, so this asks the kernel rather than reading the bits.
bool isWritable(const QString& path);

}  // namespace server::engine
