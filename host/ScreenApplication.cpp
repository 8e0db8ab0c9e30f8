/*
 * Starts the Qt screen application so that a display that cannot be reached ends the process with
 * a plain message instead of Qt's abort. missingDisplay checks the environment ahead of time
 * without touching Qt's platform. createScreenApplication installs screenStartHandler only while
 * the QApplication is being constructed, then puts the previous handler back.
 */
#include "host/ScreenApplication.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

constexpr char kHint[] =
    "erp-host: the station needs a display: run it in a graphical session (DISPLAY or "
    "WAYLAND_DISPLAY set), or choose a platform with QT_QPA_PLATFORM (offscreen shows nothing)\n";

// Holds the handler that was replaced during construction; non-fatal messages are forwarded to it,
// or formatted to stderr when there was none.
QtMessageHandler previousHandler = nullptr;

// Qt reports a platform it cannot start as a fatal message and then aborts; the process ends
// here first, plainly, with the reason Qt gave.
void screenStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, text);
        } else {
            std::fputs(qFormatLogMessage(type, context, text).toLocal8Bit().constData(), stderr);
            std::fputs("\n", stderr);
        }
        return;
    }
    std::fputs("erp-host: no screen could be opened: ", stderr);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fputs("\n", stderr);
    std::fputs(kHint, stderr);
    std::fflush(stderr);
    // _Exit ends the process at once, without running atexit handlers or destructors, so Qt never
    // reaches its own abort.
    std::_Exit(1);
}

}  // namespace

QString missingDisplay() {
    const QString platform =
        qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0).trimmed().toLower();
    const bool needsServer = platform.isEmpty() || platform == QLatin1String("xcb") ||
                             platform.startsWith(QLatin1String("wayland"));
    if (!needsServer) {
        return {};
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return {};
    }
    return QString::fromLatin1(kHint).mid(10).trimmed();  // without the "erp-host: " prefix
}

std::unique_ptr<QApplication> createScreenApplication(int& argc, char** argv) {
    previousHandler = qInstallMessageHandler(screenStartHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    // Restored right after construction, so fatal messages raised later are handled as they were
    // before.
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    return app;
}

}  // namespace host
