#pragma once

#include <QStringList>

namespace devsim {

// devsim demo: the simulators of every automated line of a data folder and its label printer
// in one process, fed with a stream of boxes from the folder's pre-labels. `args` starts with
// the program name. Returns the exit code.
int runDemo(const QStringList& args);

}  // namespace devsim
