#pragma once

#include <QString>

#include <vector>

namespace server::dialect {

// One lexical unit of Oracle SQL. Comments are dropped (a program tag such as /*PRG# 4902*/
// or an optimizer hint changes nothing in what a statement answers).
struct Token {
    enum class Kind {
        End,       // after the last token
        Word,      // unquoted identifier or keyword; `upper` holds it in upper case
        QuotedId,  // "Quoted Identifier"; `text` is the name without the quotes
        String,    // 'literal'; `text` is the value, quotes and '' escapes resolved
        Number,    // numeric literal as written
        Param,     // :name; `upper` holds the name without the colon, in upper case
        Symbol,    // operator or punctuation: ( ) , . ; + - * / || = <> != ^= < > <= >= := =>
    };
    Kind kind = Kind::End;
    QString text;
    QString upper;
    int position = 0;  // offset in the statement text

    bool is(Kind k) const { return kind == k; }
    bool isWord(const char* word) const {
        return kind == Kind::Word && upper == QLatin1String(word);
    }
    bool isSymbol(const char* symbol) const {
        return kind == Kind::Symbol && text == QLatin1String(symbol);
    }
};

// Splits a statement into tokens; the last token is always `End`. A literal, quoted
// identifier or comment left open, or a character that Oracle SQL does not use, fails with
// Oracle's error text in `error`.
std::vector<Token> tokenize(const QString& sql, QString* error);

}  // namespace server::dialect
