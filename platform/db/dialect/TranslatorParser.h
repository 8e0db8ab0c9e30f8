#pragma once

// The parser behind translate(): a recursive-descent reader of the Oracle SQL the ERP sends,
// writing the SQLite text of each construct as it reads it. Internal to the translator.

#include "platform/db/dialect/Tokenizer.h"
#include "platform/db/dialect/Translation.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace platform::db::dialect::detail {

// A translation failure; `text` is the Oracle-style error the caller receives.
struct TranslateError : std::runtime_error {
    explicit TranslateError(const QString& text)
        : std::runtime_error(text.toStdString()), text(text) {}
    QString text;
};

// A translated expression with what its enclosing constructs need to know about it.
struct Expr {
    QString sql;
    bool atomic = true;         // usable as an operand without parentheses
    bool rownum = false;        // exactly the ROWNUM pseudo-column (in a WHERE clause)
    bool hasRownum = false;     // ROWNUM occurs somewhere inside
    bool hasColumns = false;    // refers to a column or a subquery, so it is no constant
    bool hasAggregate = false;  // an aggregate function outside an OVER clause
    bool isNumber = false;      // a numeric literal, its value in `number`
    double number = 0;
    QString columnName;  // Oracle's name for the expression when it is a column or pseudo-column
    // A comparison of ROWNUM with a constant, turned around so that ROWNUM is on the left.
    bool rownumComparison = false;
    QString rownumOperator;
    QString boundSql;
    bool boundIsNumber = false;
    double boundNumber = 0;
    // Operands of an unparenthesised || chain, so that a || b || c becomes one call.
    QStringList concatParts;
};

// Which clause of a query block is being read: ROWNUM means something different in each.
enum class Clause { Other, SelectList, Where };

// One SELECT ... FROM ... block; `limit` is the row limit its ROWNUM conditions ask for.
struct SelectBlock {
    QString sql;
    QString limit;
};

class Parser {
public:
    Parser(const QString& source, std::vector<Token> tokens, const Catalog& catalog);

    Translation translateStatement();

    // Token access, shared by the parser's files.
    const Token& peek(int ahead = 0) const;
    const Token& next();
    bool acceptWord(const char* word);
    bool acceptSymbol(const char* symbol);
    void expectWord(const char* word, const char* oracleText);
    void expectSymbol(const char* symbol, const char* oracleText);
    bool atWord(const char* word, int ahead = 0) const { return peek(ahead).isWord(word); }
    bool atSymbol(const char* symbol, int ahead = 0) const { return peek(ahead).isSymbol(symbol); }
    bool atEnd() const { return peek().is(Token::Kind::End); }
    [[noreturn]] void unsupported(const QString& construct) const;
    [[noreturn]] void syntaxError(const char* oracleText) const;

private:
    // Statements (TranslatorStatements.cpp).
    Translation translateBlock();
    void blockStatements(std::vector<Step>& steps);
    void blockStatement(std::vector<Step>& steps);
    QString procedureCall(const QString& name);
    QString insertStatement();
    QString updateStatement();
    QString deleteStatement();
    QString alterSession();
    QString truncateStatement();
    void forUpdateClause();
    QString createStatement();
    QString passThrough();
    void prescanSequences();

    // Queries (TranslatorQuery.cpp).
    QString query();
    SelectBlock selectBlock();
    QString selectItem(bool* hasAggregate, bool* hasRownum);
    Expr whereCondition(std::vector<Expr>* rownumComparisons);
    QString fromList();
    QString fromItem();
    QString tableReference(bool dmlTarget);
    QString tableAlias();
    QString orderByList();
    QString windowSpec();
    QString fetchClause();
    QString rownumLimit(const std::vector<Expr>& comparisons) const;

    // Expressions (TranslatorExpr.cpp).
    Expr expression();
    Expr andCondition();
    Expr notCondition();
    Expr comparison();
    Expr additive();
    Expr multiplicative();
    Expr unary();
    Expr primary();
    Expr wordPrimary();
    Expr namePrimary();
    Expr functionCall(const QStringList& parts);
    Expr caseExpression();
    Expr castExpression();
    Expr trimExpression();
    Expr dateLiteral();
    std::vector<Expr> argumentList(bool* distinct, bool allowStar);
    QString parameter(const Token& token);
    QString sequenceCall(const QString& sequence);
    QStringList nameChain();
    QString subquery();

    // Oracle's name for an unaliased select-list expression: its text in upper case
    // without blanks.
    QString derivedName(size_t firstToken, size_t endToken) const;

    QString source_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    const Catalog& catalog_;
    std::vector<QString> parameters_;
    QSet<QString> parameterSet_;
    // Sequences whose NEXTVAL the current statement asks for, and those it has drawn already:
    // every reference to such a sequence in one statement sees one value, as in Oracle.
    QSet<QString> nextvalSequences_;
    QSet<QString> drawnSequences_;
    // The statement ends in FOR UPDATE: it takes the write lock of its transaction.
    bool forUpdate_ = false;
    Clause clause_ = Clause::Other;
};

// Helpers shared by the translator's files.
QString quoteIdentifier(const QString& name);
// The stored name of a table, view or index written as `parts` ("SCHEMA.NAME" or "NAME").
QString storedObjectName(const QStringList& parts);
QString quoteString(const QString& value);
QString operand(const Expr& e);
Expr combine(const Expr& a, const Expr& b, const QString& sql);
// Words that end an expression or a name list and so are never taken as an alias.
bool isReservedWord(const QString& upper);

}  // namespace platform::db::dialect::detail
