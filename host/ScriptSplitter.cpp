/*
 * Cuts SQL console input into statements, PL/SQL blocks, reruns and console commands. addLine
 * handles the cases that concern a whole line: a lone "/" and a command at the start of a unit.
 * Everything else goes to scan, which carries the comment and quote state from line to line,
 * appends text to buffer_ and calls complete at each ";" outside a block. complete uses isBlock,
 * whose answer is cached in blockState_ until the unit ends, to choose between Block and
 * Statement. split feeds a whole text line by line and then calls finish.
 */
#include "host/ScriptSplitter.h"

#include <QStringList>

namespace host {

namespace {

bool isWordChar(QChar c) {
    // "$" and "#" count as word characters, so a name such as A$B#1 is read as one word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

}  // namespace

QStringList leadingWords(const QString& text, int count) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Reading stops after `count` words, or at the first character that is neither blank nor a
    // word character. "CREATE OR REPLACE" with count 2 gives CREATE and OR; "(SELECT" gives no
    // word at all.
    while (i < n && words.size() < count) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(text.at(i))) {
                ++i;
            }
            words << text.mid(start, i - start).toUpper();
        } else {
            break;
        }
    }
    return words;
}

namespace {

bool startsPlSql(const QString& text) {
    // Six words reach past CREATE, OR, REPLACE and EDITIONABLE to the kind of unit, which is at
    // most the fifth word.
    const QStringList w = leadingWords(text, 6);
    if (w.isEmpty()) {
        return false;
    }
    if (w[0] == QLatin1String("BEGIN") || w[0] == QLatin1String("DECLARE")) {
        return true;
    }
    if (w[0] != QLatin1String("CREATE")) {
        return false;
    }
    qsizetype i = 1;
    // For "CREATE OR REPLACE NONEDITIONABLE TRIGGER t", i goes from 1 to 3 to 4 and w[4] is
    // TRIGGER, so the text is PL/SQL. "CREATE TABLE" reaches TABLE and is not.
    if (i + 1 < w.size() && w[i] == QLatin1String("OR") && w[i + 1] == QLatin1String("REPLACE")) {
        i += 2;
    }
    if (i < w.size() &&
        (w[i] == QLatin1String("EDITIONABLE") || w[i] == QLatin1String("NONEDITIONABLE"))) {
        ++i;
    }
    static const QStringList units = {QStringLiteral("FUNCTION"), QStringLiteral("PROCEDURE"),
                                      QStringLiteral("PACKAGE"),  QStringLiteral("TRIGGER"),
                                      QStringLiteral("TYPE"),     QStringLiteral("LIBRARY")};
    return i < w.size() && units.contains(w[i]);
}

enum class LineCommand { None, Command, Remark };

// Whether a line that opens a unit is one of the console's own commands.
LineCommand lineCommand(const QString& trimmed) {
    // A line opening with "@" is a command whatever follows it.
    if (trimmed.startsWith(u'@')) {
        return LineCommand::Command;
    }
    const QStringList w = leadingWords(trimmed, 2);
    if (w.isEmpty()) {
        return LineCommand::None;
    }
    // The word must be followed by a blank, a ";" or the end of the line.
    const qsizetype after = w[0].size();
    if (!trimmed.startsWith(w[0], Qt::CaseInsensitive)) {
        return LineCommand::None;
    }
    // "EXIT" and "EXIT;" and "EXIT 1" pass this check, while "EXIT(" does not.
    if (after < trimmed.size() && !trimmed.at(after).isSpace() && trimmed.at(after) != u';') {
        return LineCommand::None;
    }
    const QString& word = w[0];
    if (word == QLatin1String("REM") || word == QLatin1String("REMARK")) {
        return LineCommand::Remark;
    }
    static const QStringList commands = {QStringLiteral("EXIT"),   QStringLiteral("QUIT"),
                                         QStringLiteral("PROMPT"), QStringLiteral("WHENEVER"),
                                         QStringLiteral("SPOOL"),  QStringLiteral("SHOW"),
                                         QStringLiteral("DEFINE"), QStringLiteral("UNDEFINE")};
    if (commands.contains(word)) {
        return LineCommand::Command;
    }
    if (word == QLatin1String("SET")) {
        // SET ROLE and SET TRANSACTION are SQL; every other SET is a setting of the console.
        const QString second = w.size() > 1 ? w[1] : QString();
        const bool sql = second == QLatin1String("ROLE") ||
                         second == QLatin1String("TRANSACTION") ||
                         second.startsWith(QLatin1String("CONSTRAINT"));
        return sql ? LineCommand::None : LineCommand::Command;
    }
    return LineCommand::None;
}

QChar closingOf(QChar open) {
    // A bracket closes with its partner and any other character closes with itself, so q'[x]' ends
    // at "]" and q'!x!' ends at "!".
    switch (open.unicode()) {
        case u'[':
            return u']';
        case u'(':
            return u')';
        case u'{':
            return u'}';
        case u'<':
            return u'>';
        default:
            return open;
    }
}

}  // namespace

// Uses the same skipping as leadingWords, but any character that is not a blank or inside a
// comment counts as content.
bool hasSqlContent(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            return true;
        }
    }
    return false;
}

QString firstWord(const QString& text) {
    const QStringList w = leadingWords(text, 1);
    return w.isEmpty() ? QString() : w.first();
}

bool ScriptSplitter::pending() const {
    return inComment_ || !quoteEnd_.isNull() || hasSqlContent(buffer_);
}

bool ScriptSplitter::isBlock() {
    // Decided once per unit, from the text buffered when it is first asked, which is the first ";"
    // or the completion. At the ";" of "BEGIN x := 1;" the buffer holds "BEGIN x := 1", so the
    // unit is a block. complete resets the state to undecided.
    if (blockState_ < 0) {
        blockState_ = startsPlSql(buffer_) ? 1 : 0;
    }
    return blockState_ == 1;
}

void ScriptSplitter::complete(std::vector<ScriptUnit>& out) {
    const QString text = buffer_.trimmed();
    // A unit made only of blanks and comments yields nothing, but the state is reset all the same.
    if (hasSqlContent(text)) {
        out.push_back(
            {isBlock() ? ScriptUnit::Kind::Block : ScriptUnit::Kind::Statement, text, startLine_});
    }
    buffer_.clear();
    blockState_ = -1;
    pendingLines_ = 0;
}

void ScriptSplitter::addLine(const QString& line, std::vector<ScriptUnit>& out) {
    ++line_;
    if (!inComment_ && quoteEnd_.isNull()) {
        const QString trimmed = line.trimmed();
        // True while the buffer holds nothing but blanks and comments.
        const bool atStart = !hasSqlContent(buffer_);
        if (trimmed == QLatin1String("/")) {
            if (atStart) {
                // With nothing pending, "/" asks for a rerun, and any comments buffered before it
                // are dropped.
                buffer_.clear();
                out.push_back({ScriptUnit::Kind::Rerun, trimmed, line_});
            } else {
                // Otherwise "/" ends the pending unit, whether block or statement, and is not
                // added to its text.
                complete(out);
            }
            return;
        }
        if (atStart) {
            // Commands are recognised only before a unit has begun, so "EXIT" on the second line
            // of a statement is part of that statement.
            switch (lineCommand(trimmed)) {
                case LineCommand::Remark:
                    return;
                case LineCommand::Command:
                    buffer_.clear();
                    out.push_back({ScriptUnit::Kind::Command, trimmed, line_});
                    return;
                case LineCommand::None:
                    break;
            }
        }
    }
    scan(line, 0, out);
    if (pending()) {
        ++pendingLines_;
    } else {
        // Blank and comment lines between units belong to none of them.
        buffer_.clear();
        pendingLines_ = 0;
    }
}

void ScriptSplitter::scan(const QString& line, qsizetype from, std::vector<ScriptUnit>& out) {
    const qsizetype n = line.size();
    qsizetype segment = from;
    qsizetype i = from;
    auto append = [&](qsizetype end) {
        // startLine_ is set when the first text enters an empty buffer, so a unit that begins
        // after a ";" on the same line gets that same line number.
        if (buffer_.isEmpty()) {
            startLine_ = line_;
        }
        buffer_ += line.mid(segment, end - segment);
    };
    while (i < n) {
        if (inComment_) {
            const qsizetype end = line.indexOf(QStringLiteral("*/"), i);
            if (end < 0) {
                i = n;
            } else {
                inComment_ = false;
                i = end + 2;
            }
            continue;
        }
        if (!quoteEnd_.isNull()) {
            qsizetype end = line.indexOf(quoteEnd_, i);
            if (quoteQ_) {
                // A q-quote ends only at its closing character followed by a quote. In q'[a]b]'
                // the first "]" is followed by "b" and is skipped; the second is followed by the
                // quote, so i = end + 2.
                while (end >= 0 && (end + 1 >= n || line.at(end + 1) != u'\'')) {
                    end = line.indexOf(quoteEnd_, end + 1);
                }
            }
            if (end < 0) {
                i = n;
            } else {
                i = end + (quoteQ_ ? 2 : 1);
                quoteEnd_ = QChar();
                quoteQ_ = false;
            }
            continue;
        }
        const QChar c = line.at(i);
        const QChar next = i + 1 < n ? line.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            i = n;
        } else if (c == u'/' && next == u'*') {
            inComment_ = true;
            i += 2;
        } else if (c == u'\'') {
            // q'X...X' quoting: the q stands alone (or after N) as a word of its own.
            const bool qPrefix = i >= 1 && (line.at(i - 1) == u'q' || line.at(i - 1) == u'Q') &&
                                 (i < 2 || !isWordChar(line.at(i - 2)) ||
                                  ((line.at(i - 2) == u'n' || line.at(i - 2) == u'N') &&
                                   (i < 3 || !isWordChar(line.at(i - 3)))));
            // A q followed by a blank, or by the end of the line, opens a plain quote instead.
            if (qPrefix && !next.isNull() && !next.isSpace()) {
                quoteEnd_ = closingOf(next);
                quoteQ_ = true;
                i += 2;
            } else {
                quoteEnd_ = u'\'';
                quoteQ_ = false;
                ++i;
            }
        } else if (c == u'"') {
            quoteEnd_ = u'"';
            quoteQ_ = false;
            ++i;
        } else if (c == u';') {
            append(i);
            // In a block, the ";" is kept and the unit goes on. In a statement, the text before
            // the ";" is completed without it and scanning continues on the same line, so "a; b;"
            // yields two units.
            if (isBlock()) {
                buffer_ += c;
            } else {
                complete(out);
            }
            ++i;
            segment = i;
        } else {
            ++i;
        }
    }
    append(n);
    // Every line ends with "\n" in the buffer; complete trims the ends of the finished text.
    buffer_ += u'\n';
}

void ScriptSplitter::finish(std::vector<ScriptUnit>& out) {
    // The open comment and quote states are dropped, so an unterminated quote still yields its
    // text as a unit.
    inComment_ = false;
    quoteEnd_ = QChar();
    quoteQ_ = false;
    complete(out);
}

std::vector<ScriptUnit> ScriptSplitter::split(const QString& text) {
    ScriptSplitter splitter;
    std::vector<ScriptUnit> units;
    QString normalised = text;
    // Only CRLF pairs are turned into "\n"; a lone "\r" stays in the line. A text ending in "\n"
    // gives a last empty line, which adds nothing.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(u'\n');
    for (const QString& line : lines) {
        splitter.addLine(line, units);
    }
    splitter.finish(units);
    return units;
}

}  // namespace host
