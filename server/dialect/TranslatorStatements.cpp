// Statements: DML, anonymous blocks, SET ROLE, session settings and the DDL the console sends.

#include "server/dialect/TranslatorParser.h"

#include <algorithm>

namespace server::dialect::detail {

namespace {

// Wraps one translated statement as an Sql step, stored as UTF-8 bytes; lockBeforeWriting tests
// this stored text for its INSERT, UPDATE and DELETE prefixes.
Step sqlStep(const QString& sql) {
    Step step;
    step.kind = Step::Kind::Sql;
    step.sql = sql.toUtf8().toStdString();
    return step;
}

// Builds a step with no SQL text; in this file it carries only Commit or Rollback, so its kind
// alone tells the caller what to run.
Step controlStep(Step::Kind kind) {
    Step step;
    step.kind = kind;
    return step;
}

// A block that writes takes the write lock before its first read, and again after each of its
// COMMITs: a transaction that has read cannot wait for another writer, so two such blocks
// would otherwise fail at once instead of queueing.
void lockBeforeWriting(std::vector<Step>& steps) {
    // rfind with position 0 is a prefix test on the translated text, so only the statements built
    // by insertStatement, updateStatement and deleteStatement count as writes; procedure calls,
    // assignments and control steps do not.
    const auto writes = [](const Step& s) {
        return s.kind == Step::Kind::Sql &&
               (s.sql.rfind("INSERT", 0) == 0 || s.sql.rfind("UPDATE", 0) == 0 ||
                s.sql.rfind("DELETE", 0) == 0);
    };
    // A block with no such step keeps its steps exactly as they are and gets no lock step.
    if (std::none_of(steps.begin(), steps.end(), writes)) {
        return;
    }
    // The first lock step goes ahead of every other step, so it precedes the block's first read.
    std::vector<Step> locked{sqlStep(QStringLiteral("SELECT ORA_WRITE_LOCK()"))};
    for (Step& step : steps) {
        // Each non-Sql step ends a transaction, so a fresh lock follows it: [INSERT, COMMIT,
        // UPDATE] becomes [LOCK, INSERT, COMMIT, LOCK, UPDATE], and a trailing COMMIT leaves a
        // trailing LOCK.
        const bool ends = step.kind != Step::Kind::Sql;
        // The flag is taken before the move because the step is moved-from afterwards.
        locked.push_back(std::move(step));
        if (ends) {
            locked.push_back(sqlStep(QStringLiteral("SELECT ORA_WRITE_LOCK()")));
        }
    }
    steps = std::move(locked);
}

// Words that open a block statement this translator does not handle; blockStatement reports them
// by name instead of reading them as a procedure to call. DECLARE is among them, so a nested
// DECLARE section is refused too.
bool isBlockOnlyKeyword(const QString& w) {
    static const QSet<QString> words = {
        QStringLiteral("IF"),      QStringLiteral("LOOP"),      QStringLiteral("FOR"),
        QStringLiteral("WHILE"),   QStringLiteral("CASE"),      QStringLiteral("RAISE"),
        QStringLiteral("RETURN"),  QStringLiteral("EXECUTE"),   QStringLiteral("OPEN"),
        QStringLiteral("FETCH"),   QStringLiteral("CLOSE"),     QStringLiteral("GOTO"),
        QStringLiteral("EXIT"),    QStringLiteral("CONTINUE"),  QStringLiteral("PRAGMA"),
        QStringLiteral("MERGE"),   QStringLiteral("SAVEPOINT"), QStringLiteral("SET"),
        QStringLiteral("LOCK"),    QStringLiteral("FORALL"),    QStringLiteral("PIPE"),
        QStringLiteral("DECLARE"),
    };
    return words.contains(w);
}

}  // namespace

// Blocks are sent to translateBlock before any scanning; every other statement must use all of its
// tokens with no terminating ';'.
Translation Parser::translateStatement() {
    if (atEnd()) {
        throw TranslateError(QStringLiteral("ORA-00900: invalid SQL statement"));
    }
    if (atWord("BEGIN") || atWord("DECLARE")) {
        return translateBlock();
    }
    // Collects the sequences named before .NEXTVAL from here to the statement's end, resetting the
    // previous statement's sets first.
    prescanSequences();
    Translation t;
    // On PostgreSQL this call becomes a translation with no steps and no parameters.
    if (postgres() && isColumnChecksCall()) {
        // PostgreSQL checks column types itself: the embedded server's checks have no step.
        return t;
    }
    const Token first = peek();
    QString sql;
    Step::Kind kind = Step::Kind::Sql;
    const QString& w = first.upper;
    bool isQuery = false;
    // A statement counts as a query when it opens with "(", SELECT or WITH; forUpdate_ is read
    // only after query() has parsed the whole query.
    if (first.isSymbol("(") || (first.is(Token::Kind::Word) &&
                                (w == QLatin1String("SELECT") || w == QLatin1String("WITH")))) {
        sql = query();
        if (forUpdate_ && postgres()) {
            sql += QStringLiteral(" FOR UPDATE");
        } else if (forUpdate_) {
            // The embedded engine gets no FOR UPDATE clause; "SELECT A FROM T" becomes "SELECT *
            // FROM (SELECT A FROM T) WHERE ORA_WRITE_LOCK() IS NULL".
            sql = QStringLiteral("SELECT * FROM (") + sql +
                  QStringLiteral(") WHERE ORA_WRITE_LOCK() IS NULL");
        }
        isQuery = true;
    } else if (!first.is(Token::Kind::Word)) {
        throw TranslateError(QStringLiteral("ORA-00900: invalid SQL statement"));
    } else if (w == QLatin1String("INSERT")) {
        sql = insertStatement();
    } else if (w == QLatin1String("UPDATE")) {
        sql = updateStatement();
    } else if (w == QLatin1String("DELETE")) {
        sql = deleteStatement();
    } else if (w == QLatin1String("COMMIT")) {
        // COMMIT [WORK] yields only a Commit control step; sql stays empty because control steps
        // carry no text.
        next();
        acceptWord("WORK");
        kind = Step::Kind::Commit;
    } else if (w == QLatin1String("ROLLBACK")) {
        next();
        acceptWord("WORK");
        if (atWord("TO")) {
            unsupported(QStringLiteral("ROLLBACK TO SAVEPOINT"));
        }
        kind = Step::Kind::Rollback;
    } else if (w == QLatin1String("ALTER") && atWord("SESSION", 1)) {
        sql = alterSession();
    } else if (w == QLatin1String("CALL")) {
        next();
        // CALL a.b(args) is translated exactly like a procedure call inside a block.
        sql = procedureCall(nameChain().join(QLatin1Char('.')));
    } else if (w == QLatin1String("CREATE")) {
        sql = createStatement();
    } else if (w == QLatin1String("ALTER") && atWord("TABLE", 1) && postgres()) {
        sql = postgresAlterTable();
    } else if (w == QLatin1String("ALTER") && atWord("TABLE", 1)) {
        // definedTableName reads ahead without moving, so passThrough still starts at ALTER.
        definedTable_ = definedTableName();
        sql = passThrough();
    } else if (w == QLatin1String("DROP") || w == QLatin1String("ALTER")) {
        sql = passThrough();
    } else if (w == QLatin1String("TRUNCATE") && atWord("TABLE", 1)) {
        // Only TRUNCATE TABLE is translated; any other TRUNCATE reaches the list of statements
        // reported as unsupported.
        sql = truncateStatement();
    } else if (w == QLatin1String("MERGE") || w == QLatin1String("SAVEPOINT") ||
               w == QLatin1String("SET") || w == QLatin1String("TRUNCATE") ||
               w == QLatin1String("LOCK") || w == QLatin1String("GRANT") ||
               w == QLatin1String("REVOKE") || w == QLatin1String("COMMENT") ||
               w == QLatin1String("ANALYZE") || w == QLatin1String("RENAME") ||
               w == QLatin1String("EXPLAIN") || w == QLatin1String("FLASHBACK") ||
               w == QLatin1String("PURGE") || w == QLatin1String("AUDIT")) {
        // These Oracle statements are reported by name rather than as invalid SQL.
        unsupported(QStringLiteral("%1 statement").arg(w));
    } else {
        throw TranslateError(QStringLiteral("ORA-00900: invalid SQL statement"));
    }
    // Leftover tokens are an error; a trailing ';' gets its own message because a single statement
    // is taken without a terminator.
    if (!atEnd()) {
        if (atSymbol(";")) {
            throw TranslateError(QStringLiteral("ORA-00911: invalid character (;)"));
        }
        syntaxError("ORA-00933: SQL command not properly ended");
    }
    // definedTable_ is set only on the embedded engine's CREATE TABLE and ALTER TABLE paths.
    if (!definedTable_.isEmpty() && !postgres()) {
        // The type checks of the table follow its columns: they are dropped before its
        // definition changes (SQLite refuses to drop a column a trigger names) and made anew
        // after it, all in one step for the caller.
        const QString checks = QStringLiteral("SELECT ORA_COLUMN_CHECKS(%1, %2)");
        t.isBlock = true;
        // For ALTER TABLE HR.EMP the steps are: lock, ORA_COLUMN_CHECKS with the quoted HR.EMP and
        // 0, the ALTER itself, then ORA_COLUMN_CHECKS with 1; isBlock makes the caller run them
        // together.
        t.body.push_back(sqlStep(QStringLiteral("SELECT ORA_WRITE_LOCK()")));
        t.body.push_back(sqlStep(checks.arg(quoteString(definedTable_), QStringLiteral("0"))));
        t.body.push_back(sqlStep(sql));
        t.body.push_back(sqlStep(checks.arg(quoteString(definedTable_), QStringLiteral("1"))));
        return t;
    }
    // Any statement that is not wrapped yields one step: a control step for COMMIT or ROLLBACK,
    // otherwise the translated SQL.
    t.body.push_back(kind == Step::Kind::Sql ? sqlStep(sql) : controlStep(kind));
    t.parameters = parameters_;
    if (isQuery) {
        // Date columns are worked out only for queries; DML and DDL results carry none.
        t.dateColumns = dateColumns();
    }
    return t;
}

// Accepts BEGIN ... [EXCEPTION WHEN OTHERS THEN ...] END [label]; [/] and refuses every other
// handler form.
Translation Parser::translateBlock() {
    if (atWord("DECLARE")) {
        unsupported(QStringLiteral("DECLARE section"));
    }
    expectWord("BEGIN", "ORA-06550: PLS-00103: Encountered an unexpected symbol");
    Translation t;
    t.isBlock = true;
    blockStatements(t.body);
    if (acceptWord("EXCEPTION")) {
        expectWord("WHEN", "ORA-06550: PLS-00103: Encountered an unexpected symbol");
        if (!acceptWord("OTHERS")) {
            unsupported(QStringLiteral("exception handler WHEN %1").arg(peek().upper));
        }
        expectWord("THEN", "ORA-06550: PLS-00103: Encountered an unexpected symbol");
        blockStatements(t.handler);
        t.hasHandler = true;
    }
    expectWord("END", "ORA-06550: PLS-00103: Encountered an unexpected symbol");
    // The locks are added only after the body and handler are complete, so statements from nested
    // blocks, already flattened into them, are covered too.
    if (!postgres()) {
        // PostgreSQL locks the rows a statement writes; only the embedded engine needs the
        // lock of the whole database taken up front.
        lockBeforeWriting(t.body);
        lockBeforeWriting(t.handler);
    }
    // Any word after END is taken as the block's label without checking that it matches anything.
    if (peek().is(Token::Kind::Word)) {
        next();  // the block's label
    }
    expectSymbol(";", "ORA-06550: PLS-00103: Encountered an unexpected symbol");
    // An optional "/" after the final ";" is accepted and dropped; anything after it is an error.
    acceptSymbol("/");
    if (!atEnd()) {
        syntaxError("ORA-06550: PLS-00103: Encountered an unexpected symbol");
    }
    t.parameters = parameters_;
    return t;
}

// Reads statements until END, EXCEPTION, WHEN or the end of input; the Nesting guard is held for
// the whole loop.
void Parser::blockStatements(std::vector<Step>& steps) {
    const Nesting nesting(*this);
    int count = 0;
    while (!atWord("END") && !atWord("EXCEPTION") && !atWord("WHEN") && !atEnd()) {
        blockStatement(steps);
        ++count;
    }
    // "BEGIN END;" fails here, while "BEGIN NULL; END;" passes with a count of 1 yet adds no step.
    if (count == 0) {
        syntaxError("ORA-06550: PLS-00103: Encountered an unexpected symbol");
    }
}

// Translates one block statement, appending zero or one step; a nested block appends its
// statements to the same vector.
void Parser::blockStatement(std::vector<Step>& steps) {
    prescanSequences();
    clause_ = Clause::Other;
    const Token& t = peek();
    const char* endOfStatement = "ORA-06550: PLS-00103: Encountered an unexpected symbol";
    if (t.is(Token::Kind::Param)) {
        unsupported(QStringLiteral("assignment to a bind variable"));
    }
    if (t.is(Token::Kind::Word)) {
        const QString w = t.upper;
        // NULL; is counted by blockStatements but produces no step.
        if (w == QLatin1String("NULL")) {
            next();
            expectSymbol(";", endOfStatement);
            return;
        }
        if (w == QLatin1String("COMMIT") || w == QLatin1String("ROLLBACK")) {
            next();
            acceptWord("WORK");
            if (atWord("TO")) {
                unsupported(QStringLiteral("ROLLBACK TO SAVEPOINT"));
            }
            expectSymbol(";", endOfStatement);
            // These control steps are what lockBeforeWriting later follows with a fresh lock.
            steps.push_back(controlStep(w == QLatin1String("COMMIT") ? Step::Kind::Commit
                                                                     : Step::Kind::Rollback));
            return;
        }
        if (w == QLatin1String("INSERT") || w == QLatin1String("UPDATE") ||
            w == QLatin1String("DELETE")) {
            const QString sql = w == QLatin1String("INSERT")   ? insertStatement()
                                : w == QLatin1String("UPDATE") ? updateStatement()
                                                               : deleteStatement();
            expectSymbol(";", endOfStatement);
            steps.push_back(sqlStep(sql));
            return;
        }
        // The nested block's statements join the caller's steps; its optional label after END is
        // skipped.
        if (w == QLatin1String("BEGIN")) {
            // A nested block without a handler of its own runs as part of the enclosing one.
            next();
            blockStatements(steps);
            if (atWord("EXCEPTION")) {
                unsupported(QStringLiteral("nested block with an exception handler"));
            }
            expectWord("END", endOfStatement);
            if (peek().is(Token::Kind::Word)) {
                next();
            }
            expectSymbol(";", endOfStatement);
            return;
        }
        // A SELECT here would have to be SELECT INTO, which is refused.
        if (w == QLatin1String("SELECT") || w == QLatin1String("WITH")) {
            unsupported(QStringLiteral("SELECT INTO in a block"));
        }
        if (isBlockOnlyKeyword(w)) {
            unsupported(QStringLiteral("%1 statement in a block").arg(w));
        }
    } else if (!t.is(Token::Kind::QuotedId)) {
        syntaxError(endOfStatement);
    }

    // What remains is either "name := value;" or a procedure call "name[(args)];".
    const QStringList parts = nameChain();
    const QString name = parts.join(QLatin1Char('.'));
    QString sql;
    if (acceptSymbol(":=")) {
        Catalog::Kind kind{};
        // A one-part target is refused because DECLARE sections are refused, so no block-local
        // variable can exist; "PKG.V := 1;" passes.
        if (parts.size() < 2) {
            throw TranslateError(
                QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name));
        }
        // Names the catalog does not know are accepted; only a known non-variable is rejected.
        // "PKG.V := 1 + 2;" becomes a SELECT of the engine's ORA_SETVAR function with the quoted
        // name and the translated expression.
        if (catalog_.lookup(name, &kind) && kind != Catalog::Kind::Variable) {
            throw TranslateError(
                QStringLiteral("PLS-00363: expression '%1' cannot be used as an assignment target")
                    .arg(name));
        }
        const Expr value = expression();
        sql = QStringLiteral("SELECT %1(%2, %3)")
                  .arg(engineFunction(QStringLiteral("ORA_SETVAR")), quoteString(name), value.sql);
    } else {
        sql = procedureCall(name);
    }
    expectSymbol(";", endOfStatement);
    steps.push_back(sqlStep(sql));
}

// Unknown names are accepted; only a name the catalog knows as something other than a procedure is
// rejected.
QString Parser::procedureCall(const QString& name) {
    Catalog::Kind kind{};
    if (catalog_.lookup(name, &kind) && kind != Catalog::Kind::Procedure) {
        throw TranslateError(
            QStringLiteral("PLS-00221: '%1' is not a procedure or is undefined").arg(name));
    }
    QStringList args;
    if (atSymbol("(")) {
        bool distinct = false;
        // Arguments come translated from argumentList; the DISTINCT flag it reports is not used.
        for (const auto& a : argumentList(&distinct, false)) {
            args << a.sql;
        }
    }
    // PostgreSQL calls the unit's own function directly; the embedded engine goes through ORA_CALL
    // with the name first, so P.X(1, 2) becomes SELECT ORA_CALL with the quoted P.X, then 1 and 2.
    if (postgres()) {
        return QStringLiteral("SELECT ") + unitFunction(name) + QLatin1Char('(') +
               args.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    args.prepend(quoteString(name));
    return QStringLiteral("SELECT ORA_CALL(") + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Looks up the DML target in the catalog and returns its DATE and TIMESTAMP columns in upper case;
// names of three or more parts, or tables the catalog lacks, give empty lists.
QStringList Parser::targetDateColumns(QStringList* allColumns) {
    // Read ahead without moving on: the DML target's stored name.
    const size_t start = pos_;
    QStringList dates;
    if (peek().is(Token::Kind::Word) || peek().is(Token::Kind::QuotedId)) {
        const QStringList parts = nameChain();
        std::vector<Catalog::Column> columns;
        if (parts.size() <= 2 && catalog_.columns(storedObjectName(parts), &columns)) {
            for (const auto& c : columns) {
                const QString type = c.declaredType.toUpper();
                if (type.startsWith(QLatin1String("DATE")) ||
                    type.startsWith(QLatin1String("TIMESTAMP"))) {
                    dates << c.name.toUpper();
                }
                // allColumns keeps the catalog's column order, which an INSERT without a column
                // list uses to match values to columns by position.
                if (allColumns) {
                    *allColumns << c.name.toUpper();
                }
            }
        }
    }
    // Restoring pos_ lets tableReference read the same name again to build the SQL.
    pos_ = start;
    return dates;
}

// Wraps the value in the engine's ORA_CAST_DATE only when the target column is a date column, the
// value's type is not known to be a date, and it is not the literal NULL.
Expr Parser::assignedValue(const QStringList& dateColumns, const QString& column) {
    Expr value = expression();
    // A DATE column takes text as Oracle converts it implicitly, in the session's date format;
    // a value known to be a date (or a number, as dates travel) passes unchanged.
    if (dateColumns.contains(column) && !isKnownDate(value.type) &&
        value.sql != QLatin1String("NULL")) {
        value.sql = QStringLiteral("%1(%2)").arg(engineFunction(QStringLiteral("ORA_CAST_DATE")),
                                                 value.sql);
    }
    return value;
}

QString Parser::insertStatement() {
    expectWord("INSERT", "ORA-00900: invalid SQL statement");
    if (atWord("ALL") || atWord("FIRST")) {
        unsupported(QStringLiteral("INSERT ALL"));
    }
    expectWord("INTO", "ORA-00925: missing INTO keyword");
    QStringList targets;
    // targets starts as every column in catalog order, for an INSERT that names no columns.
    const QStringList dates = targetDateColumns(&targets);
    QString sql = QStringLiteral("INSERT INTO ") + tableReference(true);
    // "(" followed by SELECT or WITH opens a query, not a column list.
    if (atSymbol("(") && !atWord("SELECT", 1) && !atWord("WITH", 1)) {
        next();
        QStringList columns;
        // An explicit column list replaces the catalog order; only the last part of each name is
        // kept, so T.COL becomes COL.
        targets.clear();
        do {
            targets << nameChain().back();
            columns << quoteIdentifier(targets.back());
        } while (acceptSymbol(","));
        expectSymbol(")", "ORA-00907: missing right parenthesis");
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (acceptWord("VALUES")) {
        // Several rows of values, which the ERP's own scripts write, are read as well.
        QStringList rows;
        do {
            expectSymbol("(", "ORA-00906: missing left parenthesis");
            QStringList values;
            do {
                // targets.value() returns an empty name past the end of the list, so extra values,
                // or values for a table the catalog lacks, get no date conversion; in INSERT INTO
                // T (A, B) VALUES (1, X), 1 is matched to A and X to B.
                values << assignedValue(dates, targets.value(values.size())).sql;
            } while (acceptSymbol(","));
            expectSymbol(")", "ORA-00907: missing right parenthesis");
            rows << QLatin1Char('(') + values.join(QStringLiteral(", ")) + QLatin1Char(')');
        } while (acceptSymbol(","));
        sql += QStringLiteral(" VALUES ") + rows.join(QStringLiteral(", "));
    } else if (atWord("SELECT") || atWord("WITH") || atSymbol("(")) {
        // INSERT ... SELECT takes the translated query as it is, with no date conversion.
        sql += QLatin1Char(' ') + query();
    } else {
        syntaxError("ORA-00926: missing VALUES keyword");
    }
    if (atWord("RETURNING") || atWord("RETURN")) {
        unsupported(QStringLiteral("RETURNING INTO"));
    }
    if (atWord("LOG")) {
        unsupported(QStringLiteral("LOG ERRORS"));
    }
    return sql;
}

QString Parser::updateStatement() {
    expectWord("UPDATE", "ORA-00900: invalid SQL statement");
    // UPDATE has no positional matching, so only the date-column names are needed.
    const QStringList dates = targetDateColumns(nullptr);
    QString sql = QStringLiteral("UPDATE ") + tableReference(true);
    expectWord("SET", "ORA-00971: missing SET keyword");
    QStringList assignments;
    do {
        if (atSymbol("(")) {
            next();
            QStringList columns;
            do {
                columns << quoteIdentifier(nameChain().back());
            } while (acceptSymbol(","));
            expectSymbol(")", "ORA-00907: missing right parenthesis");
            expectSymbol("=", "ORA-00927: missing equal sign");
            // A tuple assignment (A, B) = (subquery) takes the subquery as it is, with no date
            // conversion.
            assignments << QLatin1Char('(') + columns.join(QStringLiteral(", ")) +
                               QStringLiteral(") = ") + subquery();
        } else {
            // Oracle lets the column carry the table's alias; SQLite wants the bare name.
            const QString name = nameChain().back();
            expectSymbol("=", "ORA-00927: missing equal sign");
            assignments << quoteIdentifier(name) + QStringLiteral(" = ") +
                               assignedValue(dates, name).sql;
        }
    } while (acceptSymbol(","));
    sql += QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "));
    if (acceptWord("WHERE")) {
        sql += QStringLiteral(" WHERE ") + expression().sql;
    }
    if (atWord("RETURNING") || atWord("RETURN")) {
        unsupported(QStringLiteral("RETURNING INTO"));
    }
    return sql;
}

QString Parser::deleteStatement() {
    expectWord("DELETE", "ORA-00900: invalid SQL statement");
    // Oracle's FROM is optional here; SQLite's is not.
    acceptWord("FROM");
    QString sql = QStringLiteral("DELETE FROM ") + tableReference(true);
    if (acceptWord("WHERE")) {
        sql += QStringLiteral(" WHERE ") + expression().sql;
    }
    if (atWord("RETURNING") || atWord("RETURN")) {
        unsupported(QStringLiteral("RETURNING INTO"));
    }
    return sql;
}

// The caller has already checked for TRUNCATE TABLE, so both words are skipped unread.
QString Parser::truncateStatement() {
    next();  // TRUNCATE
    next();  // TABLE
    // Oracle's TRUNCATE empties the table at once and cannot be rolled back; here it is a
    // DELETE of every row that commits like any other statement.
    QString sql = QStringLiteral("DELETE FROM ") + storedObjectName(nameChain());
    // Storage and log clauses are dropped: DROP STORAGE, REUSE STORAGE, PRESERVE LOG and PURGE LOG
    // all leave "DELETE FROM" plus the stored name; a word these do not cover is left to the
    // caller's "not properly ended" check.
    while (acceptWord("DROP") || acceptWord("REUSE") || acceptWord("PRESERVE") ||
           acceptWord("PURGE")) {
        if (!acceptWord("STORAGE")) {
            acceptWord("LOG");
        }
    }
    return sql;
}

// Settings are name = value pairs with no separator, read for as long as the next token is a word;
// the name is upper-cased, and the value may be any token, whose raw text is quoted.
QString Parser::alterSession() {
    next();  // ALTER
    next();  // SESSION
    expectWord("SET", "ORA-00922: missing or invalid option");
    QStringList args;
    do {
        const Token& name = next();
        if (!name.is(Token::Kind::Word)) {
            throw TranslateError(QStringLiteral("ORA-00922: missing or invalid option"));
        }
        expectSymbol("=", "ORA-00922: missing or invalid option");
        const Token& value = next();
        if (value.is(Token::Kind::End)) {
            throw TranslateError(QStringLiteral("ORA-00922: missing or invalid option"));
        }
        args << quoteString(name.upper) << quoteString(value.text);
    } while (peek().is(Token::Kind::Word));
    if (postgres()) {
        // One call per setting, in the order written.
        QStringList calls;
        // Pairs are read two at a time: SET A = X B = 1 becomes one SELECT with two calls to the
        // engine's ORA_ALTER_SESSION, one for A and X, then one for B and 1.
        for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
            calls << QStringLiteral("%1(%2, %3)")
                         .arg(engineFunction(QStringLiteral("ORA_ALTER_SESSION")), args[i],
                              args[i + 1]);
        }
        return QStringLiteral("SELECT ") + calls.join(QStringLiteral(", "));
    }
    // The embedded engine takes every pair in one flat argument list: name, value, name, value.
    return QStringLiteral("SELECT ORA_ALTER_SESSION(") + args.join(QStringLiteral(", ")) +
           QLatin1Char(')');
}

// Dispatches on the token after CREATE; TABLE and anything not recognised falls through to
// passThrough.
QString Parser::createStatement() {
    if (atWord("OR", 1)) {
        unsupported(QStringLiteral("CREATE OR REPLACE"));
    }
    // Start and increment default to 1; CACHE's number is read and discarded, and the listed NO...
    // and ORDER options are ignored. START WITH 10 INCREMENT BY -1 gives start "10" and increment
    // "-1".
    if (atWord("SEQUENCE", 1)) {
        next();
        next();
        const QString name = nameChain().join(QLatin1Char('.'));
        QString start = QStringLiteral("1");
        QString increment = QStringLiteral("1");
        // Reads one number token with an optional leading minus and returns its text; the sign is
        // joined on as text.
        auto number = [this]() {
            QString sign;
            if (acceptSymbol("-")) {
                sign = QStringLiteral("-");
            }
            const Token& t = next();
            if (!t.is(Token::Kind::Number)) {
                throw TranslateError(QStringLiteral("ORA-01722: invalid number"));
            }
            return sign + t.text;
        };
        while (!atEnd()) {
            if (acceptWord("START")) {
                expectWord("WITH", "ORA-00905: missing keyword");
                start = number();
            } else if (acceptWord("INCREMENT")) {
                expectWord("BY", "ORA-00905: missing keyword");
                increment = number();
            } else if (acceptWord("CACHE")) {
                number();
            } else if (acceptWord("NOCACHE") || acceptWord("NOCYCLE") || acceptWord("ORDER") ||
                       acceptWord("NOORDER") || acceptWord("NOMINVALUE") ||
                       acceptWord("NOMAXVALUE")) {
            } else {
                unsupported(QStringLiteral("sequence option %1").arg(peek().upper));
            }
        }
        if (postgres()) {
            return QStringLiteral("CREATE SEQUENCE %1 START WITH %2 INCREMENT BY %3")
                .arg(storedObjectName(name.split(QLatin1Char('.'))), start, increment);
        }
        return QStringLiteral("SELECT ORA_CREATE_SEQUENCE(%1, %2, %3)")
            .arg(quoteString(name), start, increment);
    }
    if (atWord("VIEW", 1)) {
        next();
        next();
        const QString view = storedObjectName(nameChain());
        expectWord("AS", "ORA-00905: missing keyword");
        return QStringLiteral("CREATE VIEW ") + view + QStringLiteral(" AS ") + query();
    }
    if (atWord("GLOBAL", 1)) {
        unsupported(QStringLiteral("CREATE GLOBAL TEMPORARY TABLE"));
    }
    const bool unique = atWord("UNIQUE", 1);
    // With UNIQUE the INDEX keyword sits one token further on.
    if (atWord("INDEX", unique ? 2 : 1)) {
        // Index and table share a schema; whichever of them names it gives it to the other.
        next();
        if (unique) {
            next();
        }
        next();
        QStringList index = nameChain();
        expectWord("ON", "ORA-00969: missing ON keyword");
        QStringList table = nameChain();
        // Each name lends its schema to the other: INDEX I ON HR.T gives index HR.I, and INDEX
        // HR.I ON T gives table HR.T; when both or neither are qualified, nothing changes.
        if (table.size() == 2 && index.size() == 1) {
            index.prepend(table.front());
        } else if (index.size() == 2 && table.size() == 1) {
            table.prepend(index.front());
        }
        if (postgres()) {
            // PostgreSQL puts an index in its table's schema and takes its bare name.
            return QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) +
                   QStringLiteral("INDEX ") + quoteIdentifier(index.back()) +
                   QStringLiteral(" ON ") + storedObjectName(table) + QLatin1Char(' ') +
                   indexColumns();
        }
        const QString head = QStringLiteral("CREATE ") +
                             (unique ? QStringLiteral("UNIQUE ") : QString()) +
                             QStringLiteral("INDEX ") + storedObjectName(index) +
                             QStringLiteral(" ON ") + storedObjectName(table) + QLatin1Char(' ');
        // On the embedded engine the column list and any options after the table name pass through
        // as written.
        return head + passThrough();
    }
    if (atWord("TABLE", 1) && postgres()) {
        return postgresTable();
    }
    if (atWord("TABLE", 1)) {
        // Recording the table makes translateStatement wrap the CREATE in the column-check steps.
        definedTable_ = definedTableName();
    }
    return passThrough();
}

// Skips the two keywords and reads the name, then restores pos_. HR.T gives "HR.T", SYS.T and a
// bare T both give "T", and a name of three or more parts gives only its last part.
QString Parser::definedTableName() {
    // CREATE TABLE name / ALTER TABLE name: read ahead without moving on.
    const size_t start = pos_;
    next();
    next();
    const QStringList parts = nameChain();
    pos_ = start;
    return parts.size() == 2 && parts.front() != QLatin1String("SYS")
               ? parts.front() + QLatin1Char('.') + parts.back()
               : parts.back();
}

QString Parser::passThrough() {
    // DDL passes as written with identifiers in upper case; SQLite takes Oracle's column
    // types as they stand (VARCHAR2, NUMBER, DATE...).
    QStringList out;
    // Only a DROP TABLE statement drops its trailing CASCADE, CONSTRAINTS and PURGE words.
    const bool dropTable = atWord("DROP") && atWord("TABLE", 1);
    while (!atEnd() && !atSymbol(";")) {
        const Token& t = peek();
        // AS followed by SELECT or WITH, as in CREATE TABLE ... AS SELECT, hands the rest to
        // query() for translation.
        if (t.is(Token::Kind::Word) && t.upper == QLatin1String("AS") &&
            (atWord("SELECT", 1) || atWord("WITH", 1))) {
            next();
            out << QStringLiteral("AS") << query();
            continue;
        }
        // CHAR or BYTE is dropped only between a number and ")", so VARCHAR2(30 CHAR) comes out as
        // "VARCHAR2 ( 30 )".
        if (t.is(Token::Kind::Word) &&
            (t.upper == QLatin1String("CHAR") || t.upper == QLatin1String("BYTE")) && pos_ > 0 &&
            tokens_[pos_ - 1].is(Token::Kind::Number) && atSymbol(")", 1)) {
            next();  // VARCHAR2(30 CHAR): SQLite's type names take numbers only
            continue;
        }
        if (dropTable && t.is(Token::Kind::Word) &&
            (t.upper == QLatin1String("CASCADE") || t.upper == QLatin1String("CONSTRAINTS") ||
             t.upper == QLatin1String("PURGE"))) {
            next();
            continue;
        }
        // Qualified names are rewritten through storedObjectName; the dots are never emitted as
        // separate tokens.
        if ((t.is(Token::Kind::Word) || t.is(Token::Kind::QuotedId)) && atSymbol(".", 1) &&
            (peek(2).is(Token::Kind::Word) || peek(2).is(Token::Kind::QuotedId))) {
            // In DDL a qualified name is always schema.object.
            out << storedObjectName(nameChain());
            continue;
        }
        switch (t.kind) {
            case Token::Kind::Word:
                out << t.upper;
                break;
            case Token::Kind::QuotedId:
                out << quoteIdentifier(t.text);
                break;
            case Token::Kind::String:
                // An empty string literal is written as NULL; any other string is quoted again.
                out << (t.text.isEmpty() ? QStringLiteral("NULL") : quoteString(t.text));
                break;
            case Token::Kind::Param:
                unsupported(QStringLiteral("bind variable in DDL"));
            default:
                out << t.text;
                break;
        }
        next();
    }
    // Tokens are joined with single spaces, so NUMBER(10,2) comes out as "NUMBER ( 10 , 2 )".
    return out.join(QLatin1Char(' '));
}

// Scans ahead from pos_ without moving, stopping at the end or at a ";" outside parentheses; in a
// block this limits the scan to the current statement.
void Parser::prescanSequences() {
    nextvalSequences_.clear();
    drawnSequences_.clear();
    int depth = 0;
    for (size_t i = pos_; i < tokens_.size(); ++i) {
        const Token& t = tokens_[i];
        if (t.is(Token::Kind::End) || (depth <= 0 && t.isSymbol(";"))) {
            break;
        }
        if (t.isSymbol("(")) {
            ++depth;
        } else if (t.isSymbol(")")) {
            --depth;
        }
        // The i < 2 test keeps i - 2 in range before the walk back.
        if (!t.isWord("NEXTVAL") || i < 2 || !tokens_[i - 1].isSymbol(".")) {
            continue;
        }
        // Walks back over name.name.NEXTVAL: HR.SEQ.NEXTVAL records "HR.SEQ"; words are
        // upper-cased, while quoted parts keep their case.
        QStringList parts;
        size_t j = i - 2;
        for (;;) {
            const Token& part = tokens_[j];
            if (part.is(Token::Kind::Word)) {
                parts.prepend(part.upper);
            } else if (part.is(Token::Kind::QuotedId)) {
                parts.prepend(part.text);
            } else {
                break;
            }
            // The j >= 2 test stops the unsigned index from wrapping below zero.
            if (j >= 2 && tokens_[j - 1].isSymbol(".")) {
                j -= 2;
            } else {
                break;
            }
        }
        if (!parts.isEmpty()) {
            nextvalSequences_.insert(parts.join(QLatin1Char('.')));
        }
    }
}

}  // namespace server::dialect::detail
