#include "host/HostCommands.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = host::runHost(QCoreApplication::arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
