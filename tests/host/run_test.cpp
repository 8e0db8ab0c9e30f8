/*
 * Runs the station command inside the test process and checks the status text the station window
 * shows in each language, plus the exit codes for bad input. One QApplication serves the whole
 * suite. Each case starts a polling timer before calling runRunCommand, because that call returns
 * only once the station window is closed; the timer reads the window's status field and then
 * closes the window.
 */
#include "host/HostCommands.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs `erp-host run` in this process, as the ERP would, and reads the station's status line
// once it shows; closing the station ends the run.
class HostRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // argc and argv are static because QApplication keeps references to them for its whole
        // life; the application is made only if none exists yet, so suites in one binary share it.
        static int argc = 1;
        static char name[] = "erp-host";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) {
            new QApplication(argc, argv);
        }
        // Points settings at a file that does not exist, so the user's own settings cannot change
        // what the station shows.
        qputenv("KORVA_SETTINGS", "/nonexistent/korva.ini");
    }

    QString statusLineIn(const QString& language, int& exitCode) {
        QTemporaryDir dir;
        QString status;
        QTimer watcher;
        watcher.setInterval(20);
        // Every 20 ms the timer looks for the visible station window; once found, it copies the
        // status line (left empty if the field is absent), stops itself and closes the window,
        // which lets runRunCommand return.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible() && w->objectName() == QStringLiteral("F_ProducaoAutomatizada")) {
                    if (auto* line = w->findChild<QLineEdit*>(QStringLiteral("edtprogresso"))) {
                        status = line->text();
                    }
                    watcher.stop();
                    w->close();
                    return;
                }
            }
        });
        watcher.start();
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        exitCode =
            host::runRunCommand({QStringLiteral("--data"), dir.filePath(QStringLiteral("erp")),
                                 QStringLiteral("--station"), QStringLiteral("LINHA-TESTE"),
                                 QStringLiteral("--language"), language, QStringLiteral("--module"),
                                 QStringLiteral(KORVA_MODULE_PATH)},
                                out, err);
        EXPECT_TRUE(errText.isEmpty()) << errText.toStdString();
        EXPECT_TRUE(outText.contains(QStringLiteral("LINHA-TESTE"))) << outText.toStdString();
        return status;
    }
};

TEST_F(HostRun, OpensTheStationOnASeededDemoFolderInEachLanguage) {
    const struct {
        const char* language;
        const char* status;
    } cases[] = {
        {"1", "Aguardando iniciar o processo..."},
        {"2", "Esperando iniciar el proceso..."},
        {"3", "Waiting to start the process..."},
    };
    for (const auto& c : cases) {
        int exitCode = -1;
        EXPECT_EQ(statusLineIn(QString::fromLatin1(c.language), exitCode),
                  QString::fromUtf8(c.status))
            << c.language;
        EXPECT_EQ(exitCode, 0);
    }
}

TEST_F(HostRun, RefusesAMissingModuleAndBadArguments) {
    QTemporaryDir dir;
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    // A flag with no value is a usage error with code 2, while a module file that cannot be loaded
    // fails with code 1 and the message checked below.
    EXPECT_EQ(host::runRunCommand({QStringLiteral("--language")}, out, err), 2);
    EXPECT_EQ(host::runRunCommand({QStringLiteral("--data"), dir.path(), QStringLiteral("--module"),
                                   dir.filePath(QStringLiteral("nada.so"))},
                                  out, err),
              1);
    err.flush();
    EXPECT_TRUE(errText.contains(QStringLiteral("cannot load the station module")));
}

}  // namespace
