/*
 * Tests erp-host's command-line handling, mostly by running it as a child process with display
 * variables blanked or redirected. The cases cover help and usage text, bad run arguments refused
 * with exit code 2, a plain exit code 1 when no screen can be opened or the company is unknown,
 * and, in process, that applying a language switches Qt's own texts and the default locale.
 * erpHost takes arguments, optional standard input and environment overrides, and returns the exit
 * status, the exit code and the captured output.
 */
#include "tests/host/HostProcess.h"
#include "translations/Language.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host_test::erpHost;
using host_test::HostRun;

namespace {

// The environment of a machine without any display.
const QList<std::pair<QString, QString>> kNoDisplay = {
    {QStringLiteral("DISPLAY"), QString()},
    {QStringLiteral("WAYLAND_DISPLAY"), QString()},
    {QStringLiteral("QT_QPA_PLATFORM"), QString()}};

// A display number no X server on this machine holds: a server keeps a lock file and a socket
// under /tmp for each display it serves, so a number with neither names no running server.
QString unusedDisplay() {
    // The first number from 97 to 999 with neither a lock file nor a socket is taken.
    for (int n = 97; n < 1000; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
            return QStringLiteral(":%1").arg(n);
        }
    }
    // If every number in range is held, the last one is returned anyway.
    return QStringLiteral(":999");
}

QStringList words(const char* line) {
    // Splits on single spaces and drops empty parts, so "sql --help" becomes two words.
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

TEST(HostArguments, UsageAndHelpNeedNoDisplay) {
    // Help works in any position, even after a data folder that does not exist, and always ends
    // with exit code 0.
    for (const char* line : {"--help", "help", "sql --help", "demo --help", "run --help",
                             "run --data /nonexistent/x --help"}) {
        const HostRun run = erpHost(words(line), {}, kNoDisplay);
        EXPECT_EQ(run.exitCode, 0) << line << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("erp-host run --data DIR"))) << line;
        EXPECT_TRUE(run.out.contains(QStringLiteral("3 English"))) << line;
    }
    // With no arguments at all, usage goes to stderr with exit code 2.
    const HostRun none = erpHost({}, {}, kNoDisplay);
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("usage:")));
}

TEST(HostArguments, RunRefusesABadCommandLineBeforeAnyScreen) {
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"run", "--data DIR is required"},
        {"run --data d --language 4",
         "language 4 is not one of 1 (Portuguese), 2 (Spanish), 3 (English)"},
        {"run --data d --language pt", "language pt is not one of"},
        {"run --data d --language 0", "language 0 is not one of"},
        {"run --data d --company abc", "company abc is not a company code"},
        {"run --data d --company 0", "company 0 is not a company code"},
        {"run --data d extra", "unknown argument extra"},
        {"run --data d --colour red", "unknown option --colour"},
    };
    for (const auto& c : cases) {
        // Each line must be refused with exit code 2 and its message before any display is needed.
        const HostRun run = erpHost(words(c.line), {}, kNoDisplay);
        EXPECT_EQ(run.exitCode, 2) << c.line;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message)))
            << c.line << ": " << run.err.toStdString();
    }
}

// Without a display the station ends plainly, before touching the data folder; a display
// that names no running server ends the same way instead of Qt's abort.
TEST(HostArguments, RunWithoutADisplayEndsWithAClearMessage) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("d"));
    const HostRun none =
        erpHost({QStringLiteral("run"), QStringLiteral("--data"), data}, {}, kNoDisplay);
    EXPECT_EQ(none.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.err.contains(QStringLiteral("the station needs a display")))
        << none.err.toStdString();
    // The folder is checked after each run to prove that neither failure path creates it.
    EXPECT_FALSE(QDir(data).exists());

    // Forcing xcb with a free display number makes Qt try an X server that does not exist. The
    // process must still end normally with exit code 1 rather than abort.
    const HostRun unreachable = erpHost({QStringLiteral("run"), QStringLiteral("--data"), data}, {},
                                        {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                         {QStringLiteral("DISPLAY"), unusedDisplay()},
                                         {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
    EXPECT_EQ(unreachable.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(unreachable.err.contains(QStringLiteral("no screen could be opened")))
        << unreachable.err.toStdString();
    EXPECT_FALSE(QDir(data).exists());
}

TEST(HostArguments, RunRefusesACompanyTheFolderDoesNotHave) {
    QTemporaryDir dir;
    // The offscreen platform provides a screen without a display, so the run gets as far as
    // looking up company 99.
    const HostRun run =
        erpHost({QStringLiteral("run"), QStringLiteral("--data"), dir.filePath(QStringLiteral("d")),
                 QStringLiteral("--company"), QStringLiteral("99"), QStringLiteral("--station"),
                 QStringLiteral("x")},
                {}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("company 99 is not registered")))
        << run.err.toStdString();
}

// Qt's own dialogs speak the screens' language: its standard texts and the calendar's names.
TEST(HostArguments, QtsOwnTextsFollowTheLanguage) {
    // QApplication keeps references to argc and argv for its whole life, so they are static. The
    // application is created only if no other test made one, and it is never deleted.
    static int argc = 1;
    static char name[] = "erp-host";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        new QApplication(argc, argv);
    }
    const struct {
        int language;
        const char* cancel;
        const char* march;
    } cases[] = {
        {IdiomaPortugues, "Cancelar", "março"},
        {IdiomaEspanhol, "Cancelar", "marzo"},
        {IdiomaIngles, "Cancel", "March"},
    };
    for (const auto& c : cases) {
        aplicarIdioma(c.language);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                  QString::fromUtf8(c.cancel))
            << c.language;
        // monthName is 1-based, so 3 is March in the locale that the language set as the default.
        EXPECT_EQ(QLocale().monthName(3), QString::fromUtf8(c.march)) << c.language;
    }
    // Released, the module leaves no translation of its own in the host's application.
    removerTraducoes();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    // Portuguese is applied again so that later tests in this process start from it.
    aplicarIdioma(IdiomaPortugues);
}

}  // namespace
