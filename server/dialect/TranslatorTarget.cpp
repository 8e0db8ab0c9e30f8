// What the translation writes differently for each engine: names, DUAL, the engine's functions
// and PostgreSQL's table definitions.

#include "server/dialect/TranslatorParser.h"

#include <QRegularExpression>

namespace server::dialect::detail {

namespace {

// Oracle folds unquoted names to upper case and PostgreSQL to lower case: a name Oracle keeps
// in upper case is the one PostgreSQL keeps in lower case, and a name with lower-case letters
// (only ever written quoted) keeps its exact case on both.
QString postgresName(const QString& name) {
    // Rewrites the parser's Oracle-shaped pieces into the target engine's SQL. Several methods
    // check postgres() and return the Oracle form unchanged when it is false; when it is true they
    // fold names, send ORA_ functions to the korva_ora schema, and rewrite column types and
    // constraints. Every identifier passes through quoteIdentifier, so PostgreSQL's case folding
    // happens in one place. The table builders read tokens in order through next, accept and
    // expect, and return finished statement text. Here ORDERS becomes orders, Orders stays Orders,
    // and a name with no letters, such as _1, is unchanged.
    return name == name.toUpper() ? name.toLower() : name;
}

}  // namespace

// On PostgreSQL the name is first folded by postgresName, so EMP is passed on as emp, the name the
// engine stored. On Oracle it is passed to detail::quoteIdentifier as written.
QString Parser::quoteIdentifier(const QString& name) const {
    return detail::quoteIdentifier(postgres() ? postgresName(name) : name);
}

QString Parser::storedObjectName(const QStringList& parts) const {
    if (!postgres()) {
        return detail::storedObjectName(parts);
    }
    // Every object lives in the schema of its name; a bare name is a WITH query's or one the
    // session resolves itself.
    QStringList quoted;
    // The start index is size − 2 only when there are more than two parts: three parts start at 1,
    // and one or two parts start at 0.
    for (const QString& part : parts.mid(parts.size() > 2 ? parts.size() - 2 : 0)) {
        quoted << quoteIdentifier(part);
    }
    return quoted.join(QLatin1Char('.'));
}

QString Parser::engineFunction(const QString& oraName) const {
    if (!postgres()) {
        return oraName;
    }
    // The name is lower-cased before the prefix test, so the prefixes are matched in lower case.
    // ora_ is tried before korva_, and the break removes at most one prefix: ORA_NVL becomes nvl,
    // then korva_ora. followed by the quoted nvl. A name with neither prefix keeps all of its
    // lower-cased text. detail::quoteIdentifier is called directly because the name is already
    // lower-case.
    QString name = oraName.toLower();
    // ORA_NVL is korva_ora.nvl; the server's own KORVA_USUARIO_SESSAO is
    // korva_ora.usuario_sessao. Quoted, since some of the names (user) are reserved words.
    for (const char* prefix : {"ora_", "korva_"}) {
        if (name.startsWith(QLatin1String(prefix))) {
            name = name.mid(static_cast<qsizetype>(qstrlen(prefix)));
            break;
        }
    }
    return QStringLiteral("korva_ora.") + detail::quoteIdentifier(name);
}

QString Parser::engineSql(const QString& sql) const {
    if (!postgres()) {
        return sql;
    }
    // A match is ORA_ plus upper-case letters and underscores, at a word boundary and followed
    // directly by an opening parenthesis that is not consumed. A lower-case ora_nvl( or ORA_NVL (
    // with a space is left as written.
    static const QRegularExpression call(QStringLiteral(R"(\bORA_[A-Z_]+(?=\())"));
    QString out;
    qsizetype at = 0;
    // at marks the end of the previous match. The text between matches is copied verbatim and only
    // the function name is replaced: x + ORA_NVL(a, b) becomes x + korva_ora.nvl(a, b), with nvl
    // quoted.
    for (auto it = call.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        out += sql.mid(at, m.capturedStart() - at) + engineFunction(m.captured());
        at = m.capturedEnd();
    }
    return out + sql.mid(at);
}

QString Parser::variableRead(const QString& fullName) const {
    if (!postgres()) {
        return QStringLiteral("ORA_GETVAR(%1)").arg(quoteString(fullName));
    }
    // PostgreSQL types every expression before it runs, so each type of variable has its own
    // function.
    const QString type = catalog_.variableType(fullName).toUpper();
    const char* function = type == QLatin1String("NUMBER")     ? "getvar_number"
                           : type == QLatin1String("DATE")     ? "getvar_date"
                           : type == QLatin1String("VARCHAR2") ? "getvar_text"
                                                               : nullptr;
    if (!function) {
        unsupported(QStringLiteral("package variable %1 of unknown type").arg(fullName));
    }
    return QStringLiteral("korva_ora.%1(%2)").arg(QLatin1String(function), quoteString(fullName));
}

QString Parser::unitFunction(const QString& fullName) const {
    // SCHEMA.PACKAGE.MEMBER is the function "schema"."package__member"; SCHEMA.NAME is
    // "schema"."name".
    const QStringList parts = fullName.split(QLatin1Char('.'));
    if (parts.size() < 2) {
        return quoteIdentifier(fullName);
    }
    return quoteIdentifier(parts.front()) + QLatin1Char('.') +
           quoteIdentifier(parts.mid(1).join(QStringLiteral("__")));
}

QString Parser::emptyString() const {
    // A bare NULL, which PostgreSQL types by where it stands: a text-typed null would be
    // refused by a numeric or date column it is written to. A function's overloads take it
    // as text.
    return QStringLiteral("NULL");
}

Expr Parser::textNull(Expr e) const {
    // Only an expression whose whole text is exactly NULL is cast. Any other expression, and every
    // expression on Oracle, is returned untouched. This undoes emptyString's bare NULL where a
    // text type has to be fixed.
    if (postgres() && e.sql == QLatin1String("NULL")) {
        e.sql = QStringLiteral("CAST(NULL AS text)");
    }
    return e;
}

QString Parser::dualTable() const {
    // A one-row derived table with a single column, dummy, holding 'X'. It is returned on both
    // engines and used where Oracle names DUAL.
    return QStringLiteral("(SELECT CAST('X' AS varchar(1)) AS \"dummy\")");
}

// Each key is a full expression, so function-based keys pass through. DESC is kept and ASC is read
// and dropped: (a ASC, b DESC) becomes (a, b DESC).
QString Parser::indexColumns() {
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    QStringList columns;
    do {
        QString column = expression().sql;
        if (acceptWord("DESC")) {
            column += QStringLiteral(" DESC");
        } else {
            acceptWord("ASC");
        }
        columns << column;
    } while (acceptSymbol(","));
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    return QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
}

bool Parser::isColumnChecksCall() const {
    // This only looks ahead and consumes nothing. It matches exactly SELECT
    // ORA_SCHEMA_COLUMN_CHECKS ( 'text' ) and then the end of input; any further token, such as
    // FROM DUAL, makes it false.
    return atWord("SELECT") && atWord("ORA_SCHEMA_COLUMN_CHECKS", 1) && atSymbol("(", 2) &&
           peek(3).is(Token::Kind::String) && atSymbol(")", 4) && peek(5).is(Token::Kind::End);
}

QString Parser::subqueryName() {
    // The counter is incremented before use, so the first alias is subquery1 and each later call
    // gets a new number within this parser. On Oracle no alias is added.
    return postgres() ? QStringLiteral(" AS \"subquery%1\"").arg(++subqueryNames_) : QString();
}

QString Parser::nativeBuiltin(const QString& name, const std::vector<Expr>& args) const {
    if (!postgres()) {
        // An empty result means this function has no native PostgreSQL form here.
        return QString();
    }
    // Without empty strings Oracle's NVL is coalesce; DECODE compares as IS NOT DISTINCT FROM
    // does, a null matching a null. Both unify their operands' types as PostgreSQL's CASE.
    if (name == QLatin1String("NVL")) {
        return QStringLiteral("coalesce(%1, %2)").arg(args[0].sql, args[1].sql);
    }
    if (name == QLatin1String("NVL2")) {
        return QStringLiteral("(CASE WHEN %1 IS NOT NULL THEN %2 ELSE %3 END)")
            .arg(args[0].sql, args[1].sql, args[2].sql);
    }
    if (name == QLatin1String("DECODE")) {
        QString sql = QStringLiteral("(CASE");
        // args[0] is the compared value, and (search, result) pairs start at index 1. DECODE(x, 1,
        // 'a', 2, 'b', 'z') has 6 arguments: i = 1 and i = 3 each add a WHEN, then i = 5 fails i +
        // 1 < 6, so args[5] becomes the ELSE. With 5 arguments no ELSE is written and an unmatched
        // value gives NULL.
        size_t i = 1;
        for (; i + 1 < args.size(); i += 2) {
            sql += QStringLiteral(" WHEN %1 IS NOT DISTINCT FROM %2 THEN %3")
                       .arg(operand(args[0]), operand(args[i]), args[i + 1].sql);
        }
        if (i < args.size()) {
            sql += QStringLiteral(" ELSE ") + args[i].sql;
        }
        return sql + QStringLiteral(" END)");
    }
    return QString();
}

QString Parser::postgresColumnType() {
    // One type word is read, then an optional size list whose CHAR or BYTE qualifiers are dropped.
    // VARCHAR2(30 CHAR) becomes varchar(30), NUMBER(10, 2) becomes numeric(10, 2), and NUMBER(5,
    // -2) keeps its sign as numeric(5, -2).
    const Token& t = next();
    if (!t.is(Token::Kind::Word)) {
        syntaxError("ORA-00902: invalid datatype");
    }
    const QString type = t.upper;
    // (n), (n CHAR), (n BYTE) or (p, s); a length in characters or bytes is one for the
    // ERP's texts.
    QStringList size;
    if (acceptSymbol("(")) {
        do {
            QString sign = acceptSymbol("-") ? QStringLiteral("-") : QString();
            const Token& n = next();
            // * is allowed so that NUMBER(*, s) can be read; the NUMBER branch then gives it plain
            // numeric.
            if (!n.is(Token::Kind::Number) && !n.isSymbol("*")) {
                syntaxError("ORA-00907: missing right parenthesis");
            }
            size << sign + n.text;
            if (!acceptWord("CHAR")) {
                acceptWord("BYTE");
            }
        } while (acceptSymbol(","));
        expectSymbol(")", "ORA-00907: missing right parenthesis");
    }
    // The size list is used only by the types that append sized. FLOAT(126), for example, reads
    // its size and still becomes plain numeric.
    const QString sized =
        size.isEmpty() ? QString()
                       : QLatin1Char('(') + size.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (type == QLatin1String("VARCHAR2") || type == QLatin1String("NVARCHAR2") ||
        type == QLatin1String("VARCHAR")) {
        return QStringLiteral("varchar") + sized;
    }
    if (type == QLatin1String("CHAR") || type == QLatin1String("NCHAR")) {
        return QStringLiteral("char") + sized;
    }
    if (type == QLatin1String("NUMBER") || type == QLatin1String("NUMERIC") ||
        type == QLatin1String("DECIMAL")) {
        // NUMBER(*, s) is any precision with scale s, which PostgreSQL cannot declare; it
        // keeps the scale's rounding out and the precision's limit only.
        if (size.value(0) == QLatin1String("*")) {
            return QStringLiteral("numeric");
        }
        return QStringLiteral("numeric") + sized;
    }
    if (type == QLatin1String("FLOAT") || type == QLatin1String("BINARY_DOUBLE") ||
        type == QLatin1String("BINARY_FLOAT") || type == QLatin1String("REAL")) {
        return QStringLiteral("numeric");
    }
    if (type == QLatin1String("INTEGER") || type == QLatin1String("INT") ||
        type == QLatin1String("SMALLINT")) {
        return QStringLiteral("numeric(38)");
    }
    if (type == QLatin1String("DATE")) {
        // An Oracle DATE holds a date and a time to whole seconds, which timestamp(0) without time
        // zone matches.
        return QStringLiteral("timestamp(0) without time zone");
    }
    if (type == QLatin1String("TIMESTAMP")) {
        return QStringLiteral("timestamp") + sized + QStringLiteral(" without time zone");
    }
    if (type == QLatin1String("CLOB") || type == QLatin1String("NCLOB") ||
        type == QLatin1String("LONG")) {
        // RAW is read only after LONG, so LONG RAW becomes bytea and LONG alone becomes text.
        if (type == QLatin1String("LONG") && acceptWord("RAW")) {
            return QStringLiteral("bytea");
        }
        return QStringLiteral("text");
    }
    if (type == QLatin1String("BLOB") || type == QLatin1String("RAW")) {
        return QStringLiteral("bytea");
    }
    unsupported(QStringLiteral("column type %1").arg(type));
}

QString Parser::postgresNameList() {
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    QStringList names;
    do {
        // Each name may be dotted; only its last part is kept, folded and quoted.
        names << quoteIdentifier(nameChain().back());
    } while (acceptSymbol(","));
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    return QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Reads one constraint clause and returns it, or returns an empty string when the next tokens
// begin none; postgresColumn's loop stops on that empty string. ofTable selects the table-level
// forms, which take column lists and FOREIGN KEY; inline forms take neither. A REFERENCES clause
// is added after whatever clause came before it. It may follow FOREIGN KEY or stand alone as a
// column's inline reference.
QString Parser::postgresConstraint(bool ofTable) {
    QString sql;
    if (acceptWord("CONSTRAINT")) {
        sql =
            QStringLiteral("CONSTRAINT ") + quoteIdentifier(nameChain().back()) + QLatin1Char(' ');
    }
    if (atWord("PRIMARY")) {
        next();
        expectWord("KEY", "ORA-00905: missing keyword");
        sql += QStringLiteral("PRIMARY KEY");
        if (ofTable) {
            sql += QLatin1Char(' ') + postgresNameList();
        }
    } else if (acceptWord("UNIQUE")) {
        sql += QStringLiteral("UNIQUE");
        if (ofTable) {
            sql += QLatin1Char(' ') + postgresNameList();
        }
    } else if (acceptWord("NOT")) {
        expectWord("NULL", "ORA-00905: missing keyword");
        sql += QStringLiteral("NOT NULL");
    } else if (acceptWord("NULL")) {
        sql += QStringLiteral("NULL");
    } else if (acceptWord("CHECK")) {
        expectSymbol("(", "ORA-00906: missing left parenthesis");
        sql += QStringLiteral("CHECK (") + expression().sql + QLatin1Char(')');
        expectSymbol(")", "ORA-00907: missing right parenthesis");
    } else if (ofTable && atWord("FOREIGN")) {
        next();
        expectWord("KEY", "ORA-00905: missing keyword");
        sql += QStringLiteral("FOREIGN KEY ") + postgresNameList();
    } else if (!atWord("REFERENCES")) {
        // Nothing was recognised. If a CONSTRAINT name was already read it has no body, which is
        // an error; otherwise the empty result ends the caller's list.
        if (!sql.isEmpty()) {
            syntaxError("ORA-02253: constraint definition not allowed here");
        }
        return sql;
    }
    if (acceptWord("REFERENCES")) {
        sql += QLatin1String(sql.isEmpty() ? "REFERENCES " : " REFERENCES ") +
               storedObjectName(nameChain());
        if (atSymbol("(")) {
            sql += QLatin1Char(' ') + postgresNameList();
        }
        // ON DELETE accepts only CASCADE or SET NULL; any other word after ON DELETE fails at the
        // SET or NULL expectation.
        if (acceptWord("ON")) {
            expectWord("DELETE", "ORA-00905: missing keyword");
            if (acceptWord("CASCADE")) {
                sql += QStringLiteral(" ON DELETE CASCADE");
            } else {
                expectWord("SET", "ORA-00905: missing keyword");
                expectWord("NULL", "ORA-00905: missing keyword");
                sql += QStringLiteral(" ON DELETE SET NULL");
            }
        }
    }
    if (atWord("ENABLE") || atWord("DISABLE") || atWord("DEFERRABLE") || atWord("INITIALLY") ||
        atWord("USING")) {
        unsupported(QStringLiteral("constraint state %1").arg(peek().upper));
    }
    return sql;
}

QString Parser::postgresColumn() {
    // column type [DEFAULT expr] [constraints]
    QString column = quoteIdentifier(nameChain().back());
    column += QLatin1Char(' ') + postgresColumnType();
    if (acceptWord("DEFAULT")) {
        column += QStringLiteral(" DEFAULT ") + expression().sql;
    }
    for (QString c = postgresConstraint(false); !c.isEmpty(); c = postgresConstraint(false)) {
        column += QLatin1Char(' ') + c;
    }
    return column;
}

bool Parser::atTableConstraint() const {
    static const QSet<QString> words = {QStringLiteral("CONSTRAINT"), QStringLiteral("PRIMARY"),
                                        QStringLiteral("UNIQUE"), QStringLiteral("FOREIGN"),
                                        QStringLiteral("CHECK")};
    // Looks ahead only. NOT, NULL and REFERENCES are absent because they appear only inside a
    // column definition, so an item starting with any other word is read as a column.
    return peek().is(Token::Kind::Word) && words.contains(peek().upper);
}

QString Parser::postgresTable() {
    // CREATE TABLE name ( column definition | table constraint, ... )
    next();  // CREATE
    next();  // TABLE
    const QString table = storedObjectName(nameChain());
    if (atWord("AS")) {
        next();
        // CREATE TABLE ... AS keeps the query as query() renders it, with no column list.
        return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" AS ") + query();
    }
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    QStringList items;
    do {
        items << (atTableConstraint() ? postgresConstraint(true) : postgresColumn());
    } while (acceptSymbol(","));
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") +
           items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString Parser::postgresAlterTable() {
    // ALTER TABLE name ADD (columns) | ADD column | ADD constraint | DROP COLUMN c | DROP (c, ...)
    next();  // ALTER
    next();  // TABLE
    const QString table = storedObjectName(nameChain());
    QStringList actions;
    if (acceptWord("ADD")) {
        // Without a parenthesis, list is false and the loop adds exactly one item. With one, it
        // reads items until the closing parenthesis.
        const bool list = acceptSymbol("(");
        do {
            actions << (atTableConstraint() ? QStringLiteral("ADD ") + postgresConstraint(true)
                                            : QStringLiteral("ADD COLUMN ") + postgresColumn());
        } while (list && acceptSymbol(","));
        if (list) {
            expectSymbol(")", "ORA-00907: missing right parenthesis");
        }
    } else if (acceptWord("DROP")) {
        if (acceptWord("COLUMN")) {
            actions << QStringLiteral("DROP COLUMN ") + quoteIdentifier(nameChain().back());
        } else if (atSymbol("(")) {
            next();
            // Each name in DROP (a, b) becomes its own action, giving ALTER TABLE t DROP COLUMN a,
            // DROP COLUMN b.
            do {
                actions << QStringLiteral("DROP COLUMN ") + quoteIdentifier(nameChain().back());
            } while (acceptSymbol(","));
            expectSymbol(")", "ORA-00907: missing right parenthesis");
        } else {
            unsupported(QStringLiteral("ALTER TABLE DROP %1").arg(peek().upper));
        }
    } else {
        unsupported(QStringLiteral("ALTER TABLE %1").arg(peek().upper));
    }
    return QStringLiteral("ALTER TABLE ") + table + QLatin1Char(' ') +
           actions.join(QStringLiteral(", "));
}

}  // namespace server::dialect::detail
