// Expressions and conditions of Oracle SQL, written as SQLite expressions.

#include "server/dialect/TranslatorFunctions.h"
#include "server/dialect/TranslatorParser.h"

#include <cmath>

namespace server::dialect::detail {

QString operand(const Expr& e) {
    // A non-atomic operand is parenthesised, so that a + b inside a product keeps its grouping: (a
    // + b) * c. Names, literals and calls are marked atomic and go in bare.
    return e.atomic ? e.sql : QLatin1Char('(') + e.sql + QLatin1Char(')');
}

void mergeFlags(Expr& into, const Expr& from) {
    // Flags can only turn on, and the reference lists only grow. Merging the same operand twice
    // therefore repeats its references.
    into.hasRownum = into.hasRownum || from.hasRownum;
    into.hasColumns = into.hasColumns || from.hasColumns;
    into.hasAggregate = into.hasAggregate || from.hasAggregate;
    into.hasSubquery = into.hasSubquery || from.hasSubquery;
    into.outerRefs.insert(into.outerRefs.end(), from.outerRefs.begin(), from.outerRefs.end());
    into.columnRefs.insert(into.columnRefs.end(), from.columnRefs.begin(), from.columnRefs.end());
}

Expr combine(const Expr& a, const Expr& b, const QString& sql) {
    // Only the flags and reference lists of the operands carry over. Their type, rownum marker and
    // ROWNUM bound do not, so a caller that knows the result type sets it afterwards.
    Expr r;
    r.sql = sql;
    r.atomic = false;
    mergeFlags(r, a);
    mergeFlags(r, b);
    return r;
}

namespace {

// The operator that compares the same way with its operands swapped.
QString mirrored(const QString& op) {
    // Used when ROWNUM stands on the right: 5 > ROWNUM is the same limit as ROWNUM < 5. Symmetric
    // operators such as = and <> come back unchanged.
    if (op == QLatin1String("<")) {
        return QStringLiteral(">");
    }
    if (op == QLatin1String(">")) {
        return QStringLiteral("<");
    }
    if (op == QLatin1String("<=")) {
        return QStringLiteral(">=");
    }
    if (op == QLatin1String(">=")) {
        return QStringLiteral("<=");
    }
    return op;
}

QString joinSql(const std::vector<Expr>& list) {
    QStringList parts;
    for (const auto& e : list) {
        parts << e.sql;
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

Expr Parser::expression() {
    // Precedence descends through OR, AND, NOT, comparison, additive, multiplicative, unary and
    // primary, each level reading its operands with the next. Every parenthesised item or argument
    // re-enters here, so the nesting depth tracks parentheses.
    const Nesting nesting(*this);
    Expr e = andCondition();
    int terms = 0;
    while (acceptWord("OR")) {
        countTerm(terms);
        const Expr r = andCondition();
        e = combine(e, r, operand(e) + QStringLiteral(" OR ") + operand(r));
        // Checked after each OR, so a (+) column on either side of any OR in the chain is refused.
        refuseOuterJoinIn(e, "OR");
    }
    return e;
}

Expr Parser::andCondition() {
    Expr e = notCondition();
    int terms = 0;
    while (acceptWord("AND")) {
        countTerm(terms);
        const Expr r = notCondition();
        e = combine(e, r, operand(e) + QStringLiteral(" AND ") + operand(r));
    }
    return e;
}

Expr Parser::notCondition() {
    if (acceptWord("NOT")) {
        // NOT NOT x recurses, and each level counts toward the nesting limit. The empty Expr
        // passed as a second operand adds no flags.
        const Nesting nesting(*this);
        const Expr inner = notCondition();
        Expr r = combine(inner, Expr{}, QStringLiteral("NOT ") + operand(inner));
        return r;
    }
    return comparison();
}

Expr Parser::comparison() {
    // The parenthesis must follow, so a name EXISTS used otherwise still goes through the ordinary
    // operand path.
    if (atWord("EXISTS") && atSymbol("(", 1)) {
        next();
        Expr r;
        r.sql = QStringLiteral("EXISTS ") + subquery();
        r.atomic = false;
        r.hasColumns = true;
        r.hasSubquery = true;
        return r;
    }
    Expr left = additive();

    // NOT is taken here only when IN, BETWEEN or LIKE follows. A NOT before anything else is left
    // unread for the caller.
    const bool negated =
        atWord("NOT") && (atWord("IN", 1) || atWord("BETWEEN", 1) || atWord("LIKE", 1));
    if (negated) {
        next();
    }
    const QString notText = negated ? QStringLiteral("NOT ") : QString();

    // Only IS NULL and IS NOT NULL are accepted. Any other word after IS is refused as
    // unsupported, naming that word.
    if (!negated && acceptWord("IS")) {
        const bool isNot = acceptWord("NOT");
        if (!acceptWord("NULL")) {
            unsupported(QStringLiteral("IS %1").arg(peek().upper));
        }
        return combine(
            left, Expr{},
            operand(left) + (isNot ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL")));
    }
    if (acceptWord("IN")) {
        // A parenthesis opening with SELECT or WITH is a subquery; anything else is a list of
        // expressions.
        if (atSymbol("(") && (atWord("SELECT", 1) || atWord("WITH", 1))) {
            const QString inner = subquery();
            Expr r =
                combine(left, Expr{},
                        operand(left) + QLatin1Char(' ') + notText + QStringLiteral("IN ") + inner);
            r.hasColumns = true;
            r.hasSubquery = true;
            refuseOuterJoinIn(r, "IN");
            return r;
        }
        expectSymbol("(", "ORA-00906: missing left parenthesis");
        std::vector<Expr> list;
        do {
            list.push_back(expression());
        } while (acceptSymbol(","));
        expectSymbol(")", "ORA-00907: missing right parenthesis");
        // The empty text lets combine merge left's flags alone. The list's flags are merged next,
        // and the text is written once all parts are known.
        Expr r = combine(left, Expr{}, QString());
        for (const auto& e : list) {
            mergeFlags(r, e);
        }
        r.sql = operand(left) + QLatin1Char(' ') + notText + QStringLiteral("IN (") +
                joinSql(list) + QLatin1Char(')');
        refuseOuterJoinIn(r, "IN");
        return r;
    }
    if (acceptWord("BETWEEN")) {
        // The bounds are read with additive(), so the AND between them is not taken as a logical
        // AND. In x BETWEEN 1 AND 2 AND y = 3, the condition y = 3 stays outside the range.
        const Expr low = additive();
        expectWord("AND", "ORA-00905: missing keyword");
        const Expr high = additive();
        Expr r = combine(left, low, QString());
        mergeFlags(r, high);
        r.sql = operand(left) + QLatin1Char(' ') + notText + QStringLiteral("BETWEEN ") +
                operand(low) + QStringLiteral(" AND ") + operand(high);
        return r;
    }
    if (acceptWord("LIKE")) {
        const Expr pattern = additive();
        Expr r = combine(left, pattern,
                         operand(left) + QLatin1Char(' ') + notText + QStringLiteral("LIKE ") +
                             operand(pattern));
        // ESCAPE is reserved, so the pattern's additive() stops in front of it.
        if (acceptWord("ESCAPE")) {
            const Expr escape = additive();
            mergeFlags(r, escape);
            r.sql += QStringLiteral(" ESCAPE ") + operand(escape);
        }
        return r;
    }
    if (negated) {
        syntaxError("ORA-00920: invalid relational operator");
    }

    // The tokenizer delivers each operator whole, so <= never matches as <.
    static const char* const operators[] = {"=", "<>", "!=", "^=", "<", ">", "<=", ">="};
    for (const char* op : operators) {
        if (!atSymbol(op)) {
            continue;
        }
        next();
        // A quantified comparison such as = ANY (...) is refused.
        if (atWord("ANY") || atWord("SOME") || atWord("ALL")) {
            unsupported(QStringLiteral("comparison with %1").arg(peek().upper));
        }
        QString sqlOp = QString::fromLatin1(op);
        // Oracle's three spellings of not-equal are all written as <>.
        if (sqlOp == QLatin1String("!=") || sqlOp == QLatin1String("^=")) {
            sqlOp = QStringLiteral("<>");
        }
        const Expr right = additive();
        Expr r =
            combine(left, right,
                    operand(left) + QLatin1Char(' ') + sqlOp + QLatin1Char(' ') + operand(right));
        // ROWNUM compared with a constant is a row limit, which the query block applies.
        const Expr* bound = nullptr;
        // ROWNUM becomes a row limit only when the other side uses no column and no ROWNUM. WHERE
        // ROWNUM <= 10 records "<=" with bound 10, and 10 >= ROWNUM records the same through
        // mirrored(). With a column on the other side it stays an ordinary comparison.
        if (left.rownum && !right.hasColumns && !right.hasRownum) {
            bound = &right;
            r.rownumOperator = sqlOp;
        } else if (right.rownum && !left.hasColumns && !left.hasRownum) {
            bound = &left;
            r.rownumOperator = mirrored(sqlOp);
        }
        if (bound) {
            r.rownumComparison = true;
            r.boundSql = bound->sql;
            r.boundIsNumber = bound->isNumber;
            r.boundNumber = bound->number;
        }
        return r;
    }
    return left;
}

namespace {

// Oracle's || skips nulls and writes numbers as TO_CHAR does; one call joins many operands.
// SQLite takes at most 127 arguments per call, so a long chain is joined in groups, the
// groups joined again, and so on: any length works and the nesting stays shallow. PostgreSQL
// types every argument, so there the operands are joined two at a time (each pair of types has
// its function), in a balanced tree.
QString concatCall(const QString& function, QStringList parts, bool pairs) {
    // A group of 100 stays under SQLite's 127-argument limit: 250 operands become calls of 100,
    // 100 and 50, then one call joins those three. For pairs, a b c d e give
    // f(f(f(a,b),f(c,d)),e).
    const int kGroup = pairs ? 2 : 100;
    while (parts.size() > kGroup) {
        QStringList grouped;
        for (qsizetype i = 0; i < parts.size(); i += kGroup) {
            // A last operand alone is joined in the next round.
            grouped << (i + 1 == parts.size()
                            ? parts[i]
                            : function + QLatin1Char('(') +
                                  parts.mid(i, kGroup).join(QStringLiteral(", ")) +
                                  QLatin1Char(')'));
        }
        parts = std::move(grouped);
    }
    return function + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

Expr Parser::additive() {
    Expr e = multiplicative();
    // The operands of the || chain being read; + and - (of the same precedence) end it.
    QStringList chain;
    // The chain is closed into one call when + or - interrupts it or the expression ends. So a ||
    // b + c becomes ORA_CONCAT(a, b) + c, which is left-to-right order at equal precedence.
    auto endChain = [&] {
        if (!chain.isEmpty()) {
            e = combine(
                e, Expr{},
                concatCall(engineFunction(QStringLiteral("ORA_CONCAT")), chain, postgres()));
            e.atomic = true;
            e.type = TypeNode::of(SqlType::Other);
            chain.clear();
        }
    };
    int terms = 0;
    while (atSymbol("+") || atSymbol("-") || atSymbol("||")) {
        const QString op = next().text;
        // Only + and - count toward the term limit, since concatCall handles a || chain of any
        // length.
        if (op != QLatin1String("||")) {
            countTerm(terms);
        }
        const Expr r = multiplicative();
        if (op == QLatin1String("||")) {
            if (chain.isEmpty()) {
                // The first || brings the left operand into the chain. Every operand passes
                // through textNull before it is joined.
                chain << textNull(e).sql;
            }
            chain << textNull(r).sql;
            mergeFlags(e, r);
        } else {
            endChain();
            Expr sum =
                combine(e, r, operand(e) + QLatin1Char(' ') + op + QLatin1Char(' ') + operand(r));
            // Unlike * and /, whose result is always Other, the type here comes from both operand
            // types and from whether the operator is +.
            sum.type = TypeNode::arithmetic(op == QLatin1String("+"), e.type, r.type);
            e = sum;
        }
    }
    endChain();
    return e;
}

Expr Parser::multiplicative() {
    Expr e = unary();
    int terms = 0;
    while (atSymbol("*") || atSymbol("/")) {
        countTerm(terms);
        const QString op = next().text;
        const Expr r = unary();
        if (op == QLatin1String("/")) {
            // SQLite divides integers as integers; Oracle's 7/2 is 3.5.
            Expr d = combine(e, r,
                             engineFunction(QStringLiteral("ORA_DIV")) + QLatin1Char('(') + e.sql +
                                 QStringLiteral(", ") + r.sql + QLatin1Char(')'));
            d.atomic = true;
            d.type = TypeNode::of(SqlType::Other);
            e = d;
        } else {
            e = combine(e, r, operand(e) + QStringLiteral(" * ") + operand(r));
            e.type = TypeNode::of(SqlType::Other);
        }
    }
    return e;
}

Expr Parser::unary() {
    if (atSymbol("-") || atSymbol("+")) {
        const QString op = next().text;
        const Nesting nesting(*this);
        Expr inner = unary();
        if (op == QLatin1String("+")) {
            return inner;
        }
        // A negated numeric literal keeps isNumber, with the sign flipped in `number`, so -5 can
        // still be a ROWNUM bound. It becomes non-atomic, so as an operand it is written (-5).
        if (inner.isNumber) {
            inner.number = -inner.number;
            inner.sql = QLatin1Char('-') + inner.sql;
            inner.atomic = false;
            return inner;
        }
        Expr r = combine(inner, Expr{}, QLatin1Char('-') + operand(inner));
        r.type = TypeNode::of(SqlType::Other);
        return r;
    }
    if (atWord("PRIOR")) {
        // PRIOR only has meaning in CONNECT BY, which is refused.
        unsupported(QStringLiteral("CONNECT BY"));
    }
    return primary();
}

Expr Parser::primary() {
    const Token& t = peek();
    switch (t.kind) {
        case Token::Kind::Number: {
            next();
            Expr e;
            e.sql = t.text;
            // A literal written as 5. is sent as 5.0.
            if (e.sql.endsWith(QLatin1Char('.'))) {
                e.sql += QLatin1Char('0');
            }
            e.isNumber = true;
            // The numeric value is kept beside the text for use as a ROWNUM bound.
            e.number = t.text.toDouble();
            e.type = TypeNode::of(SqlType::Other);
            return e;
        }
        case Token::Kind::String: {
            next();
            Expr e;
            // Oracle keeps no empty strings: '' is null.
            e.sql = t.text.isEmpty() ? emptyString() : quoteString(t.text);
            if (!t.text.isEmpty()) {
                e.type = TypeNode::of(SqlType::Other);
            }
            return e;
        }
        case Token::Kind::Param: {
            Expr e;
            // Records the parameter on its first use and writes it as :NAME.
            e.sql = parameter(next());
            return e;
        }
        case Token::Kind::Symbol:
            if (t.text == QLatin1String("(")) {
                if (atWord("SELECT", 1) || atWord("WITH", 1)) {
                    Expr e;
                    e.sql = subquery();
                    e.hasColumns = true;
                    e.hasSubquery = true;
                    // lastQueryScope_ is read directly after the subquery is parsed.
                    e.type = TypeNode::ofSubquery(lastQueryScope_);
                    return e;
                }
                next();
                std::vector<Expr> list;
                do {
                    list.push_back(expression());
                } while (acceptSymbol(","));
                expectSymbol(")", "ORA-00907: missing right parenthesis");
                // A single parenthesised expression keeps its flags, type and number but drops its
                // columnName, and the added parentheses make it atomic.
                if (list.size() == 1) {
                    Expr e = list.front();
                    e.sql = QLatin1Char('(') + e.sql + QLatin1Char(')');
                    e.atomic = true;
                    e.columnName.clear();
                    return e;
                }
                // Several expressions form a row value such as (a, b); it gets no type.
                Expr e;
                for (const auto& item : list) {
                    mergeFlags(e, item);
                }
                e.sql = QLatin1Char('(') + joinSql(list) + QLatin1Char(')');
                return e;
            }
            // Any symbol other than "(" cannot start an operand. syntaxError throws, so control
            // never falls into the next case.
            syntaxError("ORA-00936: missing expression");
        case Token::Kind::Word:
            return wordPrimary();
        case Token::Kind::QuotedId:
            return namePrimary();
        case Token::Kind::End:
            break;
    }
    syntaxError("ORA-00936: missing expression");
}

Expr Parser::wordPrimary() {
    const Token& t = peek();
    const QString& w = t.upper;
    const bool followedByDot = atSymbol(".", 1);
    const bool followedByParen = atSymbol("(", 1);
    // Checked before name lookup, since these keywords look like names.
    if (w == QLatin1String("NULL")) {
        next();
        Expr e;
        e.sql = QStringLiteral("NULL");
        return e;
    }
    if (w == QLatin1String("CASE")) {
        return caseExpression();
    }
    if (w == QLatin1String("CAST") && followedByParen) {
        return castExpression();
    }
    if (w == QLatin1String("TRIM") && followedByParen) {
        return trimExpression();
    }
    // DATE or TIMESTAMP followed by a string is a typed literal, e.g. DATE '2000-01-01'.
    if ((w == QLatin1String("DATE") || w == QLatin1String("TIMESTAMP")) &&
        peek(1).is(Token::Kind::String)) {
        return dateLiteral();
    }
    // These bare-word forms apply only when no dot or parenthesis follows, so t.USER or USER(...)
    // goes on to name lookup.
    if (!followedByDot && !followedByParen) {
        Expr e;
        if (w == QLatin1String("ROWNUM")) {
            next();
            e.columnName = QStringLiteral("ROWNUM");
            e.hasRownum = true;
            // In the select list ROWNUM becomes a row number. In WHERE it stays the word ROWNUM
            // with rownum set, for comparison() to turn into a limit. Anywhere else it is refused.
            if (clause_ == Clause::SelectList) {
                // Oracle numbers the rows as they come from the FROM clause, before ORDER BY.
                e.sql = QStringLiteral("ROW_NUMBER() OVER ()");
                return e;
            }
            if (clause_ == Clause::Where) {
                e.sql = QStringLiteral("ROWNUM");
                e.rownum = true;
                return e;
            }
            unsupported(QStringLiteral("ROWNUM outside the select list and the WHERE clause"));
        }
        // The server's dates hold whole seconds; a timestamp of the clock is its date.
        if (w == QLatin1String("SYSDATE") || w == QLatin1String("CURRENT_DATE") ||
            w == QLatin1String("SYSTIMESTAMP") || w == QLatin1String("CURRENT_TIMESTAMP") ||
            w == QLatin1String("LOCALTIMESTAMP")) {
            next();
            e.sql = engineFunction(QStringLiteral("ORA_SYSDATE")) + QStringLiteral("()");
            e.type = TypeNode::of(SqlType::Date);
            return e;
        }
        if (w == QLatin1String("USER")) {
            next();
            e.sql = engineFunction(QStringLiteral("ORA_USER")) + QStringLiteral("()");
            e.type = TypeNode::of(SqlType::Other);
            return e;
        }
        if (w == QLatin1String("UID") || w == QLatin1String("ROWID") ||
            w == QLatin1String("SESSIONTIMEZONE") || w == QLatin1String("DBTIMEZONE")) {
            unsupported(w);
        }
        if (w == QLatin1String("LEVEL") || w == QLatin1String("CONNECT_BY_ISLEAF") ||
            w == QLatin1String("CONNECT_BY_ISCYCLE")) {
            unsupported(QStringLiteral("CONNECT BY"));
        }
        if (w == QLatin1String("INTERVAL")) {
            unsupported(QStringLiteral("INTERVAL"));
        }
    }
    if (followedByParen &&
        (w == QLatin1String("EXTRACT") || w == QLatin1String("SYS_CONNECT_BY_PATH"))) {
        unsupported(w);
    }
    // A reserved word cannot start an operand: SELECT FROM t fails here with ORA-00936 near FROM.
    if (isReservedWord(w)) {
        syntaxError("ORA-00936: missing expression");
    }
    return namePrimary();
}

QStringList Parser::nameChain() {
    // Words are taken upper-cased and quoted names as written. A dot not followed by a name ends
    // the chain and is left unread, as in t.*.
    QStringList parts;
    for (;;) {
        const Token& t = peek();
        if (t.is(Token::Kind::Word)) {
            parts << t.upper;
        } else if (t.is(Token::Kind::QuotedId)) {
            parts << t.text;
        } else {
            syntaxError("ORA-00936: missing expression");
        }
        next();
        if (atSymbol(".") && (peek(1).is(Token::Kind::Word) || peek(1).is(Token::Kind::QuotedId))) {
            next();
            continue;
        }
        return parts;
    }
}

Expr Parser::namePrimary() {
    const QStringList parts = nameChain();
    // (+) arrives as three tokens. It is recognised before the call check, so col(+) is never read
    // as a function call.
    const bool outerJoined = atSymbol("(") && atSymbol("+", 1) && atSymbol(")", 2);
    if (outerJoined) {
        next();
        next();
        next();
    }
    if (atSymbol("@")) {
        unsupported(QStringLiteral("database link"));
    }
    if (atSymbol("(") && !outerJoined) {
        return functionCall(parts);
    }
    const QString last = parts.back();
    if (outerJoined) {
        return outerJoinColumn(parts);
    }
    // Only seq.NEXTVAL or schema.seq.NEXTVAL (and CURRVAL) qualify; a longer chain falls through
    // to lookup.
    if ((last == QLatin1String("NEXTVAL") || last == QLatin1String("CURRVAL")) &&
        parts.size() >= 2 && parts.size() <= 3) {
        Expr e;
        e.sql = sequenceCall(parts.mid(0, parts.size() - 1).join(QLatin1Char('.')));
        e.columnName = last;
        e.type = TypeNode::of(SqlType::Other);
        return e;
    }
    const QString full = parts.join(QLatin1Char('.'));
    Catalog::Kind kind{};
    // The catalog is asked before the name is taken as a column. A bare stored function becomes a
    // call without arguments, and a package variable becomes a read. A procedure or sequence named
    // bare fails with each part quoted, e.g. "KORVA"."P".
    if (catalog_.lookup(full, &kind)) {
        Expr e;
        switch (kind) {
            case Catalog::Kind::Function:
                e.sql = postgres() ? unitFunction(full) + QStringLiteral("()")
                                   : QStringLiteral("ORA_CALL(%1)").arg(quoteString(full));
                return e;
            case Catalog::Kind::Variable:
                e.sql = variableRead(full);
                return e;
            case Catalog::Kind::Procedure:
            case Catalog::Kind::Sequence:
                break;
        }
        QStringList quoted;
        for (const auto& p : parts) {
            quoted << QLatin1Char('"') + p + QLatin1Char('"');
        }
        throw TranslateError(
            QStringLiteral("ORA-00904: %1: invalid identifier").arg(quoted.join(QLatin1Char('.'))));
    }
    // More than schema.table.column cannot name a column.
    if (parts.size() > 3) {
        syntaxError("ORA-00904: invalid identifier");
    }
    QStringList quoted;
    // schema.table.column: the table goes by its bare name (see storedObjectName).
    for (const auto& p : parts.mid(parts.size() == 3 ? 1 : 0)) {
        quoted << quoteIdentifier(p);
    }
    Expr e;
    e.sql = quoted.join(QLatin1Char('.'));
    e.columnName = last;
    e.hasColumns = true;
    e.type = TypeNode::ofColumn(parts, scope_);
    e.columnRefs.push_back(ColumnRef{parts, scope_});
    return e;
}

Expr Parser::outerJoinColumn(const QStringList& parts) {
    // (+) is accepted only in a WHERE clause that has a scope. The column goes into outerRefs as
    // well, which refuseOuterJoinIn checks.
    if (clause_ != Clause::Where || !scope_) {
        throw TranslateError(
            QStringLiteral("ORA-30563: outer join operator (+) is not allowed here"));
    }
    if (parts.size() > 3) {
        syntaxError("ORA-00904: invalid identifier");
    }
    QStringList quoted;
    // schema.table.column: the table goes by its bare name (see storedObjectName).
    for (const auto& p : parts.mid(parts.size() == 3 ? 1 : 0)) {
        quoted << quoteIdentifier(p);
    }
    Expr e;
    e.sql = quoted.join(QLatin1Char('.'));
    e.columnName = parts.back();
    e.hasColumns = true;
    e.type = TypeNode::ofColumn(parts, scope_);
    e.columnRefs.push_back(ColumnRef{parts, scope_});
    e.outerRefs.push_back(ColumnRef{parts, scope_});
    return e;
}

void Parser::refuseOuterJoinIn(const Expr& e, const char* construct) const {
    if (!e.outerRefs.empty()) {
        throw TranslateError(
            QStringLiteral("ORA-01719: outer join operator (+) not allowed in operand of OR or IN "
                           "(%1)")
                .arg(QString::fromLatin1(construct)));
    }
}

Expr Parser::functionCall(const QStringList& parts) {
    const QString full = parts.join(QLatin1Char('.'));
    // Only single-part names are built-ins. The catalog is asked only for a name that is not
    // built-in, so a built-in wins over a stored function of the same name.
    const BuiltinFunction* builtin = parts.size() == 1 ? findBuiltin(full) : nullptr;
    if (builtin && builtin->kind == BuiltinFunction::Kind::Unsupported) {
        unsupported(QStringLiteral("function %1").arg(full));
    }
    Catalog::Kind kind{};
    const bool stored = !builtin && catalog_.lookup(full, &kind);
    // A name that is neither built-in nor a stored function, such as a procedure, fails with
    // ORA-00904, each part quoted.
    if (!builtin && !(stored && kind == Catalog::Kind::Function)) {
        QStringList quoted;
        for (const auto& p : parts) {
            quoted << QLatin1Char('"') + p + QLatin1Char('"');
        }
        throw TranslateError(
            QStringLiteral("ORA-00904: %1: invalid identifier").arg(quoted.join(QLatin1Char('.'))));
    }

    const bool isCount = builtin && full == QLatin1String("COUNT");
    bool distinct = false;
    // Only COUNT may take a bare * argument.
    const std::vector<Expr> args = argumentList(&distinct, isCount);
    Expr e;
    for (const auto& a : args) {
        mergeFlags(e, a);
    }

    if (stored) {
        QStringList sqlArgs;
        for (const auto& a : args) {
            sqlArgs << a.sql;
        }
        if (postgres()) {
            e.sql = unitFunction(full) + QLatin1Char('(') + sqlArgs.join(QStringLiteral(", ")) +
                    QLatin1Char(')');
            return e;
        }
        // The embedded engine calls every stored function through ORA_CALL, with the full name
        // first: ORA_CALL('KORVA.PKG.F', a, b).
        sqlArgs.prepend(quoteString(full));
        e.sql = QStringLiteral("ORA_CALL(") + sqlArgs.join(QStringLiteral(", ")) + QLatin1Char(')');
        return e;
    }

    const int count = static_cast<int>(args.size());
    // COUNT(*) arrives as a single argument whose text is *.
    const bool star = isCount && count == 1 && args.front().sql == QLatin1String("*");
    // Argument counts are checked only for built-ins; a stored call has already returned above.
    if (count < builtin->minArgs) {
        syntaxError("ORA-00938: not enough arguments for function");
    }
    if (count > builtin->maxArgs) {
        syntaxError("ORA-00939: too many arguments for function");
    }
    e.type = builtinType(full, args);
    const QString name = builtin->kind == BuiltinFunction::Kind::Engine
                             ? engineFunction(QString::fromLatin1(builtin->engineName))
                             : QString::fromLatin1(builtin->engineName);
    std::vector<Expr> engineArgs = args;
    // Functions the engine implements get each argument through textNull.
    if (builtin->kind == BuiltinFunction::Kind::Engine) {
        for (auto& a : engineArgs) {
            a = textNull(a);
        }
    }
    e.sql = name + QLatin1Char('(') + (distinct ? QStringLiteral("DISTINCT ") : QString()) +
            joinSql(engineArgs) + QLatin1Char(')');
    // When nativeBuiltin has its own text for the call, that text replaces the generic call.
    if (const QString native = nativeBuiltin(full, args); !native.isEmpty()) {
        e.sql = native;
    }
    if (star) {
        e.sql = QStringLiteral("COUNT(*)");
    }

    // With OVER, an aggregate becomes a window function; without it, the aggregate sets
    // hasAggregate. An analytic function must have OVER, and any other function must not.
    const bool windowed = atWord("OVER");
    switch (builtin->kind) {
        case BuiltinFunction::Kind::Aggregate:
            if (atWord("KEEP")) {
                unsupported(QStringLiteral("KEEP (DENSE_RANK ...)"));
            }
            if (windowed) {
                next();
                e.sql += QStringLiteral(" OVER ") + windowSpec();
            } else {
                e.hasAggregate = true;
            }
            e.hasColumns = true;
            break;
        case BuiltinFunction::Kind::Analytic:
            if (!windowed) {
                syntaxError("ORA-30484: missing OVER clause for this analytic function");
            }
            next();
            e.sql += QStringLiteral(" OVER ") + windowSpec();
            e.hasColumns = true;
            break;
        default:
            if (windowed) {
                syntaxError("ORA-00933: SQL command not properly ended");
            }
            break;
    }
    return e;
}

std::vector<Expr> Parser::argumentList(bool* distinct, bool allowStar) {
    // The pointer `distinct` is written only when DISTINCT or UNIQUE leads the list. ALL is
    // accepted and dropped. A * is taken only when allowStar is set and ) follows at once.
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    std::vector<Expr> args;
    if (acceptSymbol(")")) {
        return args;
    }
    if (allowStar && atSymbol("*") && atSymbol(")", 1)) {
        next();
        next();
        Expr star;
        star.sql = QStringLiteral("*");
        args.push_back(star);
        return args;
    }
    if (acceptWord("DISTINCT") || acceptWord("UNIQUE")) {
        *distinct = true;
    } else {
        acceptWord("ALL");
    }
    do {
        // A name followed by => is a named argument, which is refused.
        if ((peek().is(Token::Kind::Word) || peek().is(Token::Kind::QuotedId)) &&
            atSymbol("=>", 1)) {
            unsupported(QStringLiteral("named arguments"));
        }
        args.push_back(expression());
    } while (acceptSymbol(","));
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    return args;
}

QString Parser::parameter(const Token& token) {
    const QString& name = token.upper;
    // Each name is recorded once, in order of first use: :b, :a, :b give B, A.
    if (!parameterSet_.contains(name)) {
        parameterSet_.insert(name);
        parameters_.push_back(name);
    }
    return QLatin1Char(':') + name;
}

QString Parser::sequenceCall(const QString& sequence) {
    // In one statement every reference to a sequence whose NEXTVAL it asks for sees the one
    // value drawn for the row: the first reference draws it, the others read it back.
    const bool draws = nextvalSequences_.contains(sequence) && !drawnSequences_.contains(sequence);
    if (draws) {
        drawnSequences_.insert(sequence);
    }
    return QStringLiteral("%1(%2)").arg(
        engineFunction(draws ? QStringLiteral("ORA_NEXTVAL") : QStringLiteral("ORA_CURRVAL")),
        quoteString(sequence));
}

QString Parser::subquery() {
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    // The clause is switched to Other for the inner query and restored afterwards. A ROWNUM or (+)
    // inside the subquery is therefore not read as belonging to the outer WHERE.
    const Clause saved = clause_;
    clause_ = Clause::Other;
    const QString inner = query();
    clause_ = saved;
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    return QLatin1Char('(') + inner + QLatin1Char(')');
}

}  // namespace server::dialect::detail
