/*
 * Lists the print system's printers and submits RAW jobs to them through libcups. Each public
 * function takes a fresh snapshot of the destinations in a local Destinations object, which frees
 * the list when it goes out of scope, and looks the printer up there, with an empty name meaning
 * the default destination. printRaw and queueFile follow the same job sequence: create a job,
 * start one RAW document, stream its bytes, then finish the document. printRaw reports only a
 * text, while queueFile also tags its failure with the stage reached and the last IPP status.
 */
#include "platform/printing/CupsPrinting.h"

#include <QFile>

#include <cups/cups.h>

#include <memory>

namespace platform::printing {

namespace {

// The destinations of the print system, freed when the list goes.
class Destinations {
public:
    // The count and the array come from a single call and both go back to cupsFreeDests. Copying
    // is deleted so that two objects can never free the same array.
    Destinations() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    ~Destinations() { cupsFreeDests(count_, dests_); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;

    // The printer named (instances aside), or the default one for an empty name.
    const cups_dest_t* find(const QString& name) const {
        if (name.isEmpty()) {
            // A null name asks libcups for the destination marked as default.
            return cupsGetDest(nullptr, nullptr, count_, dests_);
        }
        const QByteArray n = name.toUtf8();
        return cupsGetDest(n.constData(), nullptr, count_, dests_);
    }
    QStringList names() const {
        QStringList out;
        for (int i = 0; i < count_; ++i) {
            // Instances share their queue's name, so skipping them lists each queue once.
            if (dests_[i].instance == nullptr) {
                out << QString::fromUtf8(dests_[i].name);
            }
        }
        return out;
    }

private:
    int count_ = 0;
    cups_dest_t* dests_ = nullptr;
};

QString lastErrorText() {
    return QString::fromUtf8(cupsLastErrorString()) +
           QStringLiteral(" (%1)").arg(static_cast<int>(cupsLastError()));
}

}  // namespace

QStringList installedPrinters() {
    return Destinations().names();
}

QString defaultPrinter() {
    const Destinations dests;
    const cups_dest_t* d = dests.find(QString());
    return d ? QString::fromUtf8(d->name) : QString();
}

Result<bool> printRaw(const QString& printer, const QString& documentName, const QByteArray& data) {
    using R = Result<bool>;
    const Destinations dests;
    const cups_dest_t* dest = dests.find(printer);
    if (dest == nullptr) {
        return R::failure(printer.isEmpty() ? QStringLiteral("no default printer")
                                            : QStringLiteral("no printer ") + printer);
    }
    const QByteArray title = documentName.toUtf8();
    // cupsCreateJob returns 0 on failure and leaves the reason in cupsLastError; no job options
    // are passed.
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, title.constData(), 0, nullptr);
    if (job == 0) {
        return R::failure(lastErrorText());
    }
    // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
    // ready for the document's bytes.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job, title.constData(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
        // The error text is taken before cancelling, because the cancel request replaces the last
        // error.
        const QString error = lastErrorText();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job, 0);
        return R::failure(error);
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data.constData(),
                             static_cast<size_t>(data.size())) != HTTP_STATUS_CONTINUE) {
        const QString error = lastErrorText();
        // The open document request is closed first, so that the cancel can use the same
        // connection.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name);
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job, 0);
        return R::failure(error);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) != IPP_STATUS_OK) {
        return R::failure(lastErrorText());
    }
    return true;
}

std::optional<QueueFailure> queueFile(const QString& printer, const QString& filePath,
                                      const QString& title) {
    const Destinations dests;
    const cups_dest_t* dest = dests.find(printer);
    if (dest == nullptr) {
        return QueueFailure{QueueStage::OpenPrinter, static_cast<int>(cupsLastError()),
                            printer.isEmpty() ? QStringLiteral("no default printer")
                                              : QStringLiteral("no printer ") + printer};
    }
    const QByteArray name = title.toUtf8();
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, dest->name, name.constData(), 0, nullptr);
    if (job == 0) {
        return QueueFailure{QueueStage::AddJob, static_cast<int>(cupsLastError()), lastErrorText()};
    }
    auto failTransfer = [&](const QString& detail) {
        // The status code is read before the cancel, which would overwrite it.
        const int code = static_cast<int>(cupsLastError());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job, 0);
        return QueueFailure{QueueStage::Transfer, code, detail};
    };
    // The file is read only after the job exists. A missing or unreadable file therefore cancels
    // the job and is reported as a Transfer failure.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return failTransfer(file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return failTransfer(file.errorString());
    }
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, dest->name, job, name.constData(), CUPS_FORMAT_RAW,
                          1) != HTTP_STATUS_CONTINUE) {
        return failTransfer(lastErrorText());
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(),
                             static_cast<size_t>(bytes.size())) != HTTP_STATUS_CONTINUE) {
        const QString detail = lastErrorText();
        cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name);
        return failTransfer(detail);
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, dest->name) != IPP_STATUS_OK) {
        // Code and text are both captured before the cancel resets them.
        const int code = static_cast<int>(cupsLastError());
        const QString detail = lastErrorText();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, dest->name, job, 0);
        return QueueFailure{QueueStage::Schedule, code, detail};
    }
    return std::nullopt;
}

}  // namespace platform::printing
