/*
 * Runs the SQL console on a pseudo-terminal, types into it as a person would and checks the
 * prompts, the output and the history file left behind. forkpty gives the child a terminal so the
 * console behaves interactively; readUntil gathers everything the child writes into one buffer,
 * and type sends the keystrokes.
 */
#include "tests/host/HostProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Reads the terminal's output until `marker` has appeared `count` times in all of it, or ten
// seconds passed.
bool readUntil(int fd, QByteArray& all, const QByteArray& marker, int count) {
    // The ten seconds count only polls that came back empty, so steady output can stretch the
    // wait; a read returning zero or an error, as when the child's side closes, ends the loop
    // early.
    for (int waited = 0; waited < 10000 && all.count(marker) < count;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 100);
        if (ready <= 0) {
            waited += 100;
            continue;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        all.append(buffer, n);
    }
    // The marker is counted over the whole buffer, not just new bytes, so callers pass the running
    // total, such as 2 for the second prompt.
    return all.count(marker) >= count;
}

void type(int fd, const char* text) {
    const ssize_t length = static_cast<ssize_t>(std::strlen(text));
    ASSERT_EQ(write(fd, text, static_cast<size_t>(length)), length);
}

// A person at a terminal gets a prompt, a numbered continuation line and a history that only
// they can read and that never keeps a password.
TEST(SqlConsoleTerminal, PromptsAndKeepsAPrivateHistory) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("d"));
    const auto init = host_test::erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data,
                                          QStringLiteral("--init-demo"), QStringLiteral("x")});
    ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    const QByteArray settings = QFile::encodeName(dir.filePath(QStringLiteral("korva.ini")));
    const QByteArray dataPath = QFile::encodeName(data);

    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The history file is looked for later in the same folder as this settings file.
        setenv("KORVA_SETTINGS", settings.constData(), 1);
        setenv("TERM", "xterm", 1);
        execl(ERP_HOST_PROGRAM, "erp-host", "sql", "--data", dataPath.constData(),
              static_cast<char*>(nullptr));
        // _exit, not exit, if the program cannot be started, so the child never runs the parent's
        // cleanup or test code.
        _exit(127);
    }
    QByteArray seen;
    EXPECT_TRUE(readUntil(master, seen, "SQL> ", 1)) << seen.toStdString();
    // A carriage return stands for Enter; a line without a semicolon leaves the statement open, so
    // the console answers with the numbered continuation prompt.
    type(master, "select 1 x\r");
    EXPECT_TRUE(readUntil(master, seen, "  2  ", 1)) << seen.toStdString();
    type(master, "from dual;\r");
    EXPECT_TRUE(readUntil(master, seen, "SQL> ", 2)) << seen.toStdString();
    type(master, "set role korva_user identified by errada;\r");
    EXPECT_TRUE(readUntil(master, seen, "SQL> ", 3)) << seen.toStdString();
    type(master, "exit\r");
    // Drains output until the child closes the terminal or the wait runs out, since no real marker
    // follows exit.
    readUntil(master, seen, "never", 1);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);  // the wrong role password failed
    EXPECT_TRUE(seen.contains("X\r\n1\r\n")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("ORA-01979")) << seen.toStdString();

    const QString history = dir.filePath(QStringLiteral("sql_history"));
    QFile file(history);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    EXPECT_TRUE(kept.contains("dual")) << kept.toStdString();
    EXPECT_FALSE(kept.contains("errada")) << kept.toStdString();
    // Any permission bit beyond owner read and write fails this check.
    EXPECT_EQ(QFileInfo(history).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());
}

}  // namespace
