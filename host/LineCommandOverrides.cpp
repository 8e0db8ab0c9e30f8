/*
 * Records each setting a run changes in an append-only undo journal before writing it to the
 * database, and puts the settings back in two places: when the Overrides object is destroyed, and
 * in restoreLeftOverrides for journals whose process died. targetOf maps each Override to a fixed
 * table, column and key column, and the SELECT and UPDATE texts are built from that, so a journal
 * line carries only a number for its target. A journal line holds four tab-separated fields: the
 * override number, the key, the old value and the value the run set, the two values in encode's
 * form. The running process holds the file under an exclusive flock. restoreLeftOverrides skips
 * any file it cannot lock and replays the others newest file first and newest line first, each
 * file in one transaction.
 */
#include "host/LineCommandOverrides.h"

#include "platform/db/DbError.h"
#include "sim/ErpLink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace host::line {

namespace {

using platform::db::DbError;
using platform::db::FieldType;
using platform::db::Value;

// Every journal file name starts with this, so restoreLeftOverrides lists only these files in a
// folder that may hold other data.
const char* const kJournalPrefix = "line-runner-undo-";

// Where one setting lives in the database; the three strings are always literals from targetOf,
// never text read from a journal.
struct Target {
    const char* table;
    const char* column;
    const char* keyColumn;
};

// The empty Target after the switch is only reached for a number outside the enum; parseEntry
// refuses such numbers before a journal line can get here.
Target targetOf(Override what) {
    switch (what) {
        case Override::LineWeighingWindow:
            return {"KORVA_PCP.LINHA_PRODUCAO", "TIMEOUT_PESAGEM", "ID_LINHA_PRODUCAO"};
        case Override::LineControllerPort:
            return {"KORVA_PCP.LINHA_PRODUCAO", "PORT_AUTOMATIZACAO", "ID_LINHA_PRODUCAO"};
        case Override::StationPrinterPort:
            return {"KORVA_PCP.PARAMETRO_BALANCA", "PORTA_IMPRESSORA_1", "ID_PARAMETRO_BALANCA"};
        case Override::StationTagServer:
            return {"KORVA_PCP.PARAMETRO_BALANCA", "PLC_TAG_SERVER", "ID_PARAMETRO_BALANCA"};
    }
    return {"", "", ""};
}

// For LineWeighingWindow this gives "SELECT TIMEOUT_PESAGEM FROM KORVA_PCP.LINHA_PRODUCAO WHERE
// ID_LINHA_PRODUCAO = :chave"; only the fixed names are spliced into the text, and the key is
// bound as a parameter.
QString selectOf(Override what) {
    const Target t = targetOf(what);
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :chave")
        .arg(QLatin1String(t.column), QLatin1String(t.table), QLatin1String(t.keyColumn));
}

// The argument order differs from selectOf because the table comes first in an UPDATE; the new
// value and the key are both bound parameters.
QString updateOf(Override what) {
    const Target t = targetOf(what);
    return QStringLiteral("UPDATE %1 SET %2 = :valor WHERE %3 = :chave")
        .arg(QLatin1String(t.table), QLatin1String(t.column), QLatin1String(t.keyColumn));
}

// A value as one journal field: "n" null, "f" and a number, "s" and percent-encoded text.
// Numbers are written without the process locale, so any program reads them back.
QByteArray encode(const Value& v) {
    if (v.isNull()) {
        return "n";
    }
    switch (v.kind()) {
        case FieldType::Float:
        case FieldType::Integer:
            return "f" + QByteArray::number(v.asFloat(), 'g', 17);
        default:
            // Percent-encoding turns tabs and newlines into escapes, for example a tab becomes
            // %09, so text can never split a journal line's fields or lines.
            return "s" + v.asString().toUtf8().toPercentEncoding();
    }
}

// Inverse of encode. A field of any other shape, or an "f" field whose number does not parse,
// gives nullopt, and parseEntry then rejects the whole line.
std::optional<Value> decode(const QByteArray& field) {
    if (field == "n") {
        return Value();
    }
    if (field.startsWith('f')) {
        bool ok = false;
        const double d = field.mid(1).toDouble(&ok);
        return ok ? std::optional<Value>(Value::fromFloat(d)) : std::nullopt;
    }
    if (field.startsWith('s')) {
        return Value::fromString(QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(1))));
    }
    return std::nullopt;
}

// The present value of the setting for `key`, read through the link with the key bound as a float.
Value current(const sim::ErpLink& link, Override what, double key) {
    return link.scalar(selectOf(what), {{QStringLiteral("chave"), Value::fromFloat(key)}});
}

// Overwrites the setting for `key` with `value`; the override alone decides the table and column.
void write(const sim::ErpLink& link, Override what, double key, const Value& value) {
    link.execute(updateOf(what), {{QStringLiteral("valor"), value},
                                  {QStringLiteral("chave"), Value::fromFloat(key)}});
}

// Puts one setting back unless someone changed it since the run set it.
bool undo(const sim::ErpLink& link, Override what, double key, const Value& old,
          const QByteArray& setByRun) {
    // Encodings are compared rather than Values, so a number read back from an integer column
    // still matches the "f" field the run wrote. A setting edited since the run changed it gives
    // false and keeps its new value.
    if (encode(current(link, what, key)) != setByRun) {
        return false;
    }
    write(link, what, key, old);
    return true;
}

// A value of libpq's reading of a server name, or `fallback`.
QString conninfoValue(const QString& serverName, const char* keyword, const QString& fallback) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(serverName.toUtf8().constData(), &error);
    PQfreemem(error);
    QString value;
    // The option array ends at an entry whose keyword is null; only options that carry a value are
    // looked at.
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (o->val != nullptr && QByteArray(o->keyword) == keyword) {
            value = QString::fromUtf8(o->val);
        }
    }
    PQconninfoFree(options);
    // An option that is present but empty also gives the fallback.
    return value.isEmpty() ? fallback : value;
}

// One parsed journal line. `set` keeps the raw encoded field as it was written, so undo compares
// it without decoding and re-encoding it.
struct Entry {
    Override what;
    double key;
    Value old;
    QByteArray set;
};

// A line must have exactly four fields, an override number inside the enum's range and two values
// that decode accepts. For example "0\t3\tf5000\tf200" means LineWeighingWindow on key 3, old
// value 5000, value set 200. Any other line makes the whole journal unreadable.
std::optional<Entry> parseEntry(const QByteArray& line) {
    const QList<QByteArray> f = line.split('\t');
    if (f.size() != 4) {
        return std::nullopt;
    }
    bool whatOk = false;
    bool keyOk = false;
    const int what = f[0].toInt(&whatOk);
    const double key = f[1].toDouble(&keyOk);
    const auto old = decode(f[2]);
    if (!whatOk || !keyOk || what < 0 || what > static_cast<int>(Override::StationTagServer) ||
        !old || !decode(f[3])) {
        return std::nullopt;
    }
    return Entry{static_cast<Override>(what), key, *old, f[3]};
}

}  // namespace

// An embedded place keeps its journals in its own data folder. For a server, the folder name is
// built from the host, port and database that libpq would take from the connection string.
QString journalFolder(const sim::ErpPlace& place) {
    if (!place.onServer()) {
        return place.folder;
    }
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty()) {
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    }
    const QString uri = place.serverUri.trimmed();
    // Missing values fall back in this order: host, then hostaddr, then localhost; dbname, then
    // user, then $USER. With these, "host=srv1 port=5433 dbname=plant" gives srv1_5433_plant.
    const QString host =
        conninfoValue(uri, "host", conninfoValue(uri, "hostaddr", QStringLiteral("localhost")));
    const QString port = conninfoValue(uri, "port", QStringLiteral("5432"));
    const QString database =
        conninfoValue(uri, "dbname", conninfoValue(uri, "user", qEnvironmentVariable("USER")));
    // Only characters every file system takes; the parts stay readable for whoever looks.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QStringLiteral("%1_%2_%3").arg(host, port, database);
    // Each character outside the set becomes an underscore, so a socket directory host such as
    // /run/postgresql becomes _run_postgresql.
    name.replace(unsafe, QStringLiteral("_"));
    return QDir(state).filePath(QStringLiteral("korva/line-runner/") + name);
}

// Creates no file here: the journal appears with the first set, so a run that changes nothing
// leaves no file behind.
Overrides::Overrides(const sim::ErpLink& link, QString folder)
    : link_(link), folder_(std::move(folder)) {}

Overrides::~Overrides() {
    bool allBack = true;
    // Undoing in reverse order makes two changes to the same setting end on the oldest value. A
    // setting someone else changed in the meantime is skipped without error and still counts as
    // back.
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        try {
            undo(link_, it->what, it->key, it->old, encode(it->set));
        } catch (const DbError&) {
            // The journal stays: the next start puts the setting back.
            allBack = false;
        }
    }
    if (fd_ >= 0) {
        if (allBack) {
            // The file is removed while its descriptor still holds the lock, so no replay can read
            // a journal whose changes were already undone.
            QFile::remove(path_);
        }
        ::close(fd_);
    }
}

// On the first call this creates the file. O_EXCL refuses a name that already exists, mode 0600
// limits the file to its owner, and the flock marks the run as alive for restoreLeftOverrides. The
// name is the UTC time to the millisecond (yyyyMMddHHmmsszzz) followed by a dash and the pid.
void Overrides::journal(const Change& change) {
    if (fd_ < 0) {
        if (!QDir().mkpath(folder_)) {
            throw DbError(QStringLiteral("cannot create the folder %1 of the run's undo journal")
                              .arg(folder_));
        }
        // Names sort by the time of the run, so journals left by several runs are replayed
        // newest first.
        path_ = QDir(folder_).filePath(
            QString::fromLatin1(kJournalPrefix) +
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")) +
            QStringLiteral("-%1").arg(QCoreApplication::applicationPid()));
        fd_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     0600);
        // On a failed lock the descriptor is closed and fd_ reset, so a later call tries a new
        // file. The empty file that was created is removed by restoreLeftOverrides once it is
        // older than a minute.
        if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            if (fd_ >= 0) {
                ::close(fd_);
                fd_ = -1;
            }
            throw DbError(
                QStringLiteral("cannot write the run's undo journal %1: %2").arg(path_, reason));
        }
    }
    const QByteArray line = QByteArray::number(static_cast<int>(change.what)) + '\t' +
                            QByteArray::number(change.key, 'g', 17) + '\t' + encode(change.old) +
                            '\t' + encode(change.set) + '\n';
    // A short write or a failed fsync throws before set writes to the database, so the database is
    // never changed by a line that is not on disk.
    if (::write(fd_, line.constData(), static_cast<size_t>(line.size())) != line.size() ||
        ::fsync(fd_) != 0) {
        throw DbError(QStringLiteral("cannot write the run's undo journal %1: %2")
                          .arg(path_, QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// The steps are read old value, journal, write. changes_ gets the entry only after the write
// succeeds, so the destructor undoes only what reached the database. If the write throws, a later
// replay finds the setting not at the run's value and leaves it alone.
void Overrides::set(Override what, double key, const Value& value) {
    Change change{what, key, current(link_, what, key), value};
    journal(change);
    write(link_, what, key, value);
    changes_.push_back(std::move(change));
}

int restoreLeftOverrides(const sim::ErpLink& link, const QString& folder, QString* problems) {
    QStringList names = QDir(folder).entryList({QString::fromLatin1(kJournalPrefix) + u'*'},
                                               QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());
    int restored = 0;
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // A file that cannot be opened is skipped, and nothing is reported.
        if (fd < 0) {
            continue;
        }
        // A journal whose run still goes on is locked by it.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QFile file;
        QList<Entry> entries;
        // DontCloseHandle leaves the descriptor and its lock to this loop, which closes fd itself
        // on every path below.
        bool readable = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
        while (readable && !file.atEnd()) {
            // Trimming drops the newline, and blank lines are skipped.
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty()) {
                continue;
            }
            const auto entry = parseEntry(line);
            if (!entry) {
                // One bad line makes the whole file count as unreadable, and none of its entries
                // is replayed.
                readable = false;
                break;
            }
            entries.append(*entry);
        }
        file.close();
        // A run writes its journal just after creating it: an empty one may be a run's that
        // has not written yet, and holds nothing to put back anyway.
        if (readable && entries.isEmpty()) {
            // Sixty seconds is the grace given to a run between creating its file and writing its
            // first line.
            if (QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) > 60) {
                QFile::remove(path);
            }
            ::close(fd);
            continue;
        }
        if (!readable) {
            if (problems != nullptr) {
                *problems += QStringLiteral(
                                 "%1 is not a journal of the line runner; left as it "
                                 "is\n")
                                 .arg(path);
            }
            ::close(fd);
            continue;
        }
        try {
            int back = 0;
            // All of a file's undos run in one transaction, newest line first. If one throws, the
            // file stays for the next start and its count is not added. Settings that were changed
            // since the run set them are not counted.
            link.inTransaction([&] {
                for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
                    back += undo(link, it->what, it->key, it->old, it->set) ? 1 : 0;
                }
            });
            restored += back;
            // The file is removed while this loop still holds its lock.
            QFile::remove(path);
        } catch (const DbError& e) {
            if (problems != nullptr) {
                *problems += QStringLiteral("%1: %2\n").arg(path, e.text());
            }
        }
        ::close(fd);
    }
    // Counts only settings actually written back, across all journals.
    return restored;
}

}  // namespace host::line
