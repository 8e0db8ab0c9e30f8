// The disk fills up while sequence values are drawn and blocks write two schemas: every
// block is whole or absent afterwards, nothing committed is lost, no value repeats. The full
// disk is SQLite's own: a VFS over the system's that fails every write once a byte budget is
// spent, as a full file system does (SQLITE_FULL).

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <climits>
#include <set>

namespace {

// Bytes still writable before the failing VFS reports a full disk; LLONG_MAX serves as no limit.
// Atomic because every file the VFS opens draws on it.
std::atomic<long long> budget{LLONG_MAX};

// A file of the failing VFS: our methods in front of the system VFS's file.
struct FullFile {
    // Must come first: SQLite passes the szOsFile block as sqlite3_file*, and realOf's cast relies
    // on base sitting at offset zero.
    sqlite3_file base;
    // The system VFS's own file, allocated in fullOpen and freed in fullClose.
    sqlite3_file* real;
};

sqlite3_vfs* systemVfs() {
    // Looked up once; every forwarded call goes to this VFS, and FullDisk makes it the default
    // again when it ends.
    static sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
    return vfs;
}

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<FullFile*>(f)->real;
}

int fullWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    // fetch_sub returns the balance before the charge, so a write fails unless it fits whole: with
    // 2000 left, a 4096-byte write fails and zeroes the budget, while a 1024-byte one passes and
    // leaves 976. Zeroing stops repeated failures from driving the value ever lower.
    if (budget.fetch_sub(amount) < amount) {
        budget = 0;
        return SQLITE_FULL;
    }
    return realOf(f)->pMethods->xWrite(realOf(f), data, amount, offset);
}

int fullTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}

int fullClose(sqlite3_file* f) {
    const int rc = realOf(f)->pMethods->xClose(realOf(f));
    sqlite3_free(realOf(f));
    return rc;
}

// Version 3 includes the shared-memory and memory-map entries, each forwarded unchanged; only
// xWrite is metered.
const sqlite3_io_methods kFullMethods = {
    3,
    fullClose,
    [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
        return realOf(f)->pMethods->xRead(realOf(f), p, n, o);
    },
    fullWrite,
    fullTruncate,
    [](sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) {
        return realOf(f)->pMethods->xFileSize(realOf(f), size);
    },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); },
    [](sqlite3_file* f, int* out) {
        return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
    },
    [](sqlite3_file* f, int op, void* arg) {
        return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
    },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
    [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
        return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
    },
    [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); },
    [](sqlite3_file* f, int deleteFlag) {
        return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
        return realOf(f)->pMethods->xFetch(realOf(f), offset, amount, out);
    },
    [](sqlite3_file* f, sqlite3_int64 offset, void* p) {
        return realOf(f)->pMethods->xUnfetch(realOf(f), offset, p);
    },
};

int fullOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<FullFile*>(f);
    // Cleared first because SQLite calls xClose after a failed xOpen only when pMethods is set, so
    // the early returns leave nothing to close twice.
    file->base.pMethods = nullptr;
    file->real = static_cast<sqlite3_file*>(sqlite3_malloc(systemVfs()->szOsFile));
    if (!file->real) {
        return SQLITE_NOMEM;
    }
    const int rc = systemVfs()->xOpen(systemVfs(), name, file->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(file->real);
        return rc;
    }
    file->base.pMethods = &kFullMethods;
    return SQLITE_OK;
}

// The failing VFS, made the default for the life of the object.
struct FullDisk {
    sqlite3_vfs vfs{};
    FullDisk() {
        vfs = *systemVfs();
        vfs.zName = "korva_full_disk";
        // Copying the system VFS keeps its other methods; the file size changes so SQLite
        // allocates a FullFile per open file.
        vfs.szOsFile = sizeof(FullFile);
        vfs.pAppData = nullptr;
        vfs.xOpen = fullOpen;
        // makeDflt 1 makes later opens, the server's included, use this VFS without naming it.
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FullDisk() {
        // The system VFS is made default again before this one is unregistered, so no later open
        // lands on a VFS that is gone.
        sqlite3_vfs_register(systemVfs(), 1);
        sqlite3_vfs_unregister(&vfs);
    }
};

server::ErpServerOptions optionsFor(const QString& folder) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    return options;
}

}  // namespace

TEST(DiskFull, BlocksAreWholeOrAbsentAndSequencesNeverRepeat) {
    const FullDisk disk;
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/dados");
    {
        auto created = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(created.ok()) << created.error().toStdString();
    }
    std::set<qint64> drawn;
    std::set<qint64> committed;
    int failures = 0;
    for (int trial = 0; trial < 12; ++trial) {
        {
            // No limit while opening, so the server's own setup writes cannot be the ones that
            // fail.
            budget = LLONG_MAX;
            auto opened = server::ErpServer::open(optionsFor(folder));
            ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
            platform::db::Connection connection(QStringLiteral("DISK_FULL"));
            connection.attach(opened.value()->handle());
            // The disk fills after a few kilobytes up to a few dozen blocks' worth.
            budget = 2000 + trial * 9000;
            try {
                for (int i = 0; i < 500; ++i) {
                    platform::db::Query draw(connection);
                    draw.setSql(
                        QStringLiteral("SELECT KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL ID FROM DUAL"));
                    draw.open();
                    const auto id = static_cast<qint64>(draw.field(QStringLiteral("ID")).asFloat());
                    // One set spans all trials, so a value handed out again after a failed write
                    // or a reopen is caught.
                    EXPECT_TRUE(drawn.insert(id).second) << "value " << id << " handed out twice";
                    platform::db::Query block(connection);
                    block.setSql(QStringLiteral(
                        "BEGIN "
                        "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, "
                        "MENSAGEM_ERRO) VALUES (:ID, 'bloco'); "
                        "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:ID, 1); "
                        "END;"));
                    block.setFloat(QStringLiteral("ID"), static_cast<double>(id));
                    block.execute();
                    // Recorded only after execute returns, so committed holds just the blocks the
                    // server reported done.
                    committed.insert(id);
                }
            } catch (const platform::db::DbError&) {
                ++failures;
            }
            // Lifted before detaching so writes made as the connection ends are not refused.
            budget = LLONG_MAX;
            connection.detach();
        }
        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(opened.ok()) << "trial " << trial << ": " << opened.error().toStdString();
        const server::SqlExec sql(opened.value()->handle());
        // Adds production rows with no matching clause row to clause rows with no matching
        // production row; any non-zero sum means one insert of a block survived without the other.
        EXPECT_EQ(sql.scalar(QStringLiteral(
                                 "SELECT (SELECT count(*) FROM KORVA_PCP.PRODUCAO_AUTOMATICA p "
                                 "WHERE NOT EXISTS (SELECT 1 FROM KORVA.CLAUSULA_IN c WHERE "
                                 "c.CHAVE = p.ID_PRODUCAO_AUTOMATICA)) + (SELECT count(*) FROM "
                                 "KORVA.CLAUSULA_IN c WHERE NOT EXISTS (SELECT 1 FROM "
                                 "KORVA_PCP.PRODUCAO_AUTOMATICA p WHERE "
                                 "p.ID_PRODUCAO_AUTOMATICA = c.CHAVE))"))
                      .asInteger(),
                  0)
            << "trial " << trial << ": a block is half there";
        // Every block ever committed must still have exactly one clause row after the reopen.
        for (const qint64 value : committed) {
            EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA.CLAUSULA_IN WHERE "
                                                "CHAVE = ?"),
                                 {platform::db::Value::fromInteger(value)})
                          .asInteger(),
                      1)
                << "trial " << trial << ": committed block " << value << " lost";
        }
    }
    // The disk did fill up in the trials.
    EXPECT_GT(failures, 6);
    // At least one block got through before a disk filled.
    EXPECT_GT(committed.size(), 0u);
}
