#pragma once

#include <QStringList>

namespace devsim {

// The devsim commands of the line controllers and the label printer; `args` starts with the
// program name, followed by the command's options. Each returns the exit code.
int runPlc(const QStringList& args);
int runPacker(const QStringList& args);
int runConveyor(const QStringList& args);
int runPrinter(const QStringList& args);

}  // namespace devsim
