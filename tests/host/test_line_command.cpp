// erp-host line run as a process: its refusals of a bad command line, a short stream on a
// packer line of a new folder with its summary, a reprocessing line that runs out of
// pre-labels, and runs that share a folder or are killed.

#include "tests/host/HostProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using host_test::erpHost;

TEST(LineCommand, RefusesABadCommandLine) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("dados"));
    struct Case {
        QStringList args;
        QString complaint;
    };
    const Case cases[] = {
        {{QStringLiteral("--line"), QStringLiteral("1"), QStringLiteral("--boxes"),
          QStringLiteral("3")},
         QStringLiteral("--data is required")},
        {{QStringLiteral("--data"), data, QStringLiteral("--line"), QStringLiteral("1"),
          QStringLiteral("--boxes"), QStringLiteral("0")},
         QStringLiteral("--boxes takes a whole number")},
        {{QStringLiteral("--data"), data, QStringLiteral("--line"), QStringLiteral("1"),
          QStringLiteral("--boxes"), QStringLiteral("2"), QStringLiteral("--printer-port"),
          QStringLiteral("70000")},
         QStringLiteral("--printer-port takes a whole number")},
        // The station would take a name this short for none and use the computer's name.
        {{QStringLiteral("--data"), data, QStringLiteral("--line"), QStringLiteral("1"),
          QStringLiteral("--boxes"), QStringLiteral("2"), QStringLiteral("--station"),
          QStringLiteral("AB")},
         QStringLiteral("--station \"AB\" is not a workstation name the station takes")},
    };
    for (const Case& c : cases) {
        const auto r = erpHost(QStringList{QStringLiteral("line")} + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.complaint)) << r.err.toStdString();
    }
    // A folder that is not there is refused, not made into a new plant, unless asked for.
    const auto mistyped =
        erpHost({QStringLiteral("line"), QStringLiteral("--data"), data, QStringLiteral("--line"),
                 QStringLiteral("2"), QStringLiteral("--boxes"), QStringLiteral("2"),
                 QStringLiteral("--module"), QStringLiteral(KORVA_MODULE_PATH)});
    EXPECT_EQ(mistyped.exitCode, 1) << mistyped.err.toStdString();
    EXPECT_TRUE(mistyped.err.contains(data)) << mistyped.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(data));
    // The manual line takes no boxes from a controller.
    const auto manual = erpHost(
        {QStringLiteral("line"), QStringLiteral("--data"), data, QStringLiteral("--create"),
         QStringLiteral("--line"), QStringLiteral("5"), QStringLiteral("--boxes"),
         QStringLiteral("2"), QStringLiteral("--module"), QStringLiteral(KORVA_MODULE_PATH)});
    EXPECT_EQ(manual.exitCode, 1);
    EXPECT_TRUE(manual.err.contains(QStringLiteral("not an automated line")))
        << manual.err.toStdString();
}

TEST(LineCommand, FeedsAPackerLineAndPrintsTheSummary) {
    QTemporaryDir dir;
    const auto r = erpHost(
        {QStringLiteral("line"), QStringLiteral("--data"), dir.filePath(QStringLiteral("dados")),
         QStringLiteral("--create"), QStringLiteral("--line"), QStringLiteral("2"),
         QStringLiteral("--boxes"), QStringLiteral("6"), QStringLiteral("--seed"),
         QStringLiteral("3"), QStringLiteral("--free-ports"), QStringLiteral("--printer-port"),
         QStringLiteral("0"), QStringLiteral("--label-pause-ms"), QStringLiteral("10"),
         QStringLiteral("--labels"), dir.filePath(QStringLiteral("etiquetas")),
         QStringLiteral("--module"), QStringLiteral(KORVA_MODULE_PATH)},
        {},
        {{QStringLiteral("QT_QPA_PLATFORM"), QString()}, {QStringLiteral("DISPLAY"), QString()}});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("(packer): 6 boxes"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("outcomes not as expected: 0")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("per box: median")));
    // Every label the summary counts is a job stored in the folder.
    const QRegularExpression labels(
        QStringLiteral("labels received: (\\d+) \\(expected (\\d+)\\)"));
    const auto m = labels.match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    EXPECT_EQ(m.captured(1), m.captured(2));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("etiquetas"))).entryList(QDir::Files).size(),
              m.captured(1).toInt());
}

QStringList lineArgs(const QString& data, int line, int boxes, const QString& station) {
    return {QStringLiteral("line"),
            QStringLiteral("--data"),
            data,
            QStringLiteral("--line"),
            QString::number(line),
            QStringLiteral("--boxes"),
            QString::number(boxes),
            QStringLiteral("--station"),
            station,
            QStringLiteral("--free-ports"),
            QStringLiteral("--printer-port"),
            QStringLiteral("0"),
            QStringLiteral("--label-pause-ms"),
            QStringLiteral("10"),
            QStringLiteral("--module"),
            QStringLiteral(KORVA_MODULE_PATH)};
}

TEST(LineCommand, AReprocessingLineThatRunsOutOfPreLabelsStillSaysWhatCameOut) {
    QTemporaryDir dir;
    // Only good boxes: line 6 has 10 pre-labels, so the stream runs out before 12 boxes. The
    // label pause is left to the environment, as a benchmark sets it.
    const auto r = erpHost(
        {QStringLiteral("line"), QStringLiteral("--data"), dir.filePath(QStringLiteral("dados")),
         QStringLiteral("--create"), QStringLiteral("--line"), QStringLiteral("6"),
         QStringLiteral("--boxes"), QStringLiteral("12"), QStringLiteral("--good-only"),
         QStringLiteral("--free-ports"), QStringLiteral("--printer-port"), QStringLiteral("0"),
         QStringLiteral("--module"), QStringLiteral(KORVA_MODULE_PATH)},
        {}, {{QStringLiteral("KORVA_LABEL_PAUSE_MS"), QStringLiteral("0")}});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
    // A reprocessed box is booked on the order of a box of another line read before it: a
    // stream of the line's own pre-labels has none, so each box finds no order.
    EXPECT_TRUE(r.out.contains(QStringLiteral("booked: 0\n"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ERROR_0006: "))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("outcomes not as expected: 0")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("label pause 0 ms"))) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QStringLiteral("median -"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("has no fresh pre-label left (--print-pre-labels")))
        << r.err.toStdString();
}

// The ports and printer of a station as stored, to compare before and after runs.
QString storedSettings(const QString& data) {
    return erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data,
                    QStringLiteral("select id_linha_producao, port_automatizacao, timeout_pesagem "
                                   "from korva_pcp.linha_producao order by 1"),
                    QStringLiteral("select estacao, porta_impressora_1 from "
                                   "korva_pcp.parametro_balanca order by 1")})
        .out;
}

TEST(LineCommand, RunsOnOneFolderKeepToTheirLinesAndAKilledRunLeavesNoSettingChanged) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("dados"));
    // Both stations and the plant first, so that the settings compared are all there.
    for (const char* station : {"RUNA", "RUNB"}) {
        ASSERT_EQ(erpHost({QStringLiteral("demo"), QStringLiteral("--data"), data,
                           QStringLiteral("--station"), QString::fromLatin1(station)})
                      .exitCode,
                  0);
    }
    const QString before = storedSettings(data);

    // A long run on line 3, then a short one on line 2 while it goes on: each counts only
    // its own line's outcomes.
    QProcess longRun;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVA_SETTINGS"), QStringLiteral("/nonexistent/korva.ini"));
    longRun.setProcessEnvironment(env);
    longRun.start(QStringLiteral(ERP_HOST_PROGRAM),
                  lineArgs(data, 3, 100000, QStringLiteral("RUNA")) +
                      QStringList{QStringLiteral("--print-pre-labels")});
    ASSERT_TRUE(longRun.waitForStarted(10000));
    QString log;
    QElapsedTimer clock;
    clock.start();
    while (!log.contains(QStringLiteral("station started")) && clock.elapsed() < 30000 &&
           longRun.state() == QProcess::Running) {
        longRun.waitForReadyRead(200);
        log += QString::fromUtf8(longRun.readAllStandardOutput());
    }
    ASSERT_TRUE(log.contains(QStringLiteral("station started")))
        << log.toStdString() << longRun.readAllStandardError().toStdString();
    const auto shortRun = erpHost(lineArgs(data, 2, 8, QStringLiteral("RUNB")));
    EXPECT_EQ(shortRun.exitCode, 0) << shortRun.out.toStdString() << shortRun.err.toStdString();
    EXPECT_TRUE(shortRun.out.contains(QStringLiteral("outcomes not as expected: 0")));

    // Killed, the long run cannot put its ports back itself: the next run does.
    longRun.kill();
    longRun.waitForFinished(10000);
    EXPECT_NE(storedSettings(data), before);
    const auto next = erpHost(lineArgs(data, 2, 1, QStringLiteral("RUNB")));
    EXPECT_EQ(next.exitCode, 0) << next.out.toStdString() << next.err.toStdString();
    EXPECT_TRUE(next.out.contains(QStringLiteral("put back 2 settings a killed run had changed")))
        << next.out.toStdString();
    EXPECT_EQ(storedSettings(data), before);
    EXPECT_TRUE(QDir(data).entryList({QStringLiteral("line-runner-undo-*")}).isEmpty());
}

}  // namespace
