// Oracle's old outer-join form: "a.x = b.x(+)" in the WHERE clause of a block whose FROM lists
// its tables with commas becomes "a LEFT JOIN b ON a.x = b.x". Conditions on the marked table
// with constants (b.y(+) = 'S') join with it, in its ON clause; a form that Oracle refuses, or
// one whose LEFT JOIN would not answer the same, fails with an error that names it.

#include "server/dialect/TranslatorParser.h"

#include <set>

namespace server::dialect::detail {

namespace {

[[noreturn]] void refuse(const QString& text) {
    throw TranslateError(text);
}

}  // namespace

QString Parser::outerJoinedFrom(const QStringList& items, const std::vector<Expr>& conditions) {
    const Scope& scope = *scope_;
    if (scope.from.size() != static_cast<size_t>(items.size())) {
        for (const auto& entry : scope.from) {
            if (entry.ansiJoined) {
                refuse(QStringLiteral(
                    "ORA-25156: old style outer join (+) cannot be used with ANSI joins"));
            }
        }
        unsupported(QStringLiteral("(+) outer join with a parenthesised FROM item"));
    }
    const size_t n = scope.from.size();
    // For each table marked (+): its join conditions and the tables they join it to.
    std::vector<QStringList> on(n);
    std::vector<std::set<size_t>> joinedTo(n);
    std::vector<bool> optional(n, false);
    for (const Expr& condition : conditions) {
        if (condition.hasSubquery) {
            refuse(QStringLiteral("ORA-01799: a column may not be outer-joined to a subquery"));
        }
        std::set<size_t> marked;
        for (const auto& ref : condition.outerRefs) {
            const int at = resolver_.entryOf(ref);
            if (at < 0) {
                unsupported(QStringLiteral("(+) on %1, which is no column of a table of this "
                                           "FROM clause")
                                .arg(ref.parts.join(QLatin1Char('.'))));
            }
            marked.insert(static_cast<size_t>(at));
        }
        if (marked.size() > 1) {
            refuse(
                QStringLiteral("ORA-01468: a predicate may reference only one outer-joined table"));
        }
        const size_t outer = *marked.begin();
        for (const auto& ref : condition.columnRefs) {
            const int at = resolver_.entryOf(ref);
            if (at == -2) {
                unsupported(QStringLiteral("(+) beside the column %1, whose table cannot be told")
                                .arg(ref.parts.join(QLatin1Char('.'))));
            }
            // A column of an enclosing block is a constant here.
            if (at >= 0 && static_cast<size_t>(at) != outer) {
                joinedTo[outer].insert(static_cast<size_t>(at));
            }
        }
        optional[outer] = true;
        on[outer] << operand(condition);
    }

    for (size_t i = 0; i < n; ++i) {
        if (scope.from[i].ansiJoined) {
            refuse(
                QStringLiteral("ORA-25156: old style outer join (+) cannot be used with ANSI "
                               "joins"));
        }
        if (optional[i] && joinedTo[i].empty()) {
            unsupported(QStringLiteral("(+) on a table that no condition joins to another table"));
        }
    }

    // The inner tables first, in their order; then each outer-joined table once every table
    // it joins to is in place.
    std::vector<size_t> order;
    std::vector<bool> placed(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (!optional[i]) {
            order.push_back(i);
            placed[i] = true;
        }
    }
    for (bool progress = true; progress && order.size() < n;) {
        progress = false;
        for (size_t i = 0; i < n; ++i) {
            if (placed[i]) {
                continue;
            }
            bool ready = true;
            for (const size_t other : joinedTo[i]) {
                ready = ready && placed[other];
            }
            if (ready) {
                order.push_back(i);
                placed[i] = true;
                progress = true;
            }
        }
    }
    if (order.size() < n) {
        refuse(QStringLiteral("ORA-01416: two tables cannot be outer-joined to each other"));
    }
    // SELECT * lists the columns in the order of the FROM clause, which the LEFT JOINs keep
    // only when every outer-joined table already comes after the tables it joins to.
    for (size_t i = 0; i < n; ++i) {
        if (order[i] == i) {
            continue;
        }
        for (const auto& column : scope.outputs) {
            if (column.star && column.starQualifier.isEmpty()) {
                unsupported(QStringLiteral(
                    "(+) with SELECT * when an outer-joined table comes before its partner"));
            }
        }
        break;
    }

    QString sql;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = order[k];
        if (!optional[i]) {
            sql += (k == 0 ? QString() : QStringLiteral(", ")) + items[static_cast<qsizetype>(i)];
        } else {
            sql += QStringLiteral(" LEFT JOIN ") + items[static_cast<qsizetype>(i)] +
                   QStringLiteral(" ON ") + on[i].join(QStringLiteral(" AND "));
        }
    }
    return sql;
}

std::vector<bool> Parser::dateColumns() {
    std::vector<bool> dates;
    std::vector<SqlType> types;
    if (!lastQueryScope_ || !resolver_.outputTypes(lastQueryScope_, &types)) {
        return dates;
    }
    bool any = false;
    for (const SqlType t : types) {
        dates.push_back(t == SqlType::Date);
        any = any || t == SqlType::Date;
    }
    if (!any) {
        dates.clear();
    }
    return dates;
}

}  // namespace server::dialect::detail
