#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <vector>

namespace host {

// One unit of work of a console script.
struct ScriptUnit {
    enum class Kind {
        Statement,  // a SQL statement, without its closing ";"
        Block,      // an anonymous PL/SQL block or a stored unit's source, as written
        Rerun,      // "/" alone on a line with nothing pending: run the previous unit again
        Command,    // a line of the console itself (EXIT, QUIT, PROMPT, SET, WHENEVER ...)
    };
    Kind kind = Kind::Statement;
    QString text;
    int line = 0;  // the line of the input on which the unit begins, from 1

    bool operator==(const ScriptUnit&) const = default;
};

// Cuts console input into units the way the ERP's SQL tool reads a script:
// - ";" outside quotes and comments ends a SQL statement;
// - a PL/SQL unit (BEGIN, DECLARE, CREATE [OR REPLACE] FUNCTION, PROCEDURE, PACKAGE, TRIGGER,
//   TYPE) keeps its ";" and ends with a line holding only "/";
// - "/" alone on a line also ends a statement written without ";", and with nothing pending
//   it asks to run the previous unit again;
// - "--" comments run to the end of the line and "/* */" comments may span lines; texts in
//   single quotes (also q'[...]' quoting) and names in double quotes are never cut;
// - console commands (EXIT, QUIT, PROMPT, REM, SET other than SET ROLE / SET TRANSACTION,
//   WHENEVER, SPOOL, SHOW, DEFINE) take one line and are recognised only at the start of a
//   unit; REM lines are dropped;
// - comment lines before a unit are dropped, so a unit never begins with a comment line.
// Blank lines inside a statement are kept as part of it.
class ScriptSplitter {
public:
    // Feeds one line of input (without its line end) and appends the units it completes.
    void addLine(const QString& line, std::vector<ScriptUnit>& out);
    // The end of the input: a unit still open is completed as it stands.
    void finish(std::vector<ScriptUnit>& out);
    // Whether a unit has begun and is not yet complete (the prompt then shows a line number).
    bool pending() const;
    // The number of lines of the pending unit (0 when none).
    int pendingLines() const { return pending() ? pendingLines_ : 0; }

    // Cuts a whole text at once, as a script or a statement given on the command line.
    static std::vector<ScriptUnit> split(const QString& text);

private:
    void scan(const QString& line, qsizetype from, std::vector<ScriptUnit>& out);
    void complete(std::vector<ScriptUnit>& out);
    bool isBlock();

    QString buffer_;
    int line_ = 0;            // lines seen
    int startLine_ = 0;       // first line of the pending unit
    int pendingLines_ = 0;    // lines the pending unit spans
    bool inComment_ = false;  // inside /* */
    QChar quoteEnd_;          // the character that closes the open quote, or null
    bool quoteQ_ = false;     // the open quote is q'X...X' (closes with X followed by ')
    int blockState_ = -1;     // -1 undecided, 0 a statement, 1 a PL/SQL unit
};

// Whether the text holds anything but blanks and comments.
bool hasSqlContent(const QString& text);

// The first word of a SQL text after blanks and comments, in upper case ("" when none).
QString firstWord(const QString& text);
// The first `count` words of a text after blanks and comments, in upper case; stops at the
// first character that is neither a word character nor a blank.
QStringList leadingWords(const QString& text, int count);

}  // namespace host
