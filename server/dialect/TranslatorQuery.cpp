// Queries: SELECT blocks, compound queries, FROM lists, ORDER BY and the ROWNUM row limits.

#include "server/dialect/TranslatorParser.h"

#include <cmath>
#include <limits>

namespace server::dialect::detail {

namespace {

// A row limit of "no limit" is kept as -1, as SQLite's LIMIT takes it.
qint64 literalLimit(const QString& op, double n) {
    // ROWNUM <= n lets through the rows numbered 1 to floor(n): 3.7 gives 3 and 0.5 gives 0. The
    // cap of 9.0e15 keeps the cast inside qint64.
    if (op == QLatin1String("<=")) {
        return n < 1 ? 0 : static_cast<qint64>(std::min(std::floor(n), 9.0e15));
    }
    if (op == QLatin1String("<")) {
        // ROWNUM < n lets through ceil(n) - 1 rows: 3.2 gives 4 - 1 = 3, 3 gives 2, and anything
        // up to 1 gives 0.
        return n <= 1 ? 0 : static_cast<qint64>(std::min(std::ceil(n), 9.0e15)) - 1;
    }
    if (op == QLatin1String("=")) {
        // Oracle numbers a row only once it has been accepted, so ROWNUM = n finds a row
        // only for n = 1.
        return n == 1 ? 1 : 0;
    }
    // ROWNUM > n for n below 1 holds for the first row and so for every row, giving -1 (no limit).
    // For n of 1 or more the first row fails, never gets numbered, and no row ever qualifies,
    // giving 0.
    if (op == QLatin1String(">")) {
        return n < 1 ? -1 : 0;
    }
    // ">="
    return n <= 1 ? -1 : 0;
}

}  // namespace

// Reads an optional WITH list, then one or more members joined by set operators, then ORDER BY,
// OFFSET/FETCH and FOR UPDATE, which all apply to the whole compound. Returns the SQL and leaves
// lastQueryScope_ at the first member's block.
QString Parser::query() {
    // Counts one nesting level, since a subquery anywhere below calls back into query().
    const Nesting nesting(*this);
    QString with;
    if (acceptWord("WITH")) {
        QStringList ctes;
        do {
            const Token& name = peek();
            if (!name.is(Token::Kind::Word) && !name.is(Token::Kind::QuotedId)) {
                syntaxError("ORA-00904: invalid identifier");
            }
            // Unquoted names are kept upper case, as Oracle stores them; quoted names are kept
            // exactly as written.
            const QString cteName = name.is(Token::Kind::Word) ? name.upper : name.text;
            QString cte = quoteIdentifier(cteName);
            next();
            // Tested before acceptSymbol consumes the parenthesis, so `renamed` records whether a
            // column list follows the name.
            const bool renamed = atSymbol("(");
            if (acceptSymbol("(")) {
                QStringList columns;
                do {
                    // Only the last part of each written name becomes a column name.
                    columns << quoteIdentifier(nameChain().back());
                } while (acceptSymbol(","));
                expectSymbol(")", "ORA-00907: missing right parenthesis");
                cte += QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
            }
            expectWord("AS", "ORA-00905: missing keyword");
            // subquery() leaves lastQueryScope_ at the first block of the named query, which the
            // next step registers.
            cte += QStringLiteral(" AS ") + subquery();
            // Its columns are those of its query, unless a list renames them.
            if (!renamed) {
                // Registered by its upper-case or quoted name, so tableReference can treat a later
                // FROM reference to it as that query's columns; a renamed query is left out and
                // its columns stay unknown.
                namedQueries_.insert(cteName, lastQueryScope_);
            }
            ctes << cte;
        } while (acceptSymbol(","));
        with = QStringLiteral("WITH ") + ctes.join(QStringLiteral(", ")) + QLatin1Char(' ');
    }

    struct Member {
        QString op;
        QString sql;
        QString limit;
        bool parenthesised = false;
    };
    // A member is either a parenthesised query, wrapped later as a subquery, or a plain select
    // block that may carry its own ROWNUM limit.
    auto term = [this]() {
        Member m;
        if (atSymbol("(")) {
            m.sql = subquery();
            m.parenthesised = true;
            return m;
        }
        if (!atWord("SELECT")) {
            syntaxError("ORA-00928: missing SELECT keyword");
        }
        const SelectBlock block = selectBlock();
        m.sql = block.sql;
        m.limit = block.limit;
        return m;
    };
    std::vector<Member> members{term()};
    // The query's columns are those of its first block.
    Scope* const firstScope = lastQueryScope_;
    for (;;) {
        QString op;
        if (acceptWord("UNION")) {
            op = acceptWord("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
        } else if (acceptWord("INTERSECT")) {
            op = QStringLiteral("INTERSECT");
        } else if (acceptWord("MINUS") || acceptWord("EXCEPT")) {
            // Oracle's MINUS is the standard EXCEPT in both targets.
            op = QStringLiteral("EXCEPT");
        } else {
            break;
        }
        Member m = term();
        m.op = op;
        members.push_back(m);
        // A column the first member leaves without a type (a NULL) takes the next member's.
        if (firstScope && lastQueryScope_) {
            firstScope->compoundMembers.push_back(lastQueryScope_);
        }
    }

    QString orderBy;
    if (atWord("ORDER")) {
        orderBy = QLatin1Char(' ') + orderByList();
    }
    const QString fetch = fetchClause();
    // Both words are needed, so FOR standing alone is left to the caller.
    if (atWord("FOR") && atWord("UPDATE", 1)) {
        forUpdateClause();
    }
    // Callers such as dateColumns and tableReference read the query's columns from here, and those
    // are the first member's, not the last one's.
    lastQueryScope_ = firstScope;

    QString sql = with;
    if (members.size() == 1) {
        const Member& m = members.front();
        // A lone parenthesised query becomes SELECT * FROM (...), followed by whatever name the
        // target needs for a subquery.
        sql += m.parenthesised ? QStringLiteral("SELECT * FROM ") + m.sql + subqueryName() : m.sql;
        sql += orderBy;
        // A block's ROWNUM limit and a FETCH clause would both produce a LIMIT, which a single
        // query cannot hold.
        if (!m.limit.isEmpty() && !fetch.isEmpty()) {
            unsupported(QStringLiteral("ROWNUM together with FETCH FIRST"));
        }
        if (!m.limit.isEmpty()) {
            sql += QStringLiteral(" LIMIT ") + m.limit;
        }
        return sql + fetch;
    }
    // The first member has an empty op, so no operator is written before it.
    for (const auto& m : members) {
        if (!m.op.isEmpty()) {
            sql += QLatin1Char(' ') + m.op + QLatin1Char(' ');
        }
        if (m.parenthesised) {
            sql += QStringLiteral("SELECT * FROM ") + m.sql + subqueryName();
        } else if (!m.limit.isEmpty()) {
            // SQLite takes a LIMIT only for the whole compound; a member's own limit goes
            // into a subquery of its own.
            sql += QStringLiteral("SELECT * FROM (") + m.sql + QStringLiteral(" LIMIT ") + m.limit +
                   QLatin1Char(')') + subqueryName();
        } else {
            sql += m.sql;
        }
    }
    return sql + orderBy + fetch;
}

void Parser::forUpdateClause() {
    // The caller has already checked that FOR UPDATE stands here.
    next();  // FOR
    next();  // UPDATE
    // The columns of OF are read and dropped, since the lock covers the whole transaction anyway.
    if (acceptWord("OF")) {
        do {
            nameChain();
        } while (acceptSymbol(","));
    }
    if (atWord("SKIP")) {
        unsupported(QStringLiteral("FOR UPDATE SKIP LOCKED"));
    }
    // WAIT takes one token, the number of seconds, which is skipped.
    if (acceptWord("WAIT")) {
        next();
    } else {
        acceptWord("NOWAIT");
    }
    // The embedded server locks the whole database file, not rows: the statement takes the
    // write lock for the transaction it runs in.
    forUpdate_ = true;
}

// Opens a new scope under the current one, reads the select list, FROM, WHERE, GROUP BY and
// HAVING, and turns any ROWNUM comparisons of the WHERE into the block's row limit. Before
// returning it restores the clause and scope and sets lastQueryScope_ to this block.
SelectBlock Parser::selectBlock() {
    expectWord("SELECT", "ORA-00928: missing SELECT keyword");
    const Clause saved = clause_;
    Scope* const enclosing = scope_;
    // Scopes are owned by scopes_ through unique_ptr, so the raw pointers held in FromEntry,
    // ColumnRef and TypeNode stay valid when the vector grows.
    scopes_.push_back(std::make_unique<Scope>());
    Scope* const scope = scopes_.back().get();
    scope->parent = enclosing;
    scope_ = scope;
    QString sql = QStringLiteral("SELECT ");
    bool distinct = false;
    // UNIQUE is Oracle's synonym for DISTINCT.
    if (acceptWord("DISTINCT") || acceptWord("UNIQUE")) {
        distinct = true;
        sql += QStringLiteral("DISTINCT ");
    } else {
        acceptWord("ALL");
    }

    // With this set, expressions in the list treat ROWNUM as a select-list value rather than a
    // row-limit condition.
    clause_ = Clause::SelectList;
    bool aggregates = false;
    bool rownumInList = false;
    QStringList items;
    do {
        OutputColumn column;
        items << selectItem(&aggregates, &rownumInList, &column);
        // Outputs are pushed in list order, which outputTypes relies on; their types stay rules
        // because FROM has not been read yet.
        scope->outputs.push_back(std::move(column));
    } while (acceptSymbol(","));
    clause_ = Clause::Other;
    if (atWord("INTO") || atWord("BULK")) {
        unsupported(QStringLiteral("SELECT INTO"));
    }
    expectWord("FROM", "ORA-00923: FROM keyword not found where expected");
    // FROM is read after the list but before WHERE, so WHERE's column references can be matched to
    // the scope's entries.
    const QStringList from = fromList();

    std::vector<Expr> rownums;
    std::vector<Expr> outerJoins;
    QString where;
    if (acceptWord("WHERE")) {
        clause_ = Clause::Where;
        where = whereCondition(&rownums, &outerJoins).sql;
        clause_ = Clause::Other;
    }
    // When (+) conditions were found, they are turned into joins of the FROM items instead of
    // being kept in the WHERE.
    sql +=
        items.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
        (outerJoins.empty() ? from.join(QStringLiteral(", ")) : outerJoinedFrom(from, outerJoins));
    if (!where.isEmpty()) {
        sql += QStringLiteral(" WHERE ") + where;
    }
    // CONNECT BY is checked both before and after GROUP BY, because Oracle accepts either order.
    if (atWord("CONNECT") || atWord("START")) {
        unsupported(QStringLiteral("CONNECT BY"));
    }
    bool grouped = false;
    if (atWord("GROUP") && atWord("BY", 1)) {
        next();
        next();
        if (atWord("ROLLUP") || atWord("CUBE") || atWord("GROUPING")) {
            unsupported(QStringLiteral("GROUP BY %1").arg(peek().upper));
        }
        QStringList keys;
        do {
            keys << expression().sql;
        } while (acceptSymbol(","));
        sql += QStringLiteral(" GROUP BY ") + keys.join(QStringLiteral(", "));
        grouped = true;
    }
    if (acceptWord("HAVING")) {
        sql += QStringLiteral(" HAVING ") + expression().sql;
        // A HAVING clause makes the block aggregated for the ROWNUM checks below, even when it has
        // no GROUP BY.
        aggregates = true;
    }
    if (atWord("CONNECT") || atWord("START")) {
        unsupported(QStringLiteral("CONNECT BY"));
    }
    if (atWord("MODEL")) {
        unsupported(QStringLiteral("MODEL"));
    }

    SelectBlock block;
    if (!rownums.empty()) {
        // Oracle numbers rows before it groups or removes duplicates; a LIMIT would count
        // them afterwards.
        if (distinct || grouped || aggregates) {
            unsupported(QStringLiteral(
                "ROWNUM in the WHERE clause of a query with DISTINCT, GROUP BY or aggregates"));
        }
        block.limit = rownumLimit(rownums);
    }
    if (rownumInList && (grouped || aggregates)) {
        unsupported(QStringLiteral("ROWNUM in the select list of a grouped query"));
    }
    clause_ = saved;
    scope_ = enclosing;
    // The enclosing query() and tableReference read this block's columns through lastQueryScope_.
    lastQueryScope_ = scope;
    block.sql = sql;
    return block;
}

// Translates one select item and fills `column` with its name and type rule. The aggregate and
// ROWNUM flags are only ever set, never cleared, so they accumulate over the whole list.
QString Parser::selectItem(bool* hasAggregate, bool* hasRownum, OutputColumn* column) {
    if (acceptSymbol("*")) {
        column->star = true;
        return QStringLiteral("*");
    }
    // t.* and schema.t.*
    for (int k = 0; peek(k).is(Token::Kind::Word) || peek(k).is(Token::Kind::QuotedId); k += 2) {
        if (!atSymbol(".", k + 1)) {
            break;
        }
        if (atSymbol("*", k + 2)) {
            const QStringList parts = nameChain();
            expectSymbol(".", "ORA-00936: missing expression");
            expectSymbol("*", "ORA-00936: missing expression");
            QStringList quoted;
            // schema.t.* names the table by its bare name, as every column reference does.
            for (const auto& p : parts.mid(parts.size() > 1 ? 1 : 0)) {
                quoted << quoteIdentifier(p);
            }
            column->star = true;
            column->starQualifier = parts;
            return quoted.join(QLatin1Char('.')) + QStringLiteral(".*");
        }
    }

    // The token range of the expression, used by derivedName when there is no alias.
    const size_t start = pos_;
    const Expr e = expression();
    const size_t end = pos_;
    *hasAggregate = *hasAggregate || e.hasAggregate;
    *hasRownum = *hasRownum || e.hasRownum;

    QString alias;
    if (acceptWord("AS")) {
        const Token& t = next();
        if (t.is(Token::Kind::Word)) {
            alias = t.upper;
        } else if (t.is(Token::Kind::QuotedId)) {
            alias = t.text;
        } else {
            syntaxError("ORA-00923: FROM keyword not found where expected");
        }
    } else if (peek().is(Token::Kind::QuotedId)) {
        alias = next().text;
    } else if (peek().is(Token::Kind::Word) && !isReservedWord(peek().upper)) {
        alias = next().upper;
    }
    // Oracle reports unquoted names in upper case and names an expression by its text.
    if (alias.isEmpty()) {
        // A plain column keeps its own name. Any other expression gets its text in upper case with
        // the blanks removed.
        alias = e.columnName.isEmpty() ? derivedName(start, end) : e.columnName;
    }
    column->name = alias;
    column->type = e.type;
    return e.sql + QStringLiteral(" AS ") + quoteIdentifier(alias);
}

// Reads the WHERE condition at its top level. When it is a pure AND chain, each ROWNUM comparison
// and each conjunct with (+) is moved into the two vectors, and only the remaining conjuncts are
// returned as SQL.
Expr Parser::whereCondition(std::vector<Expr>* rownumComparisons, std::vector<Expr>* outerJoins) {
    std::vector<Expr> conjuncts{notCondition()};
    int terms = 0;
    while (acceptWord("AND")) {
        // Counts the chain's terms against kMaxTerms.
        countTerm(terms);
        conjuncts.push_back(notCondition());
    }
    Expr result;
    // Once an OR follows, the AND-ed conjuncts read so far form its first alternative, since AND
    // binds tighter: a AND b OR c is (a AND b) OR c. Neither ROWNUM nor (+) can then be pulled out
    // of it, so both are refused.
    if (atWord("OR")) {
        result = conjuncts.front();
        for (size_t i = 1; i < conjuncts.size(); ++i) {
            result = combine(result, conjuncts[i],
                             operand(result) + QStringLiteral(" AND ") + operand(conjuncts[i]));
        }
        int alternatives = 0;
        while (acceptWord("OR")) {
            countTerm(alternatives);
            const Expr r = andCondition();
            result = combine(result, r, operand(result) + QStringLiteral(" OR ") + operand(r));
        }
        if (result.hasRownum) {
            unsupported(QStringLiteral("ROWNUM in this condition"));
        }
        refuseOuterJoinIn(result, "OR");
        return result;
    }
    QStringList kept;
    for (const auto& c : conjuncts) {
        if (c.rownumComparison) {
            rownumComparisons->push_back(c);
            continue;
        }
        if (!c.outerRefs.empty()) {
            outerJoins->push_back(c);
            continue;
        }
        if (c.hasRownum) {
            unsupported(QStringLiteral("ROWNUM in this condition"));
        }
        // A single conjunct keeps its text; when there are several, operand() parenthesises each
        // one that is not atomic before they are joined with AND.
        kept << (conjuncts.size() == 1 ? c.sql : operand(c));
        result.hasColumns = result.hasColumns || c.hasColumns;
    }
    result.sql = kept.join(QStringLiteral(" AND "));
    return result;
}

// Folds the ROWNUM comparisons of one block into a LIMIT value; an empty result means no limit.
QString Parser::rownumLimit(const std::vector<Expr>& comparisons) const {
    bool literal = true;
    for (const auto& c : comparisons) {
        if (c.rownumOperator == QLatin1String("<>")) {
            unsupported(QStringLiteral("ROWNUM <>"));
        }
        // The limit can be worked out here only when every bound is a numeric literal.
        literal = literal && c.boundIsNumber;
    }
    if (literal) {
        // The tightest non-negative limit wins. ROWNUM > 0 AND ROWNUM <= 3 gives -1 and 3, so 3.
        // ROWNUM <= 10 AND ROWNUM < 5 gives 10 and 4, so 4.
        qint64 best = -1;
        for (const auto& c : comparisons) {
            const qint64 l = literalLimit(c.rownumOperator, c.boundNumber);
            if (l >= 0 && (best < 0 || l < best)) {
                best = l;
            }
        }
        return best < 0 ? QString() : QString::number(best);
    }
    QStringList args;
    for (const auto& c : comparisons) {
        // Otherwise each comparison is passed to the engine function as an operator string
        // followed by its bound, and the limit is computed at run time.
        args << quoteString(c.rownumOperator) << c.boundSql;
    }
    const QString limit = engineSql(QStringLiteral("ORA_ROWNUM_LIMIT(")) +
                          args.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The engine's "no limit" is -1, which PostgreSQL's LIMIT refuses; it reads null so.
    return postgres() ? QStringLiteral("NULLIF(%1, -1)").arg(limit) : limit;
}

QStringList Parser::fromList() {
    // Saved and restored because a subquery inside an item reads a FROM list of its own.
    const int enclosingItem = fromItemIndex_;
    QStringList items;
    do {
        // The index counts commas at this level only, so every table in a JOIN chain shares the
        // index of its item.
        fromItemIndex_ = static_cast<int>(items.size());
        items << fromItem();
    } while (acceptSymbol(","));
    fromItemIndex_ = enclosingItem;
    return items;
}

// Reads one comma-separated FROM item: a table reference followed by any chain of ANSI joins. Each
// joined table is registered in the current scope by tableReference.
QString Parser::fromItem() {
    const Nesting nesting(*this);
    QString sql = tableReference(false);
    for (;;) {
        // NATURAL is taken first and must be followed by a join keyword; if none follows, it is a
        // syntax error.
        const bool natural = acceptWord("NATURAL");
        QString join;
        if (acceptWord("INNER")) {
            join = QStringLiteral("INNER JOIN");
        } else if (acceptWord("LEFT")) {
            acceptWord("OUTER");
            join = QStringLiteral("LEFT JOIN");
        } else if (acceptWord("RIGHT")) {
            acceptWord("OUTER");
            join = QStringLiteral("RIGHT JOIN");
        } else if (acceptWord("FULL")) {
            acceptWord("OUTER");
            join = QStringLiteral("FULL JOIN");
        } else if (atWord("CROSS") && atWord("APPLY", 1)) {
            unsupported(QStringLiteral("CROSS APPLY"));
        } else if (acceptWord("CROSS")) {
            join = QStringLiteral("CROSS JOIN");
        } else if (atWord("OUTER") && atWord("APPLY", 1)) {
            unsupported(QStringLiteral("OUTER APPLY"));
        } else if (atWord("JOIN")) {
            join = QStringLiteral("JOIN");
        } else {
            if (natural) {
                syntaxError("ORA-00905: missing keyword");
            }
            return sql;
        }
        // The entries of this FROM item registered so far are marked as reached through an ANSI
        // join.
        if (scope_) {
            for (auto& entry : scope_->from) {
                entry.ansiJoined = entry.ansiJoined || entry.fromItem == fromItemIndex_;
            }
        }
        expectWord("JOIN", "ORA-00905: missing keyword");
        sql += QLatin1Char(' ') + (natural ? QStringLiteral("NATURAL ") : QString()) + join +
               QLatin1Char(' ') + tableReference(false);
        // With neither ON nor USING, the join is written without a condition, as CROSS and NATURAL
        // joins need.
        if (acceptWord("ON")) {
            sql += QStringLiteral(" ON ") + expression().sql;
        } else if (acceptWord("USING")) {
            expectSymbol("(", "ORA-00906: missing left parenthesis");
            QStringList columns;
            do {
                columns << quoteIdentifier(nameChain().back());
            } while (acceptSymbol(","));
            expectSymbol(")", "ORA-00907: missing right parenthesis");
            sql +=
                QStringLiteral(" USING (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
    }
}

// Translates one table, view, WITH name or parenthesised subquery or join, with its alias. Outside
// a DML target, a table or subquery is added as a FROM entry of the current scope, tagged with the
// current FROM item index.
QString Parser::tableReference(bool dmlTarget) {
    QString sql;
    FromEntry entry;
    bool subquery = false;
    if (atSymbol("(")) {
        if (dmlTarget) {
            unsupported(QStringLiteral("DML on a subquery"));
        }
        if (atWord("SELECT", 1) || atWord("WITH", 1)) {
            // A subquery in FROM sees the blocks around this one, not the tables beside it.
            Scope* const block = scope_;
            // The subquery is read with the enclosing block's scope as its parent, then the
            // current scope is restored.
            scope_ = block ? block->parent : nullptr;
            sql = this->subquery();
            scope_ = block;
            entry.derived = lastQueryScope_;
            subquery = true;
        } else {
            // A parenthesised join: the nested fromItem registers its own tables, so this entry
            // stays empty and is not registered below.
            next();
            sql = QLatin1Char('(') + fromItem() + QLatin1Char(')');
            expectSymbol(")", "ORA-00907: missing right parenthesis");
        }
    } else {
        if ((atWord("TABLE") || atWord("THE")) && atSymbol("(", 1)) {
            unsupported(QStringLiteral("TABLE() collection expression"));
        }
        if (atWord("LATERAL") || (atWord("ONLY") && atSymbol("(", 1))) {
            unsupported(peek().upper);
        }
        QStringList parts = nameChain();
        if (atSymbol("@")) {
            unsupported(QStringLiteral("database link"));
        }
        // Only NAME and SCHEMA.NAME are accepted.
        if (parts.size() > 2) {
            syntaxError("ORA-00933: SQL command not properly ended");
        }
        sql = storedObjectName(parts);
        if (postgres() && parts.back() == QLatin1String("DUAL") &&
            (parts.size() == 1 || parts.front() == QLatin1String("SYS"))) {
            sql = dualTable();
            // Applies the same test as tableAlias, so the name "dual" is added only when no alias
            // follows.
            if (parts.size() == 1 && !atWord("AS") && !peek().is(Token::Kind::QuotedId) &&
                (!peek().is(Token::Kind::Word) || isReservedWord(peek().upper))) {
                // PostgreSQL wants a name for every subquery in FROM.
                sql += QStringLiteral(" AS \"dual\"");
            }
        }
        entry.tableParts = parts;
        entry.tableSql = sql;
        if (parts.size() == 1) {
            // A one-part name that matches a WITH query takes that query's columns; any other name
            // gets null and is treated as a catalog table.
            entry.derived = namedQueries_.value(parts.front(), nullptr);
        }
        if (atWord("PARTITION") || atWord("SUBPARTITION") || atWord("SAMPLE")) {
            unsupported(peek().upper);
        }
        if (atWord("AS") && atWord("OF", 1)) {
            unsupported(QStringLiteral("AS OF (flashback query)"));
        }
    }
    if (atWord("PIVOT") || atWord("UNPIVOT") || atWord("MODEL")) {
        unsupported(peek().upper);
    }
    const QString alias = tableAlias();
    if (!alias.isEmpty()) {
        sql += QStringLiteral(" AS ") + quoteIdentifier(alias);
    } else if (entry.tableParts.size() == 2) {
        // Columns qualified by the bare table name still find it.
        sql += QStringLiteral(" AS ") + quoteIdentifier(entry.tableParts.back());
    } else if (subquery) {
        sql += subqueryName();
    }
    // A parenthesised join registered its own tables.
    if (scope_ && !dmlTarget && (entry.derived || !entry.tableSql.isEmpty())) {
        entry.alias = alias;
        entry.fromItem = fromItemIndex_;
        scope_->from.push_back(std::move(entry));
    }
    return sql;
}

QString Parser::tableAlias() {
    // AS counts only when a name follows it; otherwise it is left in place.
    if (atWord("AS") && (peek(1).is(Token::Kind::Word) || peek(1).is(Token::Kind::QuotedId))) {
        next();
        const Token& t = next();
        return t.is(Token::Kind::Word) ? t.upper : t.text;
    }
    if (peek().is(Token::Kind::QuotedId)) {
        return next().text;
    }
    if (peek().is(Token::Kind::Word) && !isReservedWord(peek().upper)) {
        return next().upper;
    }
    return QString();
}

// Translates ORDER BY, writing NULLS FIRST or NULLS LAST on every key so that both targets sort
// nulls as Oracle does.
QString Parser::orderByList() {
    expectWord("ORDER", "ORA-00924: missing BY keyword");
    if (atWord("SIBLINGS")) {
        unsupported(QStringLiteral("ORDER SIBLINGS BY"));
    }
    expectWord("BY", "ORA-00924: missing BY keyword");
    const Clause saved = clause_;
    // A ROWNUM written inside ORDER BY must not be read under the WHERE or select-list rules of
    // the enclosing clause.
    clause_ = Clause::Other;
    QStringList items;
    do {
        const Expr e = expression();
        bool descending = false;
        if (acceptWord("DESC")) {
            descending = true;
        } else {
            acceptWord("ASC");
        }
        // Oracle sorts nulls as the largest value; SQLite as the smallest.
        bool nullsFirst = descending;
        if (acceptWord("NULLS")) {
            if (acceptWord("FIRST")) {
                nullsFirst = true;
            } else {
                expectWord("LAST", "ORA-00905: missing keyword");
                nullsFirst = false;
            }
        }
        items << e.sql + (descending ? QStringLiteral(" DESC") : QString()) +
                     (nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
    } while (acceptSymbol(","));
    clause_ = saved;
    return QStringLiteral("ORDER BY ") + items.join(QStringLiteral(", "));
}

// Translates the parenthesised part of an OVER clause: PARTITION BY keys, ORDER BY and the frame,
// in that order.
QString Parser::windowSpec() {
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    const Clause saved = clause_;
    clause_ = Clause::Other;
    QStringList parts;
    if (atWord("PARTITION") && atWord("BY", 1)) {
        next();
        next();
        QStringList keys;
        do {
            keys << expression().sql;
        } while (acceptSymbol(","));
        parts << QStringLiteral("PARTITION BY ") + keys.join(QStringLiteral(", "));
    }
    if (atWord("ORDER")) {
        parts << orderByList();
    }
    if (atWord("ROWS") || atWord("RANGE")) {
        // The frame is written alike in both dialects: ROWS BETWEEN n PRECEDING AND ...
        QStringList frame;
        // The frame's tokens are copied one by one up to the closing parenthesis, with words put
        // in upper case.
        while (!atSymbol(")") && !atEnd()) {
            const Token& t = next();
            frame << (t.is(Token::Kind::Word) ? t.upper : t.text);
        }
        parts << frame.join(QLatin1Char(' '));
    }
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    clause_ = saved;
    return QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Translates OFFSET ... ROWS and FETCH FIRST/NEXT ... ROWS ONLY into a LIMIT/OFFSET suffix with a
// leading blank, or returns empty when neither is present.
QString Parser::fetchClause() {
    QString offset;
    QString limit;
    if (atWord("OFFSET")) {
        next();
        // additive() reads just an arithmetic expression, so it stops before the ROWS keyword.
        offset = operand(additive());
        if (!acceptWord("ROWS")) {
            expectWord("ROW", "ORA-00905: missing keyword");
        }
    }
    if (atWord("FETCH")) {
        next();
        if (!acceptWord("FIRST")) {
            expectWord("NEXT", "ORA-00905: missing keyword");
        }
        // FETCH FIRST ROW ONLY, written without a count, means one row.
        if (atWord("ROW") || atWord("ROWS")) {
            limit = QStringLiteral("1");
        } else {
            limit = operand(additive());
        }
        if (atWord("PERCENT")) {
            unsupported(QStringLiteral("FETCH FIRST ... PERCENT"));
        }
        if (!acceptWord("ROWS")) {
            expectWord("ROW", "ORA-00905: missing keyword");
        }
        if (atWord("WITH")) {
            unsupported(QStringLiteral("FETCH FIRST ... WITH TIES"));
        }
        expectWord("ONLY", "ORA-00905: missing keyword");
    }
    if (limit.isEmpty() && offset.isEmpty()) {
        return QString();
    }
    // OFFSET without FETCH still needs a LIMIT: -1 on SQLite and ALL on PostgreSQL both mean
    // unbounded.
    const QString all = postgres() ? QStringLiteral("ALL") : QStringLiteral("-1");
    return QStringLiteral(" LIMIT ") + (limit.isEmpty() ? all : limit) +
           (offset.isEmpty() ? QString() : QStringLiteral(" OFFSET ") + offset);
}

}  // namespace server::dialect::detail
