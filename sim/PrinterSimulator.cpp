/*
 * Collects print jobs that arrive over loopback TCP connections or a pseudo-terminal, and stores,
 * counts and reports each one. start checks the options, opens the requested inputs, picks the
 * first free job number and only then starts the service thread. That thread feeds bytes to
 * onData, closed descriptors to onClosed and timed wake-ups to onWake, whose timing nextDeadline
 * sets. A TCP job is everything one connection sent before it closed; a pseudo-terminal job ends
 * after idleMs of silence or at the size cap. finishJob numbers, writes and counts each job under
 * lock_ and signals changed_ for waitForJobs, while open_ and the terminal buffer belong to the
 * service callbacks alone.
 */
#include "sim/PrinterSimulator.h"

#include "platform/zpl/ZplFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace sim {

namespace {

// A job larger than this is cut there: no label comes near it, and a runaway sender must not
// exhaust the memory.
constexpr qsizetype kMaxJob = 64 * 1024 * 1024;

}  // namespace

platform::Result<std::unique_ptr<PrinterSimulator>> PrinterSimulator::start(PrinterOptions options,
                                                                            quint16 port) {
    using R = platform::Result<std::unique_ptr<PrinterSimulator>>;
    if (!options.tcp && !options.pseudoTerminal) {
        return R::failure(QStringLiteral("a printer needs TCP, a pseudo-terminal or both"));
    }
    if (options.idleMs < 1) {
        return R::failure(QStringLiteral("the idle time that ends a job must be at least 1 ms"));
    }
    // mkpath also succeeds when the folder already exists, so an existing folder is reused.
    if (!options.folder.isEmpty() && !QDir().mkpath(options.folder)) {
        return R::failure(QStringLiteral("cannot create the folder \"%1\"").arg(options.folder));
    }
    std::unique_ptr<PrinterSimulator> printer(new PrinterSimulator(std::move(options)));
    if (printer->options_.tcp) {
        auto listening = printer->listenLoopback(port);
        if (!listening) {
            return R::failure(listening.error());
        }
    }
    if (printer->options_.pseudoTerminal) {
        auto terminal = PseudoTerminal::open();
        if (!terminal) {
            return R::failure(terminal.error());
        }
        printer->terminal_ = std::move(terminal).value();
        // The duplicate is a separate descriptor on the same master, so when the service closes
        // its copy, the terminal keeps its own, which its destructor closes later.
        printer->terminalFd_ = ::fcntl(printer->terminal_->masterDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (printer->terminalFd_ < 0) {
            return R::failure(QStringLiteral("cannot share the pseudo-terminal"));
        }
        printer->adopt(printer->terminalFd_);
    }
    // Numbering carries on after the files already in the folder, so a restarted printer never
    // reuses a name there.
    printer->nextNumber_ = printer->firstFreeNumber();
    // The thread starts only after every field above is set, so no callback sees a half-built
    // printer.
    printer->startThread();
    return printer;
}

PrinterSimulator::PrinterSimulator(PrinterOptions options) : options_(std::move(options)) {}

PrinterSimulator::~PrinterSimulator() {
    stopThread();
}

int PrinterSimulator::firstFreeNumber() const {
    if (options_.folder.isEmpty()) {
        return 1;
    }
    // For job-0007.prn and job-12.prn the highest is 12 and numbering resumes at 13; other names
    // are ignored, and a number too large for int parses as 0.
    static const QRegularExpression name(QStringLiteral("^job-(\\d+)\\.prn$"));
    int highest = 0;
    for (const QString& file : QDir(options_.folder).entryList(QDir::Files)) {
        const auto match = name.match(file);
        if (match.hasMatch()) {
            highest = std::max(highest, match.captured(1).toInt());
        }
    }
    return highest + 1;
}

QString PrinterSimulator::devicePath() const {
    return terminal_ ? terminal_->slavePath() : QString();
}

QList<PrinterSimulator::Job> PrinterSimulator::jobs() const {
    std::lock_guard guard(lock_);
    return jobs_;
}

int PrinterSimulator::jobCount() const {
    std::lock_guard guard(lock_);
    return jobCount_;
}

qint64 PrinterSimulator::bytesReceived() const {
    std::lock_guard guard(lock_);
    return bytesReceived_;
}

int PrinterSimulator::emptyConnections() const {
    std::lock_guard guard(lock_);
    return emptyConnections_;
}

bool PrinterSimulator::waitForJobs(int count, int timeoutMs) {
    std::unique_lock guard(lock_);
    // The predicate is checked before waiting, so a count already reached returns true at once;
    // false means the time-out passed first.
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return jobCount_ >= count; });
}

void PrinterSimulator::setJobListener(std::function<void(const Job&)> listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

void PrinterSimulator::onData(int fd, const std::string& bytes) {
    const QByteArray chunk(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The terminal has no close to end a job, so its bytes pile up until idleMs of silence or
    // kMaxJob.
    if (fd == terminalFd_) {
        terminalJob_ += chunk;
        lastTerminalByte_ = std::chrono::steady_clock::now();
        if (terminalJob_.size() >= kMaxJob) {
            finishJob(std::exchange(terminalJob_, {}), QStringLiteral("pty"));
        }
        return;
    }
    // operator[] creates the entry on a connection's first chunk.
    QByteArray& job = open_[fd];
    job += chunk;
    if (job.size() >= kMaxJob) {
        closeConnection(fd);
    }
}

void PrinterSimulator::onClosed(int fd) {
    if (fd == terminalFd_) {
        terminalFd_ = -1;
        if (!terminalJob_.isEmpty()) {
            finishJob(std::exchange(terminalJob_, {}), QStringLiteral("pty"));
        }
        return;
    }
    const auto it = open_.find(fd);
    // A connection that never sent data has no entry at all, and one with an entry but no bytes
    // counts the same way: as an empty connection, not a job.
    if (it == open_.end() || it->second.isEmpty()) {
        if (it != open_.end()) {
            open_.erase(it);
        }
        std::lock_guard guard(lock_);
        ++emptyConnections_;
        changed_.notify_all();
        return;
    }
    QByteArray data = std::move(it->second);
    open_.erase(it);
    finishJob(std::move(data), QStringLiteral("tcp"));
}

void PrinterSimulator::onWake() {
    if (!terminalJob_.isEmpty() &&
        std::chrono::steady_clock::now() >=
            lastTerminalByte_ + std::chrono::milliseconds(options_.idleMs)) {
        finishJob(std::exchange(terminalJob_, {}), QStringLiteral("pty"));
    }
}

// With nothing pending the service need not wake; otherwise it should wake idleMs after the last
// byte, for example 300 ms later.
std::chrono::steady_clock::time_point PrinterSimulator::nextDeadline() {
    if (terminalJob_.isEmpty()) {
        return std::chrono::steady_clock::time_point::max();
    }
    return lastTerminalByte_ + std::chrono::milliseconds(options_.idleMs);
}

void PrinterSimulator::finishJob(QByteArray data, const QString& source) {
    Job job;
    job.data = std::move(data);
    job.source = source;
    {
        std::lock_guard guard(lock_);
        // The number is taken under the lock, and the file is written outside it so that slow disk
        // work does not block readers.
        job.number = nextNumber_++;
    }
    if (!options_.folder.isEmpty()) {
        // The number is padded to at least four digits, so 7 gives job-0007.prn and 12345 gives
        // job-12345.prn.
        const QString path =
            QDir(options_.folder)
                .filePath(QStringLiteral("job-%1.prn").arg(job.number, 4, 10, QChar(u'0')));
        QFile file(path);
        // A job never replaces a file already there.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
            file.write(job.data) == job.data.size() && file.flush()) {
            // If the file exists or a write fails, path stays empty, yet the job is still counted
            // and reported below.
            job.path = path;
        }
        if (options_.pictureDpi > 0 && !job.path.isEmpty()) {
            QString png = job.path;
            // This swaps the last four characters, ".prn", so job-0007.prn becomes job-0007.png.
            png.replace(png.size() - 4, 4, QStringLiteral(".png"));
            const auto saved = platform::zpl::savePictures(job.data, options_.pictureDpi, png);
            job.pictures = saved.paths;
            if (!saved.error.isEmpty()) {
                qWarning().noquote() << "Label picture not written:" << saved.error;
            }
        }
    }
    std::lock_guard guard(lock_);
    ++jobCount_;
    bytesReceived_ += job.data.size();
    if (options_.keepJobs) {
        jobs_.append(job);
    }
    // The listener runs while lock_ is held, which is why it must not call back: any getter would
    // lock lock_ again on the same thread.
    if (listener_) {
        listener_(job);
    }
    changed_.notify_all();
}

}  // namespace sim
