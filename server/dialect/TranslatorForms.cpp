// The special forms of Oracle expressions: CASE, CAST, TRIM(... FROM ...) and DATE literals.

#include "server/dialect/TranslatorParser.h"

#include <QDate>

#include <algorithm>

namespace server::dialect::detail {

// Parses both CASE forms. When no WHEN follows CASE, the next expression is the subject of a
// simple CASE. Flags from every part are merged into the result. The emitted SQL rebuilds the
// clause from each part's translated text, so nested translations carry through unchanged.
Expr Parser::caseExpression() {
    expectWord("CASE", "ORA-00936: missing expression");
    Expr e;
    std::vector<TypePtr> results;
    QString sql = QStringLiteral("CASE");
    if (!atWord("WHEN")) {
        const Expr subject = expression();
        mergeFlags(e, subject);
        sql += QLatin1Char(' ') + subject.sql;
    }
    // Rejects "CASE END", and also "CASE x END" with no WHEN branch, before the loop. Without this
    // check, such input would reach END and yield a CASE with no branches.
    if (!atWord("WHEN")) {
        syntaxError("ORA-00905: missing keyword");
    }
    while (acceptWord("WHEN")) {
        const Expr when = expression();
        expectWord("THEN", "ORA-00905: missing keyword");
        const Expr then = expression();
        mergeFlags(e, when);
        mergeFlags(e, then);
        results.push_back(then.type);
        sql += QStringLiteral(" WHEN ") + when.sql + QStringLiteral(" THEN ") + then.sql;
    }
    if (acceptWord("ELSE")) {
        const Expr otherwise = expression();
        mergeFlags(e, otherwise);
        results.push_back(otherwise.type);
        sql += QStringLiteral(" ELSE ") + otherwise.sql;
    }
    expectWord("END", "ORA-00905: missing keyword");
    e.sql = sql + QStringLiteral(" END");
    // The THEN types go to TypeNode::firstOf in source order, followed by the ELSE type when there
    // is one. Without ELSE, only the THEN types are given.
    e.type = TypeNode::firstOf(std::move(results));
    return e;
}

Expr Parser::castExpression() {
    next();  // CAST
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    Expr value = expression();
    expectWord("AS", "ORA-00905: missing keyword");
    // The target type is read from the token's upper-case form, so "cast(x as varchar2(5))"
    // matches the same branches as the upper-case spelling.
    const QString type = peek().upper;
    next();
    int length = -1;
    int scale = -1;
    // An optional "(length[, scale])" follows the type. CHAR or BYTE before ")" is accepted and
    // dropped, as in VARCHAR2(10 CHAR). A non-numeric length makes QString::toInt return 0.
    if (acceptSymbol("(")) {
        length = next().text.toInt();
        if (acceptSymbol(",")) {
            scale = next().text.toInt();
        }
        acceptWord("CHAR");
        acceptWord("BYTE");
        expectSymbol(")", "ORA-00907: missing right parenthesis");
    }
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    // Keeps the operand's flags but drops its column name and number constant. The type falls back
    // to Other unless a branch below sets it.
    Expr e = value;
    e.columnName.clear();
    e.isNumber = false;
    e.atomic = true;
    e.type = TypeNode::of(SqlType::Other);
    if (type == QLatin1String("DATE") || type == QLatin1String("TIMESTAMP")) {
        if (value.isNumber) {
            throw TranslateError(
                QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got NUMBER"));
        }
        e.sql = engineSql(QStringLiteral("ORA_CAST_DATE(%1)")).arg(value.sql);
        e.type = TypeNode::of(SqlType::Date);
        return e;
    }
    if (type == QLatin1String("NUMBER") || type == QLatin1String("DECIMAL") ||
        type == QLatin1String("NUMERIC") || type == QLatin1String("FLOAT")) {
        e.sql = engineSql(QStringLiteral("ORA_TO_NUMBER(%1)")).arg(value.sql);
        // NUMBER(10,2) gives ORA_ROUND(ORA_TO_NUMBER(x), 2). NUMBER(5) has scale -1, so max(scale,
        // 0) rounds to 0 places. FLOAT(10) and a bare NUMBER are not rounded.
        if (scale >= 0 || (length >= 0 && type != QLatin1String("FLOAT"))) {
            e.sql =
                engineSql(QStringLiteral("ORA_ROUND(%1, %2)")).arg(e.sql).arg(std::max(scale, 0));
        }
        return e;
    }
    if (type == QLatin1String("INTEGER") || type == QLatin1String("INT") ||
        type == QLatin1String("SMALLINT")) {
        e.sql = engineSql(QStringLiteral("ORA_ROUND(ORA_TO_NUMBER(%1))")).arg(value.sql);
        return e;
    }
    if (type == QLatin1String("VARCHAR2") || type == QLatin1String("VARCHAR") ||
        type == QLatin1String("NVARCHAR2")) {
        // A missing length is passed as 0. The third argument is 1 only when the operand's type is
        // a known date.
        e.sql = engineSql(QStringLiteral("ORA_CAST_TEXT(%1, %2, %3)"))
                    .arg(value.sql)
                    .arg(std::max(length, 0))
                    .arg(isKnownDate(value.type) ? 1 : 0);
        return e;
    }
    if (type == QLatin1String("CHAR") || type == QLatin1String("NCHAR")) {
        // CHAR with no length pads to 1 character: CAST(x AS CHAR) gives ORA_RPAD(ORA_TO_CHAR(x),
        // 1).
        e.sql = engineSql(QStringLiteral("ORA_RPAD(ORA_TO_CHAR(%1), %2)"))
                    .arg(value.sql)
                    .arg(length < 0 ? 1 : length);
        return e;
    }
    unsupported(QStringLiteral("CAST to %1").arg(type));
}

// Parses TRIM([LEADING|TRAILING|BOTH] [set] FROM subject) and the plain TRIM(subject) form.
Expr Parser::trimExpression() {
    next();  // TRIM
    expectSymbol("(", "ORA-00906: missing left parenthesis");
    enum class Side { Both, Leading, Trailing } side = Side::Both;
    bool explicitSide = true;
    if (acceptWord("LEADING")) {
        side = Side::Leading;
    } else if (acceptWord("TRAILING")) {
        side = Side::Trailing;
    } else if (!acceptWord("BOTH")) {
        explicitSide = false;
    }
    Expr set;
    bool hasSet = false;
    Expr subject;
    // Matches "TRIM(BOTH FROM s)", which names a side but no set. It leaves hasSet false.
    if (explicitSide && acceptWord("FROM")) {
        subject = expression();
    } else {
        const Expr first = expression();
        if (acceptWord("FROM")) {
            set = first;
            hasSet = true;
            subject = expression();
        } else if (explicitSide) {
            syntaxError("ORA-00923: FROM keyword not found where expected");
        } else {
            subject = first;
        }
    }
    expectSymbol(")", "ORA-00907: missing right parenthesis");
    Expr e = subject;
    // Called even when there is no set; set is then a default-constructed Expr.
    mergeFlags(e, set);
    e.columnName.clear();
    e.isNumber = false;
    e.atomic = true;
    e.type = TypeNode::of(SqlType::Other);
    const QString setArg = hasSet ? QStringLiteral(", ") + set.sql : QString();
    switch (side) {
        case Side::Leading:
            e.sql =
                engineSql(QStringLiteral("ORA_LTRIM(")) + subject.sql + setArg + QLatin1Char(')');
            break;
        case Side::Trailing:
            e.sql =
                engineSql(QStringLiteral("ORA_RTRIM(")) + subject.sql + setArg + QLatin1Char(')');
            break;
        case Side::Both:
            // With a set, both sides are trimmed by nesting, and the set's SQL appears twice:
            // TRIM('x' FROM c) gives ORA_RTRIM(ORA_LTRIM(c, 'x'), 'x'). Without a set, the output
            // is ORA_TRIM(c).
            e.sql = hasSet
                        ? engineSql(QStringLiteral("ORA_RTRIM(ORA_LTRIM(")) + subject.sql + setArg +
                              QStringLiteral(")") + setArg + QLatin1Char(')')
                        : engineSql(QStringLiteral("ORA_TRIM(")) + subject.sql + QLatin1Char(')');
            break;
    }
    return e;
}

Expr Parser::dateLiteral() {
    const Token keyword = next();
    // The caller routes the TIMESTAMP keyword here too, and only DATE literals are handled.
    if (keyword.upper != QLatin1String("DATE")) {
        unsupported(QStringLiteral("TIMESTAMP literal"));
    }
    const Token literal = next();
    // The "yyyy-M-d" format also takes single-digit month and day, as in '2024-3-7'. Surrounding
    // spaces are trimmed first.
    const QDate date = QDate::fromString(literal.text.trimmed(), QStringLiteral("yyyy-M-d"));
    if (!date.isValid()) {
        throw TranslateError(QStringLiteral("ORA-01861: literal does not match format string"));
    }
    // Dates are day counts since 1899-12-30.
    Expr e;
    e.type = TypeNode::of(SqlType::Date);
    if (postgres()) {
        e.sql = QStringLiteral("CAST('%1' AS timestamp(0))").arg(date.toString(Qt::ISODate));
        return e;
    }
    // Worked example: DATE '1900-01-01' is 2 days after the epoch, so the SQL is "2" and number is
    // 2.0.
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    e.sql = QString::number(days);
    e.isNumber = true;
    e.number = static_cast<double>(days);
    return e;
}

}  // namespace server::dialect::detail
