/*
 * Reads the console's lines either from a UTF-8 text stream over a device it owns, or from an
 * editline prompt that keeps a history of earlier lines. StreamLineInput ignores the prompt and
 * reads from a QTextStream built over its own device. TerminalLineInput loads the history file
 * when it is constructed and writes it back with owner-only permissions when it is destroyed.
 * Between those two points, every line it reads that passes its filter is added to editline's
 * process-wide history.
 */
#include "host/LineInput.h"

#include "platform/system/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringConverter>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#include <editline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// Passed to stifle_history, so memory, and the file written from it, keep at most the last 1000
// entries.
constexpr int kHistoryLines = 1000;

}  // namespace

StreamLineInput::StreamLineInput(std::unique_ptr<QIODevice> device)
    : device_(std::move(device)), stream_(std::make_unique<QTextStream>(device_.get())) {
    stream_->setEncoding(QStringConverter::Utf8);
}

StreamLineInput::~StreamLineInput() = default;

bool StreamLineInput::readLine(const QString& /*prompt*/, QString& line) {
    return stream_->readLineInto(&line);
}

TerminalLineInput::TerminalLineInput(const QString& historyFile) : historyFile_(historyFile) {
    // Results written to a file keep no prompts: they go to the terminal's error output.
    if (isatty(STDOUT_FILENO) != 1) {
        rl_outstream = stderr;
    }
    using_history();
    stifle_history(kHistoryLines);
    // A missing history file is skipped, so a first run starts with an empty history.
    if (!historyFile_.isEmpty() && QFileInfo(historyFile_).isFile()) {
        read_history(QFile::encodeName(historyFile_).constData());
    }
}

TerminalLineInput::~TerminalLineInput() {
    if (historyFile_.isEmpty()) {
        return;
    }
    // The history holds the statements a person typed: only its owner may read it.
    const QByteArray path = QFile::encodeName(historyFile_);
    QDir().mkpath(QFileInfo(historyFile_).absolutePath());
    // The umask strips group and other bits from a newly created file; the chmod afterwards also
    // narrows a file that already existed, since umask only affects creation.
    const mode_t previous = umask(077);
    write_history(path.constData());
    umask(previous);
    chmod(path.constData(), S_IRUSR | S_IWUSR);
}

bool TerminalLineInput::readLine(const QString& prompt, QString& line) {
    // readline returns a malloc'd buffer, or nullptr at end of input (Ctrl-D), which ends the
    // loop.
    char* text = readline(prompt.toLocal8Bit().constData());
    if (text == nullptr) {
        return false;
    }
    line = QString::fromLocal8Bit(text);
    std::free(text);
    // The match is on the whole line, case-insensitively, so even "SELECT identified_at FROM t"
    // stays out of the history.
    if (!line.trimmed().isEmpty() &&
        !line.contains(QLatin1String("IDENTIFIED"), Qt::CaseInsensitive)) {
        add_history(line.toLocal8Bit().constData());
    }
    return true;
}

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

QString consoleHistoryFile() {
    return QFileInfo(platform::system::settingsFilePath())
        .absoluteDir()
        .filePath(QStringLiteral("sql_history"));
}

}  // namespace host
