/*
 * Turns one Oracle statement into a Translation. SET ROLE is picked off the raw text first. Any
 * other statement is tokenized and handed to detail::Parser, and the TranslateError it throws
 * becomes a failed Result carrying the Oracle error text. The parser walks the token vector with a
 * cursor that only next() moves and that stops on the final token, so lookahead past the end keeps
 * seeing that token. Its error text adds where the parse stood, and the nesting and term counters
 * turn over-deep or over-long input into an unsupported-construct error. splitScript reads the
 * same tokens, so a semicolon inside a literal, quoted name or comment never splits a statement.
 */
#include "server/dialect/Translator.h"

#include "server/dialect/TranslatorParser.h"

#include <QRegularExpression>

#include <optional>

namespace server::dialect {

namespace detail {

// Embedded double quotes are doubled, so any name, a"b included, comes out as one quoted
// identifier: "a""b".
QString quoteIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Every schema's objects live in one database file under the name "SCHEMA.NAME", so that a
// commit is atomic across schemas; SYS's objects (DUAL, the dictionary views) are the
// session's own and go unqualified.
QString storedObjectName(const QStringList& parts) {
    // Only a two-part name outside SYS is prefixed, with schema and name inside one pair of
    // quotes: KORVA.T gives "KORVA.T", not "KORVA"."T". A single name, a SYS name or a chain of
    // three or more parts keeps its last part only.
    if (parts.size() == 2 && parts.front() != QLatin1String("SYS")) {
        return quoteIdentifier(parts.front() + QLatin1Char('.') + parts.back());
    }
    return quoteIdentifier(parts.back());
}

QString quoteString(const QString& value) {
    // SQLite reads a statement only up to its first NUL character; a literal holding one is
    // written as bytes instead.
    if (value.contains(QChar(0))) {
        // The value's UTF-8 bytes are written in hex: a string of 'a' followed by a NUL gives
        // CAST(X'6100' AS TEXT).
        return QStringLiteral("CAST(X'%1' AS TEXT)")
            .arg(QString::fromLatin1(value.toUtf8().toHex()));
    }
    QString escaped = value;
    // Single quotes are doubled: O'Brien gives 'O''Brien'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool isReservedWord(const QString& upper) {
    // Words that end an expression or a list: never a name, never an alias.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w :
             {"ALL",          "AND",    "ANY",       "AS",     "ASC",       "BETWEEN", "BY",
              "CONNECT",      "DESC",   "DISTINCT",  "ELSE",   "END",       "EXCEPT",  "FOR",
              "FROM",         "GROUP",  "HAVING",    "IN",     "INTERSECT", "INTO",    "IS",
              "LIKE",         "MINUS",  "NOT",       "OF",     "ON",        "OR",      "ORDER",
              "PRIOR",        "SELECT", "SET",       "SOME",   "START",     "THEN",    "TO",
              "UNION",        "UNIQUE", "USING",     "VALUES", "WHEN",      "WHERE",   "WITH",
              "JOIN",         "INNER",  "LEFT",      "RIGHT",  "FULL",      "CROSS",   "NATURAL",
              "OUTER",        "FETCH",  "OFFSET",    "PIVOT",  "UNPIVOT",   "MODEL",   "PARTITION",
              "SUBPARTITION", "SAMPLE", "RETURNING", "NULLS",  "KEEP",      "OVER",    "EXCEPTION",
              "BULK",         "ESCAPE"}) {
            set.insert(QString::fromLatin1(w));
        }
        return set;
    }();
    return words.contains(upper);
}

Parser::Parser(const QString& source, std::vector<Token> tokens, const Catalog& catalog,
               Target target)
    : source_(source), tokens_(std::move(tokens)), catalog_(catalog), target_(target) {}

const Token& Parser::peek(int ahead) const {
    // `ahead` counts from the cursor. Any position beyond the vector yields its last token, so
    // lookahead never reads out of range.
    const size_t at = pos_ + static_cast<size_t>(ahead);
    return at < tokens_.size() ? tokens_[at] : tokens_.back();
}

const Token& Parser::next() {
    const Token& t = peek();
    // The cursor never passes the last token. A next() there returns that token again without
    // moving, so a loop that reads until End cannot overrun.
    if (pos_ + 1 < tokens_.size()) {
        ++pos_;
    }
    return t;
}

bool Parser::acceptWord(const char* word) {
    if (atWord(word)) {
        next();
        return true;
    }
    return false;
}

bool Parser::acceptSymbol(const char* symbol) {
    if (atSymbol(symbol)) {
        next();
        return true;
    }
    return false;
}

void Parser::expectWord(const char* word, const char* oracleText) {
    // On a mismatch the cursor stays put, so the error names the token that was actually found.
    if (!acceptWord(word)) {
        syntaxError(oracleText);
    }
}

void Parser::expectSymbol(const char* symbol, const char* oracleText) {
    if (!acceptSymbol(symbol)) {
        syntaxError(oracleText);
    }
}

void Parser::unsupported(const QString& construct) const {
    // Always throws, so a caller needs no code after it. The message names the target, e.g.
    // "...not supported by the PostgreSQL server: CONNECT BY".
    throw TranslateError(
        QStringLiteral("ORA-00900: construct not supported by the %1 server: ")
            .arg(postgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("embedded")) +
        construct);
}

Parser::Nesting::Nesting(Parser& parser) : parser_(parser) {
    // The depth is raised before the check, so the first level past kMaxNesting is refused instead
    // of recursing further.
    if (++parser_.nesting_ > kMaxNesting) {
        parser_.unsupported(
            QStringLiteral("statement nested more than %1 levels deep").arg(kMaxNesting));
    }
}

void Parser::countTerm(int& terms) const {
    // `terms` belongs to the caller, so the limit applies to each operator chain, not to the whole
    // statement. The (kMaxTerms + 1)th operator of one chain fails.
    if (++terms > kMaxTerms) {
        unsupported(QStringLiteral("expression of more than %1 terms").arg(kMaxTerms));
    }
}

void Parser::syntaxError(const char* oracleText) const {
    // Describes the token at the cursor: the end as "(at the end of the statement)", a string as
    // (near 'abc'), a quoted name in double quotes, anything else as written. A caller therefore
    // raises it before consuming the offending token.
    const Token& t = peek();
    QString where;
    switch (t.kind) {
        case Token::Kind::End:
            where = QStringLiteral(" (at the end of the statement)");
            break;
        case Token::Kind::String:
            where = QStringLiteral(" (near '%1')").arg(t.text);
            break;
        case Token::Kind::QuotedId:
            where = QStringLiteral(" (near \"%1\")").arg(t.text);
            break;
        default:
            where = QStringLiteral(" (near %1)").arg(t.text);
            break;
    }
    throw TranslateError(QString::fromLatin1(oracleText) + where);
}

QString Parser::derivedName(size_t firstToken, size_t endToken) const {
    QString name;
    // Covers the tokens in [firstToken, endToken), clamped to the vector. Words are upper-cased,
    // quoted names keep their quotes, and strings are upper-cased with spaces removed. For
    // example, nvl ( a , 'x y' ) gives NVL(A,'XY').
    for (size_t i = firstToken; i < endToken && i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        switch (t.kind) {
            case Token::Kind::Word:
                name += t.upper;
                break;
            case Token::Kind::QuotedId:
                name += QLatin1Char('"') + t.text + QLatin1Char('"');
                break;
            case Token::Kind::String: {
                QString literal = t.text.toUpper();
                literal.remove(QLatin1Char(' '));
                name += QLatin1Char('\'') + literal + QLatin1Char('\'');
                break;
            }
            case Token::Kind::Param:
                name += QLatin1Char(':') + t.upper;
                break;
            default:
                name += t.text;
                break;
        }
    }
    return name;
}

}  // namespace detail

namespace {

// The statement without the blanks and comments before its first word.
QStringView withoutLeadingComments(const QString& sql) {
    QStringView rest(sql);
    // Loops because blanks and comments may alternate. A comment left open empties the view, so
    // the caller sees no statement.
    for (;;) {
        rest = rest.trimmed();
        if (rest.startsWith(QLatin1String("--"))) {
            const auto end = rest.indexOf(QLatin1Char('\n'));
            rest = end < 0 ? QStringView() : rest.mid(end + 1);
        } else if (rest.startsWith(QLatin1String("/*"))) {
            const auto end = rest.indexOf(QLatin1String("*/"));
            rest = end < 0 ? QStringView() : rest.mid(end + 2);
        } else {
            return rest;
        }
    }
}

// SET ROLE role [IDENTIFIED BY password] becomes a call of the server's role procedure. It is
// read from the raw text, never tokenized: the password may hold any character, and no error
// of this statement may quote any part of it.
std::optional<platform::Result<Translation>> translateSetRole(const QString& sql, Target target) {
    static const QRegularExpression start(QStringLiteral(R"(^SET\s+ROLE\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString text = withoutLeadingComments(sql).toString();
    // The prefix alone decides that this is SET ROLE. From then on, text that does not fit the
    // full form is refused here and never reaches the tokenizer.
    if (!start.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The role is either a quoted name or an unquoted identifier. The optional password is either
    // a quoted string without double quotes or any run of non-blanks. Nothing may follow the
    // password.
    static const QRegularExpression form(
        QStringLiteral(R"(^SET\s+ROLE\s+("[^"]+"|[A-Za-z][A-Za-z0-9_$#]*))"
                       R"((?:\s+IDENTIFIED\s+BY\s+("[^"]*"|\S+))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text);
    if (!match.hasMatch()) {
        // The error text is fixed and quotes nothing from the statement.
        return platform::Result<Translation>::failure(
            QStringLiteral("ORA-00933: SQL command not properly ended"));
    }
    const auto unquote = [](const QString& name) {
        return name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2) : name;
    };
    const QString roleText = match.captured(1);
    // An unquoted role is upper-cased, while a quoted one keeps its case: set role ops gives
    // 'OPS', set role "Ops" gives 'Ops'.
    const QString role =
        roleText.startsWith(QLatin1Char('"')) ? unquote(roleText) : roleText.toUpper();
    // Without IDENTIFIED BY the group is empty and the password argument is SQL NULL. A quoted
    // empty password "" still has length 2 and is passed as ''.
    const bool hasPassword = match.capturedLength(2) > 0;
    Translation t;
    Step step;
    // A statement without result columns: nothing of it, the password least of all, can
    // appear as a column heading; it reports its outcome as any other non-query does.
    step.sql =
        (target == Target::Postgres
             ? QStringLiteral("SELECT FROM korva_ora.set_role(%1, %2)")
             : QStringLiteral("DELETE FROM temp.DUAL WHERE ORA_SET_ROLE(%1, %2) IS NOT NULL"))
            .arg(detail::quoteString(role), hasPassword
                                                ? detail::quoteString(unquote(match.captured(2)))
                                                : QStringLiteral("NULL"))
            .toUtf8()
            .toStdString();
    t.body.push_back(step);
    return platform::Result<Translation>(std::move(t));
}

}  // namespace

platform::Result<Translation> translate(const QString& oracleSql, const Catalog& catalog,
                                        Target target) {
    // Tried before tokenizing, so the password never reaches the tokenizer, whose errors quote
    // text.
    if (auto role = translateSetRole(oracleSql, target)) {
        return std::move(*role);
    }
    QString error;
    std::vector<Token> tokens = tokenize(oracleSql, &error);
    // A non-empty error means the tokens are not used.
    if (!error.isEmpty()) {
        return platform::Result<Translation>::failure(error);
    }
    detail::Parser parser(oracleSql, std::move(tokens), catalog, target);
    // The parser reports each failure by throwing TranslateError. This catch turns it into a
    // failed Result with the Oracle text.
    try {
        return parser.translateStatement();
    } catch (const detail::TranslateError& e) {
        return platform::Result<Translation>::failure(e.text);
    }
}

QStringList splitScript(const QString& script) {
    QString error;
    const std::vector<Token> tokens = tokenize(script, &error);
    QStringList statements;
    // `start` is the offset just past the previous semicolon, and a statement runs from there to
    // the next semicolon or End. For example, "a; ;b" gives "a" and "b", and the blank middle is
    // skipped because hasToken stays false.
    qsizetype start = 0;
    bool hasToken = false;
    for (const Token& t : tokens) {
        if (t.is(Token::Kind::End) || t.isSymbol(";")) {
            if (hasToken) {
                statements << script.mid(start, t.position - start).trimmed();
            }
            // Steps over the one-character semicolon.
            start = t.position + 1;
            hasToken = false;
        } else {
            hasToken = true;
        }
    }
    // A script the tokenizer refuses stays whole, so that its statement reports the error.
    if (!error.isEmpty() && !script.trimmed().isEmpty()) {
        return {script.trimmed()};
    }
    return statements;
}

}  // namespace server::dialect
