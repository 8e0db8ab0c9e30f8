#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Result.h"
#include "sim/PseudoTerminal.h"
#include "sim/SocketService.h"

namespace sim {

struct PrinterOptions {
    // Where each job is stored as job-NNNN.prn, numbered on from the highest number already
    // there; created when missing. Empty keeps the jobs in memory only.
    QString folder;
    bool tcp = true;              // listen on 127.0.0.1
    bool pseudoTerminal = false;  // also take jobs on a pseudo-terminal, as a serial printer
    // On the pseudo-terminal, which has no connection to close, a job ends after this pause.
    int idleMs = 300;
    // Whether jobs() keeps every job with its bytes. A long run turns it off so that the
    // simulator's memory stays flat: the jobs are then only counted (and stored in the folder).
    bool keepJobs = true;
    // When above 0, each stored job is also drawn at this resolution (dots per inch) and
    // written beside its file as job-NNNN.png (and job-NNNN.txt listing what was not drawn).
    // Drawing needs a QGuiApplication.
    int pictureDpi = 0;
};

// A label printer: takes the bytes of each job over raw TCP (as a network printer's port 9100)
// or on a pseudo-terminal, and stores each job. A TCP job ends when its connection closes; a
// connection that sent nothing makes no job. Runs on a thread of its own; every call is safe
// from any thread and the waits block until the event or the time-out.
class PrinterSimulator : public SocketService {
public:
    struct Job {
        int number = 0;
        QByteArray data;
        QString path;          // the stored file; empty without a folder
        QString source;        // "tcp" or "pty"
        QStringList pictures;  // the PNG files drawn from it
    };

    static platform::Result<std::unique_ptr<PrinterSimulator>> start(PrinterOptions options,
                                                                     quint16 port = 0);
    ~PrinterSimulator() override;

    // The device path of the pseudo-terminal ("/dev/pts/N"), empty without one.
    QString devicePath() const;
    // The jobs kept (none when keepJobs is off).
    QList<Job> jobs() const;
    // Jobs received and the bytes they held, kept or not.
    int jobCount() const;
    qint64 bytesReceived() const;
    // Connections that closed without sending a byte.
    int emptyConnections() const;
    // Waits until jobCount() reaches count.
    bool waitForJobs(int count, int timeoutMs);

    // Called on the simulator's thread with each stored job (devsim prints a line per job).
    // Must not call back into the simulator.
    void setJobListener(std::function<void(const Job&)> listener);

protected:
    void onData(int fd, const std::string& bytes) override;
    void onClosed(int fd) override;
    void onWake() override;
    std::chrono::steady_clock::time_point nextDeadline() override;

private:
    explicit PrinterSimulator(PrinterOptions options);
    void finishJob(QByteArray data, const QString& source);
    int firstFreeNumber() const;

    const PrinterOptions options_;
    std::unique_ptr<PseudoTerminal> terminal_;
    int terminalFd_ = -1;             // the service's own copy of the terminal's master side
    std::map<int, QByteArray> open_;  // service thread only: bytes of each connection's job
    QByteArray terminalJob_;          // service thread only
    std::chrono::steady_clock::time_point lastTerminalByte_;  // service thread only

    mutable std::mutex lock_;
    std::condition_variable changed_;
    int nextNumber_ = 1;
    int emptyConnections_ = 0;
    int jobCount_ = 0;
    qint64 bytesReceived_ = 0;
    QList<Job> jobs_;
    std::function<void(const Job&)> listener_;
};

}  // namespace sim
