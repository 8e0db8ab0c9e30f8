#pragma once

#include <QString>

#include <memory>

class QApplication;

namespace host {

// Why Qt cannot be expected to reach a screen from this process, or an empty text: the default
// platforms (xcb, wayland) need DISPLAY or WAYLAND_DISPLAY; a platform chosen through
// QT_QPA_PLATFORM that needs no display server (offscreen, vnc, eglfs ...) is taken as it is.
QString missingDisplay();

// Creates the application object of the screens. When Qt still cannot reach a screen (a
// DISPLAY that names no running server, say) the process ends with a clear message and exit
// code 1 instead of Qt's abort and core dump.
std::unique_ptr<QApplication> createScreenApplication(int& argc, char** argv);

}  // namespace host
