// erp-host line run as a process: its refusals of a bad command line, and a short stream on a
// packer line of a new folder with its summary.

#include "tests/host/HostProcess.h"

#include <QDir>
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
    };
    for (const Case& c : cases) {
        const auto r = erpHost(QStringList{QStringLiteral("line")} + c.args);
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.complaint)) << r.err.toStdString();
    }
    // The manual line takes no boxes from a controller.
    const auto manual =
        erpHost({QStringLiteral("line"), QStringLiteral("--data"), data, QStringLiteral("--line"),
                 QStringLiteral("5"), QStringLiteral("--boxes"), QStringLiteral("2"),
                 QStringLiteral("--module"), QStringLiteral(KORVA_MODULE_PATH)});
    EXPECT_EQ(manual.exitCode, 1);
    EXPECT_TRUE(manual.err.contains(QStringLiteral("not an automated line")))
        << manual.err.toStdString();
}

TEST(LineCommand, FeedsAPackerLineAndPrintsTheSummary) {
    QTemporaryDir dir;
    const auto r = erpHost(
        {QStringLiteral("line"), QStringLiteral("--data"), dir.filePath(QStringLiteral("dados")),
         QStringLiteral("--line"), QStringLiteral("2"), QStringLiteral("--boxes"),
         QStringLiteral("6"), QStringLiteral("--seed"), QStringLiteral("3"),
         QStringLiteral("--free-ports"), QStringLiteral("--printer-port"), QStringLiteral("0"),
         QStringLiteral("--label-pause-ms"), QStringLiteral("10"), QStringLiteral("--labels"),
         dir.filePath(QStringLiteral("etiquetas")), QStringLiteral("--module"),
         QStringLiteral(KORVA_MODULE_PATH)},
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

}  // namespace
