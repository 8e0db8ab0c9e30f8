// Two processes open one data folder again and again and write it at the same time, with
// blocks that read before they write: no open is refused, no block fails with ORA-00054 and
// no row is lost. The run lasts KORVA_TWO_PROCESS_SECONDS seconds (10 by default; the release
// check runs it for 60).

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

server::ErpServerOptions optionsFor(const QString& folder) {
    server::ErpServerOptions options;
    options.dataFolder = folder;
    options.user = QStringLiteral("OPERADOR");
    return options;
}

int runSeconds() {
    const int seconds = qEnvironmentVariableIntValue("KORVA_TWO_PROCESS_SECONDS");
    return seconds > 0 ? seconds : 10;
}

// One writer: until the time is up, opens the folder, runs a few blocks and closes it again.
// Reports its failures through stderr and the exit code; the number of blocks written goes
// to `count`.
[[noreturn]] void writer(const QString& folder, int process, int count) {
    QElapsedTimer clock;
    clock.start();
    int written = 0;
    while (clock.elapsed() < runSeconds() * 1000) {
        auto opened = server::ErpServer::open(optionsFor(folder));
        if (!opened.ok()) {
            fprintf(stderr, "open refused: %s\n", opened.error().toUtf8().constData());
            _exit(1);
        }
        platform::db::Connection connection(QStringLiteral("WRITER"));
        connection.attach(opened.value()->handle());
        for (int i = 0; i < 5; ++i) {
            const double key = process * 1000000.0 + written;
            platform::db::Query block(connection);
            // The UPDATE reads the table before the INSERTs write it.
            block.setSql(QStringLiteral(
                "BEGIN "
                "UPDATE KORVA_PCP.PRODUCAO_AUTOMATICA SET MENSAGEM_ERRO = 'visto' "
                "WHERE ID_PRODUCAO_AUTOMATICA = (SELECT max(ID_PRODUCAO_AUTOMATICA) FROM "
                "KORVA_PCP.PRODUCAO_AUTOMATICA); "
                "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA) VALUES (:K); "
                "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:K, 1); "
                "END;"));
            block.setFloat(QStringLiteral("K"), key);
            try {
                block.execute();
            } catch (const std::exception& e) {
                fprintf(stderr, "block failed: %s\n", e.what());
                _exit(2);
            }
            ++written;
        }
        connection.detach();
    }
    if (write(count, &written, sizeof written) != sizeof written) {
        _exit(3);
    }
    _exit(0);
}

}  // namespace

TEST(TwoProcesses, OpenAndWriteOneFolderWithoutRefusalOrLoss) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/dados");
    {
        auto created = server::ErpServer::open(optionsFor(folder));
        ASSERT_TRUE(created.ok()) << created.error().toStdString();
    }
    int counts[2][2];
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(pipe(counts[p]), 0);
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            writer(folder, p + 1, counts[p][1]);
        }
        close(counts[p][1]);
    }
    int total = 0;
    for (int p = 0; p < 2; ++p) {
        int status = 0;
        waitpid(children[p], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "writer " << p + 1 << " failed (see its message above)";
        int written = 0;
        EXPECT_EQ(read(counts[p][0], &written, sizeof written),
                  static_cast<ssize_t>(sizeof written));
        close(counts[p][0]);
        EXPECT_GT(written, 0);
        total += written;
    }
    auto opened = server::ErpServer::open(optionsFor(folder));
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    const server::SqlExec sql(opened.value()->handle());
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.PRODUCAO_AUTOMATICA"))
                  .asInteger(),
              total);
    EXPECT_EQ(sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA.CLAUSULA_IN")).asInteger(),
              total);
    std::printf("two processes wrote %d blocks in %d s\n", total, runSeconds());
}

// Two processes creating and opening one new folder at the same moment both get it; the one
// that comes second waits for the first instead of calling its half-made files foreign.
TEST(TwoProcesses, OpenANewFolderAtOnce) {
    for (int round = 0; round < 8; ++round) {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/novo");
        pid_t children[2];
        for (pid_t& child : children) {
            child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                auto opened = server::ErpServer::open(optionsFor(folder));
                if (!opened.ok()) {
                    fprintf(stderr, "open refused: %s\n", opened.error().toUtf8().constData());
                }
                _exit(opened.ok() ? 0 : 1);
            }
        }
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
}
