// The data folder's files: damaged and foreign files told apart and refused without a write,
// the sequence file's repair, reading a read-only or busy folder, folders created only when
// asked, and the write lock of blocks.

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"
#include "server/StorageMaintenance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests how ErpServer::open, repairSequences and checkDataFolder treat the data folder's files.
// Most tests build a fresh folder with three booked boxes, damage, lock or restrict it, and
// compare digest snapshots taken before and after an open to show that a refused or read-only open
// wrote nothing. withSequenceFile and flipBit change ORA_SEQUENCE.db or ERP.db directly, without
// going through the server. Tests that need another user or a concurrent lock holder fork, and
// order the parent's steps against the child through exit codes or pipes.
server::ErpServerOptions optionsFor(const QString& folder) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    return options;
}

// Every file of a folder with a digest of its content; SQLite's shared-memory index (-shm)
// is rebuilt by any reader and an empty log (-wal) holds no data.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        // Skipping these keeps a read-only open, which may leave a -shm file or an empty -wal,
        // from counting as a write.
        if (path.endsWith(QStringLiteral("-shm")) ||
            (path.endsWith(QStringLiteral("-wal")) && QFileInfo(path).size() == 0)) {
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        // Keyed by full path, so two snapshots are equal only when the same files exist with the
        // same SHA-256 of their content.
        files[path] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return files;
}

// A folder with some boxes booked: the sequences have handed out values in use.
QString bookedFolder(const QTemporaryDir& dir) {
    const QString folder = dir.path() + QStringLiteral("/dados");
    auto opened = server::ErpServer::open(optionsFor(folder));
    // gtest's ASSERT macros need a function returning void, so this helper can only record a
    // failed open with EXPECT.
    EXPECT_TRUE(opened.ok()) << opened.error().toStdString();
    const server::SqlExec sql(opened.value()->handle());
    for (int i = 0; i < 3; ++i) {
        // Each insert draws one value from each of two sequences, so three rows use three values
        // of each; the box number is the second value zero-padded to eight digits, followed by
        // 007.
        sql.execute(QStringLiteral(
            "INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA) VALUES "
            "(ORA_NEXTVAL('KORVA_PCP.SQ_LOTE_ENTRADA'), "
            "printf('%08d007', ORA_NEXTVAL('KORVA_PCP.SQ_NUMERO_CAIXA')))"));
    }
    return folder;
}

void withSequenceFile(const QString& folder, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + QStringLiteral("/ORA_SEQUENCE.db")).toUtf8().constData(), &db),
              SQLITE_OK);
    // An ASSERT failing here only returns from this helper; the calling test goes on.
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

void flipBit(const QString& path, qint64 offset) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Reads the byte, then seeks back so putChar overwrites that same byte rather than the next
    // one.
    f.seek(offset);
    char c = 0;
    f.getChar(&c);
    f.seek(offset);
    // XOR with 0x04 flips a single bit, so the file keeps its size and only this byte changes.
    f.putChar(static_cast<char>(c ^ 0x04));
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Runs `body` in a child process and returns its exit code (the child's failures are
// reported through it).
int inChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        // _exit keeps the child from running the atexit handlers and test teardown it inherited
        // through fork; body's return value becomes its exit status.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 100 marks a child that did not exit normally, e.g. one ended by a signal, and differs from
    // the codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(Storage, DamagedAndForeignFilesAreToldApartAndNothingIsWritten) {
    // Each case damages one file and names that file and the phrase the refusal must contain.
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> harm;
        const char* file;
        const char* says;
    };
    const QString seq = QStringLiteral("/ORA_SEQUENCE.db");
    const Case cases[] = {
        {"sequence file lost", [&](const QString& f) { QFile::remove(f + seq); },
         "\"ORA_SEQUENCE.db\"", "Falta o arquivo"},
        {"sequence file emptied", [&](const QString& f) { writeFile(f + seq, {}); },
         "\"ORA_SEQUENCE.db\"", "está vazio"},
        {"sequence rows deleted",
         [&](const QString& f) { withSequenceFile(f, "DELETE FROM ORA_SEQUENCE"); },
         "\"ORA_SEQUENCE.db\"", "danificado"},
        {"sequence value changed",
         [&](const QString& f) {
             withSequenceFile(f,
                              "UPDATE ORA_SEQUENCE SET LAST_VALUE = 1000 WHERE NAME = "
                              "'KORVA_PCP.SQ_LOTE_ENTRADA'");
         },
         "\"ORA_SEQUENCE.db\"", "danificado"},
        {"sequence header bit", [&](const QString& f) { flipBit(f + seq, 3); },
         "\"ORA_SEQUENCE.db\"", "danificado"},
        {"sequence file foreign", [&](const QString& f) { writeFile(f + seq, "notas\n"); },
         "\"ORA_SEQUENCE.db\"", "não pertence"},
        {"database header bit",
         [&](const QString& f) { flipBit(f + QStringLiteral("/ERP.db"), 5); }, "\"ERP.db\"",
         "danificado"},
        {"database marker bit",
         [&](const QString& f) { flipBit(f + QStringLiteral("/ERP.db"), 71); }, "\"ERP.db\"",
         "danificado"},
        {"database truncated",
         [&](const QString& f) {
             QFile file(f + QStringLiteral("/ERP.db"));
             // Keeps the start of the file and drops its tail: a 20000-byte file becomes 10100
             // bytes.
             file.resize(file.size() / 2 + 100);
         },
         "\"ERP.db\"", "danificado"},
        {"database foreign",
         [&](const QString& f) { writeFile(f + QStringLiteral("/ERP.db"), QByteArray(8192, 'x')); },
         "\"ERP.db\"", "não pertence"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        // A new temporary folder for each case, so one case's damage cannot reach the next.
        const QString folder = bookedFolder(dir);
        c.harm(folder);
        // Taken after the damage, so the comparison sees only what the refused open itself wrote.
        const auto before = snapshot(folder);
        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_TRUE(opened.error().contains(QString::fromUtf8(c.file)))
            << c.name << ": " << opened.error().toStdString();
        EXPECT_TRUE(opened.error().contains(QString::fromUtf8(c.says)))
            << c.name << ": " << opened.error().toStdString();
        // Whole maps are compared: an added file, a removed file or any changed byte fails the
        // case.
        EXPECT_TRUE(snapshot(folder) == before) << c.name << ": a refused folder was written";
    }
}

TEST(Storage, RepairRebuildsSequencesAboveTheValuesInUse) {
    QTemporaryDir dir;
    const QString folder = bookedFolder(dir);
    QFile::remove(folder + QStringLiteral("/ORA_SEQUENCE.db"));
    // Without the sequence file the folder is refused, so the repair starts from a folder open
    // will not accept.
    ASSERT_FALSE(server::ErpServer::open(optionsFor(folder)).ok());

    const auto repaired = server::repairSequences(folder);
    ASSERT_TRUE(repaired.ok()) << repaired.error().toStdString();
    std::map<QString, double> next;
    for (const auto& r : repaired.value()) {
        next[r.name] = r.nextValue;
    }
    // Three lot entries (1000..1002) and three box numbers 0000100X007 were in use.
    EXPECT_EQ(next[QStringLiteral("KORVA_PCP.SQ_LOTE_ENTRADA")], 1003);
    EXPECT_GT(next[QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA")], 1002);
    // A sequence with no values in use is expected back at 1000.
    EXPECT_EQ(next[QStringLiteral("KORVA_PCP.SQ_LOTE_SEPARACAO")], 1000);

    auto opened = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    // Drawing through a reopened server shows it reads the rebuilt file: the draw returns the
    // repaired next value.
    EXPECT_EQ(server::SqlExec(opened.value()->handle())
                  .scalar(QStringLiteral("SELECT ORA_NEXTVAL('KORVA_PCP.SQ_LOTE_ENTRADA')"))
                  .asFloat(),
              1003);
    // The server is released before checkDataFolder reads the files.
    opened.value().reset();
    for (const auto& check : server::checkDataFolder(folder)) {
        EXPECT_TRUE(check.ok) << check.file.toStdString() << ": " << check.detail.toStdString();
    }
}

TEST(Storage, CheckReportsEachFile) {
    QTemporaryDir dir;
    const QString folder = bookedFolder(dir);
    // Sets the box-number sequence back to 1, below the box numbers already booked, so the
    // sequence file lags the data.
    withSequenceFile(folder,
                     "UPDATE ORA_SEQUENCE SET LAST_VALUE = 1 WHERE NAME = "
                     "'KORVA_PCP.SQ_NUMERO_CAIXA'");
    const auto checks = server::checkDataFolder(folder);
    // Two entries in a fixed order: ERP.db first, then ORA_SEQUENCE.db.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].file, QStringLiteral("ERP.db"));
    EXPECT_TRUE(checks[0].ok) << checks[0].detail.toStdString();
    EXPECT_EQ(checks[1].file, QStringLiteral("ORA_SEQUENCE.db"));
    EXPECT_FALSE(checks[1].ok);
    EXPECT_TRUE(checks[1].detail.contains(QStringLiteral("SQ_NUMERO_CAIXA")))
        << checks[1].detail.toStdString();
}

TEST(Storage, AFolderIsCreatedOnlyWhenAsked) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/dadso");
    server::ErpServerOptions options = optionsFor(folder);
    // With create false a missing folder is an error, not a reason to create it.
    options.create = false;
    auto opened = server::ErpServer::open(options);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(opened.error().contains(QStringLiteral("não existe")))
        << opened.error().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A reader that may not write the folder, and a reader beside a writer that holds the write
// lock, both get their answer.
TEST(Storage, SelectsNeedNoWriteAccessAndNoWaitForAWriter) {
    QTemporaryDir dir;
    const QString folder = bookedFolder(dir);
    // The temporary directory gets mode 0755 so a child dropped to uid 65534 can still reach the
    // folder inside it.
    ASSERT_EQ(chmod(dir.path().toUtf8().constData(), 0755), 0);

    // Read-only: the folder and its files lose their write bits; root also drops its rights.
    for (const QString& path : QDir(folder).entryList(QDir::Files)) {
        // Files become 0444 and the folder 0555, so a non-root user can neither change files nor
        // add new ones.
        chmod(QDir(folder).filePath(path).toUtf8().constData(), 0444);
    }
    chmod(folder.toUtf8().constData(), 0555);
    const auto before = snapshot(folder);
    const int readOnly = inChild([&] {
        // Root ignores file modes, so under root the child drops to gid and uid 65534, the group
        // first because after setuid it may no longer change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 10;
        }
        auto opened = server::ErpServer::open(optionsFor(folder));
        if (!opened.ok()) {
            fprintf(stderr, "%s\n", opened.error().toUtf8().constData());
            return 11;
        }
        const auto rows =
            server::SqlExec(opened.value()->handle())
                .scalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.LOTE_ENTRADA"));
        // bookedFolder left three rows; any other count returns 12.
        return rows.asInteger() == 3 ? 0 : 12;
    });
    EXPECT_EQ(readOnly, 0);
    EXPECT_TRUE(snapshot(folder) == before);
    // Write bits are restored so the writer below can open the folder and the temporary directory
    // can be removed.
    chmod(folder.toUtf8().constData(), 0755);
    for (const QString& path : QDir(folder).entryList(QDir::Files)) {
        chmod(QDir(folder).filePath(path).toUtf8().constData(), 0644);
    }

    // A writer holds the lock for longer than the reader may wait.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    // The writer takes the write lock with BEGIN IMMEDIATE, deletes every row without committing,
    // signals ready, then waits on the release pipe while holding the lock.
    if (writer == 0) {
        auto opened = server::ErpServer::open(optionsFor(folder));
        const server::SqlExec sql(opened.value()->handle());
        sql.script(QStringLiteral("BEGIN IMMEDIATE"));
        sql.execute(QStringLiteral("DELETE FROM KORVA_PCP.LOTE_ENTRADA"));
        char c = 'r';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    QElapsedTimer took;
    took.start();
    server::ErpServerOptions options = optionsFor(folder);
    // With a 60 s busy time-out, the 5 s bound below shows the select does not wait for the lock,
    // and the 3 rows show it reads committed data, not the pending delete.
    options.busyTimeoutMs = 60000;
    auto reader = server::ErpServer::open(options);
    ASSERT_TRUE(reader.ok()) << reader.error().toStdString();
    EXPECT_EQ(server::SqlExec(reader.value()->handle())
                  .scalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.LOTE_ENTRADA"))
                  .asInteger(),
              3);
    EXPECT_LT(took.elapsed(), 5000);
    // The reader is closed before the writer is released; the writer then exits without
    // committing.
    reader.value().reset();
    (void)!write(release[1], &c, 1);
    int status = 0;
    waitpid(writer, &status, 0);
}

// A folder that must be migrated is refused, untouched, when any of its files may not be
// written: nothing is written before every file was checked.
TEST(Storage, AFolderToMigrateNeedsWriteAccessToEveryFileFirst) {
    QTemporaryDir dir;
    ASSERT_EQ(chmod(dir.path().toUtf8().constData(), 0755), 0);
    const QString folder = dir.path() + QStringLiteral("/antigo");
    {
        server::ErpServerOptions old = optionsFor(folder);
        // Opens with targetVersion 1, so the default open in the child meets a folder it has to
        // migrate.
        old.targetVersion = 1;
        auto opened = server::ErpServer::open(old);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    }
    // The folder stays writable; its database file does not.
    chmod((folder + QStringLiteral("/ERP.db")).toUtf8().constData(), 0444);
    const auto before = snapshot(folder);
    const int code = inChild([&] {
        if (geteuid() == 0) {
            // As root, the folder passes to uid 65534 so it stays writable for the dropped user,
            // while ERP.db stays root's and 0444.
            chown(folder.toUtf8().constData(), 65534, 65534);
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                return 10;
            }
        }
        auto opened = server::ErpServer::open(optionsFor(folder));
        if (opened.ok()) {
            return 11;
        }
        fprintf(stderr, "%s\n", opened.error().toUtf8().constData());
        // Passes only if the refusal names ERP.db and says it cannot be written; 11 means the
        // folder opened, 12 a different message.
        return opened.error().contains(QStringLiteral("ERP.db")) &&
                       opened.error().contains(QStringLiteral("não pode ser gravado"))
                   ? 0
                   : 12;
    });
    EXPECT_EQ(code, 0);
    // Nothing may change, not even in the writable folder, because the write check comes before
    // any write.
    EXPECT_TRUE(snapshot(folder) == before);
}

// Two blocks that read before they write queue for the write lock; one held for longer than
// the busy time-out ends in ORA-00054 naming the time waited.
TEST(Storage, WritingBlocksQueueAndALockHeldTooLongGivesOra00054) {
    QTemporaryDir dir;
    const QString folder = bookedFolder(dir);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        auto opened = server::ErpServer::open(optionsFor(folder));
        const server::SqlExec sql(opened.value()->handle());
        sql.script(QStringLiteral("BEGIN IMMEDIATE"));
        // Holds the write lock with an uncommitted update, then keeps it 1.5 s after signalling
        // ready before committing.
        sql.execute(QStringLiteral("UPDATE KORVA_PCP.LOTE_ENTRADA SET PESO = 1"));
        char c = 'r';
        (void)!write(ready[1], &c, 1);
        usleep(1500 * 1000);
        sql.script(QStringLiteral("COMMIT"));
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const QString block = QStringLiteral(
        "BEGIN UPDATE KORVA_PCP.LOTE_ENTRADA SET PESO = PESO + 1 WHERE ID_LOTE_ENTRADA = "
        "(SELECT min(ID_LOTE_ENTRADA) FROM KORVA_PCP.LOTE_ENTRADA); "
        "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 1); END;");
    {
        server::ErpServerOptions options = optionsFor(folder);
        // A 200 ms time-out, well under the writer's 1.5 s hold, so the block must give up.
        options.busyTimeoutMs = 200;
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        platform::db::Connection connection(QStringLiteral("BLOCO_CURTO"));
        connection.attach(opened.value()->handle());
        platform::db::Query q(connection);
        q.setSql(block);
        try {
            q.execute();
            ADD_FAILURE() << "the block did not wait for the lock";
        } catch (const platform::db::DbError& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-00054"))) << e.text().toStdString();
            // With a 200 ms time-out, the wait named in the message starts with "0.".
            EXPECT_TRUE(e.text().contains(QStringLiteral("esperado 0."))) << e.text().toStdString();
        }
        // A single statement that meets the lock shows Oracle's text, none of the engine's.
        q.setSql(QStringLiteral("UPDATE KORVA_PCP.LOTE_ENTRADA SET PESO = 2"));
        try {
            q.execute();
            ADD_FAILURE() << "the statement did not wait for the lock";
        } catch (const platform::db::DbError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT "
                                               "specified or timeout expired"));
        }
        connection.detach();
    }
    server::ErpServerOptions options = optionsFor(folder);
    // 20 s outlasts the writer's 1.5 s hold, so this block waits in line and then runs.
    options.busyTimeoutMs = 20000;
    auto opened = server::ErpServer::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    platform::db::Connection connection(QStringLiteral("BLOCO_LONGO"));
    connection.attach(opened.value()->handle());
    platform::db::Query q(connection);
    q.setSql(block);
    EXPECT_NO_THROW(q.execute());
    connection.detach();
    int status = 0;
    waitpid(writer, &status, 0);
    // The writer set every PESO to 1 and this block added 1 to one row, so the maximum is 2; the
    // refused attempts changed nothing.
    EXPECT_EQ(server::SqlExec(opened.value()->handle())
                  .scalar(QStringLiteral("SELECT max(PESO) FROM KORVA_PCP.LOTE_ENTRADA"))
                  .asFloat(),
              2);
}
