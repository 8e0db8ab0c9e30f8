// erp-host check and erp-host repair-sequences on real data folders, through the program.

#include "HostProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_test::erpHost;
using host_test::HostRun;

// Walks one data folder through creation, a check, loss of the sequence file, a refused run,
// repair and reuse; each step depends on the state the one before left.
TEST(StorageCommands, CheckReportsByFileAndRepairBringsALostSequenceFileBack) {
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    // --create makes the folder, and the insert draws one value from the sequence; the repair step
    // later finds 1000 as the largest key in use.
    const HostRun created =
        erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data, QStringLiteral("--create"),
                 QStringLiteral("INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA) "
                                "SELECT KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL FROM DUAL"),
                 QStringLiteral("COMMIT")});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();

    const HostRun healthy = erpHost({QStringLiteral("check"), QStringLiteral("--data"), data});
    EXPECT_EQ(healthy.exitCode, 0) << healthy.err.toStdString();
    EXPECT_EQ(healthy.out, QStringLiteral("ERP.db: ok\nORA_SEQUENCE.db: ok\n"));

    // With the sequence file gone, sql refuses to run, and its error names both the missing file
    // and the repair-sequences command.
    QFile::remove(data + QStringLiteral("/ORA_SEQUENCE.db"));
    const HostRun refused = erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data,
                                     QStringLiteral("SELECT 1 FROM DUAL")});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ORA_SEQUENCE.db")) &&
                refused.err.contains(QStringLiteral("repair-sequences")))
        << refused.err.toStdString();
    // check reports each file separately and exits 1, not 0, when one is missing.
    const HostRun lost = erpHost({QStringLiteral("check"), QStringLiteral("--data"), data});
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_TRUE(lost.out.contains(QStringLiteral("ORA_SEQUENCE.db: arquivo ausente")))
        << lost.out.toStdString();

    // Repair sets the sequence one past the highest key in the column it feeds: 1000 in use gives
    // 1001.
    const HostRun repaired =
        erpHost({QStringLiteral("repair-sequences"), QStringLiteral("--data"), data});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err.toStdString();
    EXPECT_TRUE(
        repaired.out.contains(QStringLiteral("KORVA_PCP.SQ_LOTE_ENTRADA: próximo valor "
                                             "1001 (maior em uso em "
                                             "KORVA_PCP.LOTE_ENTRADA.ID_LOTE_ENTRADA: "
                                             "1000)")))
        << repaired.out.toStdString();
    // NEXTVAL right after the repair must return the value the repair printed.
    const HostRun next = erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data,
                                  QStringLiteral("SELECT KORVA_PCP.SQ_LOTE_ENTRADA.NEXTVAL N "
                                                 "FROM DUAL")});
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_EQ(next.out, QStringLiteral("N\n1001\n"));
}

TEST(StorageCommands, AMistypedFolderIsReported) {
    QTemporaryDir dir;
    for (const char* command : {"check", "repair-sequences"}) {
        const HostRun run = erpHost({QString::fromLatin1(command), QStringLiteral("--data"),
                                     dir.path() + QStringLiteral("/nada")});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_TRUE(run.err.contains(QStringLiteral("não existe"))) << run.err.toStdString();
    }
    // Without --data the command is a usage error with exit code 2, apart from the exit code 1 for
    // a folder that does not exist.
    const HostRun usage = erpHost({QStringLiteral("check")});
    EXPECT_EQ(usage.exitCode, 2);
}
