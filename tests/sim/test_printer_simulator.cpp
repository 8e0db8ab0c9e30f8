/*
 * Tests the label printer simulator, which takes print jobs over TCP or a pseudo-terminal and
 * records each job's bytes. Over TCP, a job is whatever one connection sends before it closes.
 * printOverTcp sends in small pieces, so the simulator must join them. Over the pseudo-terminal, a
 * job ends after idleMs of silence. File numbering continues after a job file already present in
 * the folder. Connections that carry no bytes are only counted, and with keepJobs off, only totals
 * stay in memory while the files are still written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "sim/PrinterSimulator.h"

namespace {

using namespace sim;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A missing file yields a marker no expected label equals, so the comparison fails and shows
    // why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void printOverTcp(quint16 port, const QByteArray& label) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(socket.waitForConnected(3000));
    // Pieces of 7 bytes split the first label, 25 bytes, into 7+7+7+4, so a job must be assembled
    // from several reads. flush pushes each piece out at once.
    for (qsizetype i = 0; i < label.size(); i += 7) {
        socket.write(label.mid(i, 7));
        socket.flush();
    }
    socket.disconnectFromHost();
    // The disconnect can finish immediately when nothing is pending, and waitForDisconnected would
    // return false on an already unconnected socket.
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        ASSERT_TRUE(socket.waitForDisconnected(3000));
    }
}

TEST(PrinterSimulator, StoresOneFilePerTcpJobNumberedOnFromTheFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A job of an earlier run stays, and numbering goes on after it.
    QFile earlier(folder.filePath(QStringLiteral("job-0007.prn")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("old");
    earlier.close();

    PrinterOptions options;
    options.folder = folder.path();
    auto printer = PrinterSimulator::start(options);
    ASSERT_TRUE(printer.ok()) << printer.error().toStdString();
    PrinterSimulator& p = *printer.value();
    ASSERT_GT(p.port(), 0);
    EXPECT_TRUE(p.devicePath().isEmpty());

    const QByteArray first("^XA^FO50,50^FDBox 1^FS^XZ");
    // A byte above 0x7F and the trailing CRLF must be stored exactly as sent.
    const QByteArray second("^XA^FDCaixa n\xba 2^FS^XZ\r\n");
    printOverTcp(p.port(), first);
    ASSERT_TRUE(p.waitForJobs(1, 3000));
    // A connection that sends nothing uses up no job number, so the second label becomes job-0009
    // and emptyConnections counts 1.
    printOverTcp(p.port(), QByteArray());
    printOverTcp(p.port(), second);
    ASSERT_TRUE(p.waitForJobs(2, 3000));

    const auto jobs = p.jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].number, 8);
    EXPECT_EQ(jobs[0].data, first);
    EXPECT_EQ(jobs[0].source, QStringLiteral("tcp"));
    EXPECT_EQ(jobs[0].path, folder.filePath(QStringLiteral("job-0008.prn")));
    EXPECT_EQ(fileBytes(jobs[0].path), first);
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("job-0009.prn"))), second);
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("job-0007.prn"))), QByteArray("old"));
    EXPECT_EQ(p.emptyConnections(), 1);
}

// A long run counts the jobs without keeping them, and still stores each in the folder.
TEST(PrinterSimulator, WithoutKeepingJobsCountsThemAndStoresTheFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrinterOptions options;
    options.folder = folder.path();
    options.keepJobs = false;
    auto printer = PrinterSimulator::start(options);
    ASSERT_TRUE(printer.ok()) << printer.error().toStdString();
    PrinterSimulator& p = *printer.value();

    const QByteArray first("^XA^FDBox 1^FS^XZ");
    const QByteArray second("^XA^FDBox 22^FS^XZ");
    printOverTcp(p.port(), first);
    printOverTcp(p.port(), second);
    ASSERT_TRUE(p.waitForJobs(2, 3000));

    EXPECT_TRUE(p.jobs().isEmpty());
    EXPECT_EQ(p.jobCount(), 2);
    // The byte total still counts jobs that are not kept: 17 + 18 = 35.
    EXPECT_EQ(p.bytesReceived(), first.size() + second.size());
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("job-0001.prn"))), first);
    EXPECT_EQ(fileBytes(folder.filePath(QStringLiteral("job-0002.prn"))), second);
}

TEST(PrinterSimulator, PseudoTerminalJobsEndAfterAPause) {
    PrinterOptions options;
    options.tcp = false;
    options.pseudoTerminal = true;
    // With TCP off, the pseudo-terminal is the only input, and 50 ms without data ends a job.
    options.idleMs = 50;
    auto printer = PrinterSimulator::start(options);
    ASSERT_TRUE(printer.ok()) << printer.error().toStdString();
    PrinterSimulator& p = *printer.value();
    // No TCP listener means the reported port is 0.
    EXPECT_EQ(p.port(), 0);
    QSerialPort port;
    port.setPortName(p.devicePath());
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.write("^XA^FDone");
    // The two writes follow each other within the 50 ms pause, so they form the single job
    // "^XA^FDone^FS^XZ".
    port.write("^FS^XZ");
    ASSERT_TRUE(port.waitForBytesWritten(1000));
    // Waiting for the first job before writing again keeps "two" from being joined to it.
    ASSERT_TRUE(p.waitForJobs(1, 3000));
    port.write("^XA^FDtwo^FS^XZ");
    ASSERT_TRUE(port.waitForBytesWritten(1000));
    ASSERT_TRUE(p.waitForJobs(2, 3000));
    const auto jobs = p.jobs();
    EXPECT_EQ(jobs[0].data, QByteArray("^XA^FDone^FS^XZ"));
    EXPECT_EQ(jobs[1].data, QByteArray("^XA^FDtwo^FS^XZ"));
    EXPECT_EQ(jobs[1].source, QStringLiteral("pty"));
    // Here, where no folder was set, the job carries no file path.
    EXPECT_TRUE(jobs[1].path.isEmpty());
}

TEST(PrinterSimulator, RefusesOptionsThatMakeNoPrinter) {
    PrinterOptions none;
    none.tcp = false;
    // These options are refused: no input channel at all, a pause of 0 ms, and a folder that
    // cannot be created.
    EXPECT_FALSE(PrinterSimulator::start(none).ok());
    PrinterOptions noPause;
    noPause.idleMs = 0;
    EXPECT_FALSE(PrinterSimulator::start(noPause).ok());
    PrinterOptions badFolder;
    badFolder.folder = QStringLiteral("/proc/no-such-folder/jobs");
    EXPECT_FALSE(PrinterSimulator::start(badFolder).ok());
}

}  // namespace
