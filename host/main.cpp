#include "host/HostCommands.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    // Only the station needs screens; the console runs without a display.
    std::unique_ptr<QCoreApplication> app;
    if (host::needsScreens(args)) {
        app = std::make_unique<QApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = host::runHost(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
