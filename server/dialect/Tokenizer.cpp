#include "server/dialect/Tokenizer.h"

namespace server::dialect {

namespace {

bool isIdentifierStart(QChar c) {
    return c.isLetter();
}

bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

// The closing delimiter of an Oracle alternative quote q'[...]'.
QChar closingQuoteDelimiter(QChar open) {
    switch (open.unicode()) {
        case '[':
            return QLatin1Char(']');
        case '{':
            return QLatin1Char('}');
        case '(':
            return QLatin1Char(')');
        case '<':
            return QLatin1Char('>');
        default:
            return open;
    }
}

}  // namespace

std::vector<Token> tokenize(const QString& sql, QString* error) {
    std::vector<Token> tokens;
    const int n = static_cast<int>(sql.size());
    int i = 0;
    // at gives a null QChar past the end, so look-ahead never reads outside the text.
    auto at = [&](int k) { return k < n ? sql[k] : QChar(); };
    // Clears what was gathered, so a caller gets either every token or none.
    auto fail = [&](const QString& text) {
        if (error) {
            *error = text;
        }
        tokens.clear();
        return tokens;
    };

    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            // A line comment runs to the newline, which the blank check then skips; at the end of
            // the text it simply stops.
            while (i < n && sql[i] != QLatin1Char('\n')) {
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const int end = static_cast<int>(sql.indexOf(QLatin1String("*/"), i + 2));
            if (end < 0) {
                return fail(QStringLiteral("ORA-01742: comment not terminated properly"));
            }
            i = end + 2;
            continue;
        }

        Token token;
        token.position = i;

        // q'[...]' and N'...' literals.
        const bool alternativeQuote = (c == QLatin1Char('q') || c == QLatin1Char('Q')) &&
                                      at(i + 1) == QLatin1Char('\'') && i + 2 < n;
        const bool nationalQuote =
            (c == QLatin1Char('n') || c == QLatin1Char('N')) && at(i + 1) == QLatin1Char('\'');
        if (alternativeQuote) {
            // Bracket delimiters close with their partner, and any other character closes with
            // itself: q'[it's]' and q'!it's!' both give it's.
            const QChar close = closingQuoteDelimiter(sql[i + 2]);
            int k = i + 3;
            // The literal ends at the first closing delimiter followed by a quote; quotes inside
            // need no doubling.
            while (k + 1 < n && !(sql[k] == close && sql[k + 1] == QLatin1Char('\''))) {
                ++k;
            }
            if (k + 1 >= n) {
                return fail(QStringLiteral("ORA-01756: quoted string not properly terminated"));
            }
            token.kind = Token::Kind::String;
            token.text = sql.mid(i + 3, k - (i + 3));
            i = k + 2;
            tokens.push_back(std::move(token));
            continue;
        }
        if (c == QLatin1Char('\'') || nationalQuote) {
            int k = nationalQuote ? i + 2 : i + 1;
            QString value;
            bool closed = false;
            while (k < n) {
                if (sql[k] == QLatin1Char('\'')) {
                    // Two quotes in a row stand for one quote in the value, so 'it''s' gives it's.
                    if (at(k + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        k += 2;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
                value += sql[k];
                ++k;
            }
            if (!closed) {
                return fail(QStringLiteral("ORA-01756: quoted string not properly terminated"));
            }
            token.kind = Token::Kind::String;
            token.text = value;
            i = k;
            tokens.push_back(std::move(token));
            continue;
        }
        if (c == QLatin1Char('"')) {
            const int end = static_cast<int>(sql.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0) {
                return fail(QStringLiteral("ORA-01740: missing double quote in identifier"));
            }
            // Quoted identifiers hold no escape: the first closing double quote ends them, and an
            // empty one fails.
            if (end == i + 1) {
                return fail(QStringLiteral("ORA-01741: illegal zero-length identifier"));
            }
            token.kind = Token::Kind::QuotedId;
            token.text = sql.mid(i + 1, end - i - 1);
            token.upper = token.text;
            i = end + 1;
            tokens.push_back(std::move(token));
            continue;
        }
        // A number may start with '.', as in .5, and may carry an exponent, as in 1.5e+3.
        if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            int k = i;
            while (k < n && sql[k].isDigit()) {
                ++k;
            }
            // A '.' followed by another '.' is a range, not a decimal point.
            if (k < n && sql[k] == QLatin1Char('.') && at(k + 1) != QLatin1Char('.')) {
                ++k;
                while (k < n && sql[k].isDigit()) {
                    ++k;
                }
            }
            // An exponent is taken only when a digit follows the e and its optional sign; in 1e or
            // 1e+ the number ends before the e, which then starts a new word.
            if (k < n && (sql[k] == QLatin1Char('e') || sql[k] == QLatin1Char('E'))) {
                int e = k + 1;
                if (e < n && (sql[e] == QLatin1Char('+') || sql[e] == QLatin1Char('-'))) {
                    ++e;
                }
                if (e < n && sql[e].isDigit()) {
                    while (e < n && sql[e].isDigit()) {
                        ++e;
                    }
                    k = e;
                }
            }
            token.kind = Token::Kind::Number;
            token.text = sql.mid(i, k - i);
            token.upper = token.text;
            i = k;
            tokens.push_back(std::move(token));
            continue;
        }
        if (isIdentifierStart(c)) {
            int k = i + 1;
            while (k < n && isIdentifierPart(sql[k])) {
                ++k;
            }
            token.kind = Token::Kind::Word;
            token.text = sql.mid(i, k - i);
            token.upper = token.text.toUpper();
            i = k;
            tokens.push_back(std::move(token));
            continue;
        }
        // Bind parameters are :name, :1 or :"Quoted"; upper holds the name without the colon,
        // uppercased even when quoted.
        if (c == QLatin1Char(':') &&
            (isIdentifierPart(at(i + 1)) || at(i + 1) == QLatin1Char('"'))) {
            int k = i + 1;
            if (sql[k] == QLatin1Char('"')) {
                const int end = static_cast<int>(sql.indexOf(QLatin1Char('"'), k + 1));
                if (end < 0) {
                    return fail(QStringLiteral("ORA-01740: missing double quote in identifier"));
                }
                token.upper = sql.mid(k + 1, end - k - 1).toUpper();
                k = end + 1;
            } else {
                while (k < n && isIdentifierPart(sql[k])) {
                    ++k;
                }
                token.upper = sql.mid(i + 1, k - i - 1).toUpper();
            }
            token.kind = Token::Kind::Param;
            token.text = sql.mid(i, k - i);
            i = k;
            tokens.push_back(std::move(token));
            continue;
        }

        static const char* const twoCharSymbols[] = {
            "||", "<=", ">=", "<>", "!=", "^=", ":=", "=>", ".."};
        // At the last character the pair is one character long and so matches no two-character
        // symbol.
        const QString pair = sql.mid(i, 2);
        bool matched = false;
        for (const char* symbol : twoCharSymbols) {
            if (pair == QLatin1String(symbol)) {
                token.kind = Token::Kind::Symbol;
                token.text = pair;
                i += 2;
                matched = true;
                break;
            }
        }
        if (!matched) {
            static const QString single = QStringLiteral("(),.;+-*/=<>@%");
            if (!single.contains(c)) {
                // A character outside the basic plane is quoted whole, never half of it.
                const bool pair = c.isHighSurrogate() && at(i + 1).isLowSurrogate();
                return fail(QStringLiteral("ORA-00911: invalid character (%1)")
                                .arg(sql.mid(i, pair ? 2 : 1)));
            }
            token.kind = Token::Kind::Symbol;
            token.text = QString(c);
            ++i;
        }
        // Symbols are their own upper form.
        token.upper = token.text;
        tokens.push_back(std::move(token));
    }
    // An End token at the text's length closes every successful result, even for empty input.
    Token end;
    end.kind = Token::Kind::End;
    end.position = n;
    tokens.push_back(end);
    return tokens;
}

}  // namespace server::dialect
