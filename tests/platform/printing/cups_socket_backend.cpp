// A CUPS backend for the tests' private print server: sends a job's bytes unchanged to the
// device URI socket://host:port through the project's own printer port. The system's socket
// backend ships with the full CUPS package and its filters, which the tests do not need.

#include "platform/printing/PrinterPort.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

int main(int argc, char** argv) {
    if (argc == 1) {
        std::puts("network socket \"Unknown\" \"Raw TCP printer (tests)\"");
        return 0;
    }
    if (argc < 6 || argc > 7) {
        std::fputs("Usage: socket job-id user title copies options [file]\n", stderr);
        return 1;
    }
    const char* uri = std::getenv("DEVICE_URI");
    if (uri == nullptr) {
        std::fputs("ERROR: no DEVICE_URI\n", stderr);
        return 1;
    }
    QFile entrada;
    const bool aberto = argc == 7 ? (entrada.setFileName(QString::fromLocal8Bit(argv[6])),
                                     entrada.open(QIODevice::ReadOnly))
                                  : entrada.open(stdin, QIODevice::ReadOnly);
    if (!aberto) {
        std::fputs("ERROR: cannot read the job\n", stderr);
        return 1;
    }
    const QByteArray bytes = entrada.readAll();
    auto porta = platform::printing::PrinterPort::open(QString::fromLocal8Bit(uri));
    if (!porta || !porta.value()->write(bytes) || !porta.value()->close()) {
        std::fprintf(
            stderr, "ERROR: %s\n",
            (porta ? porta.value()->errorString() : porta.error()).toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
