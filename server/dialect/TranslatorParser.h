#pragma once

// The parser behind translate(): a recursive-descent reader of the Oracle SQL the ERP sends,
// writing the SQLite text of each construct as it reads it. Internal to the translator.

#include "server/dialect/Tokenizer.h"
#include "server/dialect/Translation.h"
#include "server/dialect/Translator.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace server::dialect::detail {

// A translation failure; `text` is the Oracle-style error the caller receives.
struct TranslateError : std::runtime_error {
    explicit TranslateError(const QString& text)
        : std::runtime_error(text.toStdString()), text(text) {}
    QString text;
};

// What the client needs to know of an expression's type: whether it carries a date.
enum class SqlType { Unknown, Date, Other };

struct Scope;
struct TypeNode;
using TypePtr = std::shared_ptr<const TypeNode>;

// How the type of an expression follows from its parts. Column types are known only once the
// FROM clause (read after the select list) is, so the rule is kept and resolved at the end.
struct TypeNode {
    enum class Op {
        Known,     // `known`
        Column,    // the column `column` as written in `scope`
        FirstOf,   // the first of `parts` whose type is known (NVL, DECODE, CASE, GREATEST...)
        Plus,      // parts[0] + parts[1]: a date when either is one
        Minus,     // parts[0] - parts[1]: a date less a number is a date, less a date a number
        Subquery,  // the first column of the query whose select block has `scope`
    };
    Op op = Op::Known;
    SqlType known = SqlType::Unknown;
    int depth = 1;  // of the rule's tree
    QStringList column;
    const Scope* scope = nullptr;
    std::vector<TypePtr> parts;

    static TypePtr of(SqlType type);
    static TypePtr ofColumn(const QStringList& column, const Scope* scope);
    static TypePtr firstOf(std::vector<TypePtr> parts);
    static TypePtr arithmetic(bool plus, TypePtr left, TypePtr right);
    static TypePtr ofSubquery(const Scope* scope);
};

// One item of a FROM clause: a table or view (`tableSql`, as translated) or a subquery
// (`derived`, the scope of its first select block).
struct FromEntry {
    QString alias;           // the alias, or empty
    QStringList tableParts;  // the table's name as written, parts upper case
    QString tableSql;
    const Scope* derived = nullptr;
    bool ansiJoined = false;  // reached through an ANSI JOIN of the FROM item it belongs to
    int fromItem = 0;         // index of the comma-separated FROM item it belongs to
};

// One column of a select list; `star` for * (all entries) or t.* (`starQualifier`).
struct OutputColumn {
    QString name;
    TypePtr type;
    bool star = false;
    QStringList starQualifier;
};

// The names a select block sees: its FROM entries, then those of the enclosing blocks.
struct Scope {
    Scope* parent = nullptr;
    std::vector<FromEntry> from;
    std::vector<OutputColumn> outputs;
    // For the first block of a compound query: the blocks of its other members.
    std::vector<const Scope*> compoundMembers;
};

// A column reference as written, with the scope it was written in.
struct ColumnRef {
    QStringList parts;
    const Scope* scope = nullptr;
};

// Works out types and the FROM entry of columns from the scopes, asking the catalog for the
// columns of tables and views (once per table and statement).
class TypeResolver {
public:
    explicit TypeResolver(const Catalog& catalog) : catalog_(catalog) {}

    SqlType resolve(const TypePtr& type);
    // The types of a select block's result columns in order, * expanded; false when the
    // columns behind a * cannot be listed.
    bool outputTypes(const Scope* scope, std::vector<SqlType>* out);
    // The same for one block alone, without the other members of its compound query.
    bool ownOutputTypes(const Scope* scope, std::vector<SqlType>* out);
    // The index of the FROM entry of `ref.scope` that the column belongs to; -1 when it
    // belongs to none of them (a column of an enclosing block), -2 when that cannot be told.
    int entryOf(const ColumnRef& ref);

private:
    struct Column {
        QString name;
        SqlType type = SqlType::Unknown;
    };
    bool entryColumns(const FromEntry& entry, std::vector<Column>* out);
    bool derivedColumns(const Scope* inner, std::vector<Column>* out);
    SqlType columnType(const QStringList& parts, const Scope* scope);
    static bool matches(const FromEntry& entry, const QStringList& qualifier);

    const Catalog& catalog_;
    QHash<QString, std::optional<std::vector<Column>>> tables_;
    // The columns of each subquery in FROM, worked out once; an entry under way is empty.
    QHash<const Scope*, std::optional<std::vector<Column>>> derived_;
    int depth_ = 0;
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
    TypePtr type;  // null when unknown
    // Oracle's old outer join: the columns marked (+) and every column the expression reads;
    // `hasSubquery` because a column may not be outer-joined to a subquery.
    std::vector<ColumnRef> outerRefs;
    std::vector<ColumnRef> columnRefs;
    bool hasSubquery = false;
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
    Parser(const QString& source, std::vector<Token> tokens, const Catalog& catalog,
           Target target = Target::Embedded);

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

    // Every recursive construct enters one level; a statement nested deeper than any real one
    // fails with an error instead of exhausting the stack of the thread that translates it.
    static constexpr int kMaxNesting = 200;
    // SQLite nests a chain of operators (a + b + c ...) as deep as it is long and refuses more
    // than 1000 levels; a longer chain fails here, before any work grows with its square.
    static constexpr int kMaxTerms = 1000;
    void countTerm(int& terms) const;
    class Nesting {
    public:
        explicit Nesting(Parser& parser);
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& parser_;
    };

    // What differs between the targets (TranslatorTarget.cpp). Inside the parser these hide
    // the embedded forms of the same name below.
    bool postgres() const { return target_ == Target::Postgres; }
    // A name (table, column, alias) as the target stores it: PostgreSQL keeps Oracle's
    // upper-case names in lower case, and every other name exactly as written.
    QString quoteIdentifier(const QString& name) const;
    QString storedObjectName(const QStringList& parts) const;
    // The call of the engine's function `oraName` ("ORA_NVL"): korva_ora.nvl on PostgreSQL.
    QString engineFunction(const QString& oraName) const;
    // `sql`, our own text, with each ORA_X( call in it written as engineFunction gives it.
    QString engineSql(const QString& sql) const;
    // The value of the package variable `fullName`.
    QString variableRead(const QString& fullName) const;
    // A stored unit's full name ("KORVA.PKG.MEMBER") as a PostgreSQL function name.
    QString unitFunction(const QString& fullName) const;
    // The literal '' that Oracle reads as null.
    QString emptyString() const;
    // `e`, a bare NULL ('' or NULL) made a text on PostgreSQL: an argument of a function or of
    // ||, where PostgreSQL would otherwise not know which of a function's forms to call.
    Expr textNull(Expr e) const;
    // DUAL as a FROM item: one row, one column DUMMY holding 'X'.
    QString dualTable() const;
    // The name a subquery in FROM needs on PostgreSQL (with its leading blank); none on the
    // embedded engine.
    QString subqueryName();
    // A built-in that PostgreSQL answers natively as Oracle does (NVL, NVL2, DECODE), written
    // so; empty when `name` is none of them or the target is the embedded engine.
    QString nativeBuiltin(const QString& name, const std::vector<Expr>& args) const;
    // CREATE TABLE for PostgreSQL: Oracle's column types as the contract maps them.
    QString postgresTable();
    QString postgresAlterTable();
    QString postgresColumn();
    QString postgresColumnType();
    // A constraint of a column or (`ofTable`) of the table; empty when the parser stands at none.
    QString postgresConstraint(bool ofTable);
    // (name, ...) of a key.
    QString postgresNameList();
    bool atTableConstraint() const;
    // The column list of CREATE INDEX: expressions, each ASC or DESC.
    QString indexColumns();
    // Whether the statement is the embedded server's call that adds a schema's column checks
    // ("SELECT ORA_SCHEMA_COLUMN_CHECKS('SCHEMA')", which its migration scripts hold).
    bool isColumnChecksCall() const;

private:
    // Statements (TranslatorStatements.cpp).
    Translation translateBlock();
    void blockStatements(std::vector<Step>& steps);
    void blockStatement(std::vector<Step>& steps);
    QString procedureCall(const QString& name);
    // The DATE columns of the DML target the parser stands at (upper case), and all its
    // columns in order when `allColumns` is given; nothing when the table is unknown.
    QStringList targetDateColumns(QStringList* allColumns);
    // A value assigned to `column` (upper case), converted as Oracle converts it implicitly
    // when the column holds dates.
    Expr assignedValue(const QStringList& dateColumns, const QString& column);
    QString insertStatement();
    QString updateStatement();
    QString deleteStatement();
    QString alterSession();
    QString truncateStatement();
    void forUpdateClause();
    QString createStatement();
    QString definedTableName();
    QString passThrough();
    void prescanSequences();

    // Queries (TranslatorQuery.cpp).
    QString query();
    SelectBlock selectBlock();
    QString selectItem(bool* hasAggregate, bool* hasRownum, OutputColumn* column);
    Expr whereCondition(std::vector<Expr>* rownumComparisons, std::vector<Expr>* outerJoins);
    QStringList fromList();
    // The FROM clause with the tables marked by (+) in `conditions` as LEFT JOINs
    // (TranslatorOuterJoin.cpp).
    QString outerJoinedFrom(const QStringList& items, const std::vector<Expr>& conditions);
    // Whether each result column of the query read last carries dates.
    std::vector<bool> dateColumns();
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
    Expr outerJoinColumn(const QStringList& parts);
    void refuseOuterJoinIn(const Expr& e, const char* construct) const;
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
    Target target_ = Target::Embedded;
    int subqueryNames_ = 0;  // the subqueries named so far
    std::vector<QString> parameters_;
    QSet<QString> parameterSet_;
    // Sequences whose NEXTVAL the current statement asks for, and those it has drawn already:
    // every reference to such a sequence in one statement sees one value, as in Oracle.
    QSet<QString> nextvalSequences_;
    QSet<QString> drawnSequences_;
    // The statement ends in FOR UPDATE: it takes the write lock of its transaction.
    bool forUpdate_ = false;
    // The stored name of the table whose columns a CREATE TABLE or ALTER TABLE defines; its
    // type checks are renewed around the statement.
    QString definedTable_;
    Clause clause_ = Clause::Other;
    int nesting_ = 0;
    // The select blocks' scopes, owned here; `scope_` is the block being read, and
    // `lastQueryScope_` the first block of the query read last.
    std::vector<std::unique_ptr<Scope>> scopes_;
    Scope* scope_ = nullptr;
    Scope* lastQueryScope_ = nullptr;
    int fromItemIndex_ = 0;  // the comma-separated FROM item being read
    // The queries of the WITH clauses read so far, by name.
    QHash<QString, const Scope*> namedQueries_;
    TypeResolver resolver_{catalog_};
};

// Helpers shared by the translator's files.
QString quoteIdentifier(const QString& name);
// The stored name of a table, view or index written as `parts` ("SCHEMA.NAME" or "NAME").
QString storedObjectName(const QStringList& parts);
QString quoteString(const QString& value);
QString operand(const Expr& e);
Expr combine(const Expr& a, const Expr& b, const QString& sql);
// The type of a built-in function's result (upper-case name) from its arguments' types.
TypePtr builtinType(const QString& name, const std::vector<Expr>& args);
// Whether a type is a date without looking at any column (a date the translator sees alone).
bool isKnownDate(const TypePtr& type);
// Adds what `from` holds (ROWNUM, columns, aggregates, column references) to `into`.
void mergeFlags(Expr& into, const Expr& from);
// Words that end an expression or a name list and so are never taken as an alias.
bool isReservedWord(const QString& upper);

}  // namespace server::dialect::detail
