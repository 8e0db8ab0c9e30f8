#include "host/HostCommands.h"
#include "host/LabelCommand.h"
#include "host/LineCommand.h"
#include "host/ScreenApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Only the station needs screens; the console, the usage and the refusal of a bad command
    // line run without a display.
    std::unique_ptr<QCoreApplication> app;
    if (host::isLabelCommand(args)) {
        // Labels are drawn with fonts, which need a Qt Gui application but no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else if (host::isLineCommand(args)) {
        // The line runner shows its station to nobody: Qt's offscreen platform needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
    } else if (host::needsScreens(args)) {
        if (const auto code = host::checkRunArguments(args.mid(1), out, err)) {
            return *code;
        }
        const QString missing = host::missingDisplay();
        if (!missing.isEmpty()) {
            err << "erp-host: " << missing << '\n';
            return 1;
        }
        app = host::createScreenApplication(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    const int code = host::runHost(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
