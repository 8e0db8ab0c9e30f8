#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The system's printers and print queues, through CUPS. The server is the one libcups finds:
// the environment variable CUPS_SERVER, the user's and the system's client.conf, else the
// local scheduler.
namespace platform::printing {

// The installed printers (queues) in the order the print system lists them; empty when it
// cannot be reached.
QStringList installedPrinters();

// The default printer; empty when there is none or the print system cannot be reached.
QString defaultPrinter();

// Sends `data` unchanged as one RAW document named `documentName` to `printer` (the default
// printer when empty). An error text when the printer is unknown or any step of the job fails.
Result<bool> printRaw(const QString& printer, const QString& documentName, const QByteArray& data);

// Places the file as a job in the queue of `printer` (the default printer when empty). Its bytes
// are queued unchanged (RAW), as the spooler takes a file copied into its spool folder.
enum class QueueStage {
    OpenPrinter,  // no such printer, or no default printer
    AddJob,       // the queue refused a new job
    Transfer,     // the file could not be read or its bytes not handed to the job
    Schedule,     // the job could not be closed and released for printing
};
struct QueueFailure {
    QueueStage stage;
    int code;  // the print system's last error code (an IPP status)
    QString detail;
};
std::optional<QueueFailure> queueFile(const QString& printer, const QString& filePath,
                                      const QString& title);

}  // namespace platform::printing
