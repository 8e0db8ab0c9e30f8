#pragma once

#include <QString>

#include <memory>

class QIODevice;
class QTextStream;

namespace host {

// Where the SQL console reads its lines from.
class LineInput {
public:
    virtual ~LineInput() = default;
    // The next line without its line end; false at the end of the input. `prompt` is shown
    // first when the input is a person at a terminal.
    virtual bool readLine(const QString& prompt, QString& line) = 0;
    virtual bool interactive() const { return false; }
};

// Lines of a file or of a non-interactive standard input, in UTF-8.
class StreamLineInput : public LineInput {
public:
    explicit StreamLineInput(std::unique_ptr<QIODevice> device);
    ~StreamLineInput() override;
    bool readLine(const QString& prompt, QString& line) override;

private:
    std::unique_ptr<QIODevice> device_;
    std::unique_ptr<QTextStream> stream_;
};

// A person at a terminal: a prompt with line editing and a history of earlier lines (kept
// between runs in `historyFile`, owner-only; empty for none). A line that sets a password
// ("IDENTIFIED BY") never enters the history.
class TerminalLineInput : public LineInput {
public:
    explicit TerminalLineInput(const QString& historyFile);
    ~TerminalLineInput() override;
    bool readLine(const QString& prompt, QString& line) override;
    bool interactive() const override { return true; }

private:
    QString historyFile_;
};

// Whether standard input is a terminal.
bool standardInputIsTerminal();

// The console's history file: "sql_history" beside the host's settings file.
QString consoleHistoryFile();

}  // namespace host
