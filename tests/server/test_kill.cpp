// A process killed at random moments while it draws sequence values and runs blocks that
// write two schemas: every block is found whole or absent, no committed row is lost and no
// sequence value is handed out twice.

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks a child that opens the data folder, draws KORVA_PCP.SQ_LOTE_ENTRADA values and runs a
// block writing both schemas, reporting each value on a pipe before the block and again after
// execute() returns. The parent reads the pipe for a random time, kills the child with SIGKILL,
// drains what is left, then reopens the folder and checks it. The drawn and committed sets last
// across all 30 trials, so a value repeated in any later trial fails, and every committed id must
// survive every later kill. Child and parent open the folder with the same options.
server::ErpServerOptions optionsFor(const QString& folder) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    return options;
}

// The child: reports each value as it is drawn ("D<n>") and each block once committed
// ("C<n>"), until it is killed.
[[noreturn]] void work(const QString& folder, int reports) {
    auto opened = server::ErpServer::open(optionsFor(folder));
    if (!opened.ok()) {
        // Exit codes 3 and 4 differ from a signal death, so the parent's WIFSIGNALED check catches
        // a child that stopped on its own.
        _exit(3);
    }
    platform::db::Connection connection(QStringLiteral("KILL_TEST"));
    connection.attach(opened.value()->handle());
    for (;;) {
        platform::db::Query draw(connection);
        draw.setSql(QStringLiteral("SELECT KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL ID FROM DUAL"));
        draw.open();
        const qint64 id = static_cast<qint64>(draw.field(QStringLiteral("ID")).asFloat());
        const QByteArray drawn = "D" + QByteArray::number(id) + "\n";
        // The D line goes out before the block runs, so a value whose block the kill interrupts is
        // still recorded as drawn.
        if (write(reports, drawn.constData(), static_cast<size_t>(drawn.size())) < 0) {
            _exit(4);
        }
        platform::db::Query block(connection);
        block.setSql(QStringLiteral(
            "BEGIN "
            "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, MENSAGEM_ERRO) "
            "VALUES (:ID, 'bloco'); "
            "UPDATE KORVA_PCP.PRODUCAO_AUTOMATICA SET ID_LOTE_ENTRADA = :ID "
            "WHERE ID_PRODUCAO_AUTOMATICA = :ID; "
            "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:ID, 1); "
            "END;"));
        block.setFloat(QStringLiteral("ID"), static_cast<double>(id));
        block.execute();
        // Written only after execute() returns: a kill between the two leaves a committed row
        // unreported, which the checks allow, but never reports a row that was not committed.
        const QByteArray committed = "C" + QByteArray::number(id) + "\n";
        if (write(reports, committed.constData(), static_cast<size_t>(committed.size())) < 0) {
            _exit(4);
        }
    }
}

}  // namespace

TEST(Kill, BlocksAreWholeOrAbsentAndSequencesNeverRepeat) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/dados");
    {
        auto created = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(created.ok()) << created.error().toStdString();
    }
    // Kept outside the trial loop so uniqueness and durability are checked across every restart,
    // not only within one child.
    std::set<qint64> drawn;
    std::set<qint64> committed;
    constexpr int kTrials = 30;
    for (int trial = 0; trial < kTrials; ++trial) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            work(folder, fds[1]);
        }
        close(fds[1]);
        // Kill at a random moment once the child has started working.
        QByteArray reports;
        char buffer[4096];
        pollfd wait{fds[0], POLLIN, 0};
        // Waits up to 20 s for the first report, so the random delay only counts once the child
        // has opened the folder and drawn a value.
        const bool started = poll(&wait, 1, 20000) > 0;
        QElapsedTimer working;
        working.start();
        // bounded(80) gives 0 to 79 ms, so the kill can land before the first block, inside one,
        // or after several.
        const int delayMs = QRandomGenerator::global()->bounded(80);
        // Polling every 5 ms drains the pipe while waiting, so a full pipe cannot block the
        // child's writes.
        while (started && working.elapsed() < delayMs) {
            if (poll(&wait, 1, 5) > 0) {
                const ssize_t n = read(fds[0], buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                reports.append(buffer, n);
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        // After reaping, the child's write end is closed, so the drain below ends at EOF instead
        // of blocking.
        waitpid(child, &status, 0);
        // The child only ever ends by the kill: a failing statement would end it earlier.
        EXPECT_TRUE(WIFSIGNALED(status)) << "trial " << trial << ": exit " << WEXITSTATUS(status);
        for (;;) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            reports.append(buffer, n);
        }
        close(fds[0]);
        ASSERT_TRUE(started) << "trial " << trial << ": the child never worked";
        for (const QByteArray& line : reports.split('\n')) {
            // Skips the empty piece after the last newline and any line without a number.
            if (line.size() < 2) {
                continue;
            }
            const qint64 value = line.mid(1).toLongLong();
            if (line[0] == 'D') {
                EXPECT_TRUE(drawn.insert(value).second)
                    << "trial " << trial << ": value " << value << " handed out twice";
            } else {
                committed.insert(value);
            }
        }

        auto opened = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(opened.ok()) << "trial " << trial << ": " << opened.error().toStdString();
        const server::SqlExec sql(opened.value()->handle());
        // A block is whole (both schemas, the update applied) or absent.
        EXPECT_EQ(sql.scalar(QStringLiteral(
                                 "SELECT count(*) FROM KORVA_PCP.PRODUCAO_AUTOMATICA p "
                                 "WHERE p.ID_LOTE_ENTRADA IS NULL OR NOT EXISTS (SELECT 1 FROM "
                                 "KORVA.CLAUSULA_IN c WHERE c.CHAVE = p.ID_PRODUCAO_AUTOMATICA)"))
                      .asInteger(),
                  0)
            << "trial " << trial;
        // The first query finds production rows missing the update or their CLAUSULA_IN row; this
        // one finds CLAUSULA_IN rows without a production row, so a half-written block is caught
        // from either side.
        EXPECT_EQ(
            sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA.CLAUSULA_IN c WHERE NOT EXISTS "
                                      "(SELECT 1 FROM KORVA_PCP.PRODUCAO_AUTOMATICA p WHERE "
                                      "p.ID_PRODUCAO_AUTOMATICA = c.CHAVE)"))
                .asInteger(),
            0)
            << "trial " << trial;
        // Nothing reported committed is lost.
        for (const qint64 value : committed) {
            // Covers values committed in this and every earlier trial, so a later kill that lost
            // older rows is also caught.
            EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM "
                                                "KORVA_PCP.PRODUCAO_AUTOMATICA WHERE "
                                                "ID_PRODUCAO_AUTOMATICA = ?"),
                                 {platform::db::Value::fromInteger(value)})
                          .asInteger(),
                      1)
                << "trial " << trial << ": committed block " << value << " lost";
        }
    }
    // Fails a run where every kill came before any block committed, which would leave the
    // durability checks empty.
    EXPECT_GT(committed.size(), 0u);
}
