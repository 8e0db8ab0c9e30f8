// The types of expressions as far as the client needs them (is it a date?), and the FROM entry
// each column belongs to, worked out from the select blocks' scopes.

#include "server/dialect/TranslatorParser.h"

#include <algorithm>

namespace server::dialect::detail {

namespace {

// Builds a type tree for each parsed expression and resolves it against the select blocks' scopes
// and the catalog only when asked. A TypeNode is a known type, a column reference, a first-of
// list, a sum or difference, or a subquery. plainType settles what needs no lookup, and arithmetic
// folds such nodes at once. TypeResolver walks a column reference outward through parent scopes
// and expands * and derived tables. It caches each table's catalog columns and each derived
// table's column list for its own lifetime. entryOf also tells which FROM entry a reference
// belongs to.
SqlType declaredType(const QString& declared) {
    const QString d = declared.toUpper();
    if (d.isEmpty()) {
        return SqlType::Unknown;
    }
    return d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIMESTAMP"))
               ? SqlType::Date
               : SqlType::Other;
}

bool sameName(const QString& a, const QString& b) {
    // Column names from the catalog and from select lists are matched without regard to case.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The type of a + b or a - b. A date less a date is a number of days, less a number a date;
// less a value of unknown type (a parameter) it is left to the value itself.
SqlType arithmeticType(bool plus, SqlType a, SqlType b) {
    // One date operand makes a sum a date, whichever side it is on. Unknown + DATE is a date,
    // while Unknown + 1 is Other.
    if (plus) {
        return a == SqlType::Date || b == SqlType::Date ? SqlType::Date : SqlType::Other;
    }
    // A non-date on the left gives Other whatever the right side is, so an unknown parameter less
    // a date is Other.
    if (a != SqlType::Date) {
        return SqlType::Other;
    }
    return b == SqlType::Other  ? SqlType::Date
           : b == SqlType::Date ? SqlType::Other
                                : SqlType::Unknown;
}

// A type decided without looking at any column or subquery; empty when it needs them.
std::optional<SqlType> plainType(const TypePtr& type) {
    // A missing node counts as Unknown rather than as needing lookup.
    if (!type) {
        return SqlType::Unknown;
    }
    switch (type->op) {
        case TypeNode::Op::Known:
            return type->known;
        case TypeNode::Op::FirstOf:
            // A part that needs lookup stops the scan with no result, because it might decide the
            // type. FirstOf(Unknown, Column, Date) therefore gives no result, not Date.
            for (const auto& part : type->parts) {
                const auto t = plainType(part);
                if (!t || *t != SqlType::Unknown) {
                    return t;
                }
            }
            return SqlType::Unknown;
        case TypeNode::Op::Plus:
        case TypeNode::Op::Minus: {
            const auto a = plainType(type->parts[0]);
            const auto b = plainType(type->parts[1]);
            if (!a || !b) {
                return std::nullopt;
            }
            return arithmeticType(type->op == TypeNode::Op::Plus, *a, *b);
        }
        // Column and Subquery nodes always need the resolver.
        default:
            return std::nullopt;
    }
}

}  // namespace

TypePtr TypeNode::of(SqlType type) {
    auto node = std::make_shared<TypeNode>();
    node->known = type;
    return node;
}

// Only the reference and a pointer to its scope are stored. resolve dereferences that scope later,
// so the scope must outlive the node.
TypePtr TypeNode::ofColumn(const QStringList& column, const Scope* scope) {
    auto node = std::make_shared<TypeNode>();
    node->op = Op::Column;
    node->column = column;
    node->scope = scope;
    return node;
}

namespace {

// A rule of parts: deeper than any real expression's, the type is given up as unknown, so that
// neither the resolution nor the release of the rule can exhaust the stack.
TypePtr composite(TypeNode::Op op, std::vector<TypePtr> parts) {
    constexpr int kMaxDepth = 64;
    auto node = std::make_shared<TypeNode>();
    node->op = op;
    for (const auto& part : parts) {
        // A null part counts as depth 0 and any other part adds one. Parts of depth 3 and 5 give a
        // node of depth 6.
        node->depth = std::max(node->depth, part ? part->depth + 1 : 1);
    }
    if (node->depth > kMaxDepth) {
        // The parts are dropped along with the node, so a tree too deep to keep is replaced by a
        // single Unknown leaf.
        return TypeNode::of(SqlType::Unknown);
    }
    node->parts = std::move(parts);
    return node;
}

}  // namespace

TypePtr TypeNode::firstOf(std::vector<TypePtr> parts) {
    return composite(Op::FirstOf, std::move(parts));
}

TypePtr TypeNode::arithmetic(bool plus, TypePtr left, TypePtr right) {
    auto node = composite(plus ? Op::Plus : Op::Minus, {std::move(left), std::move(right)});
    // Numbers and dates alone are decided at once, which keeps long sums flat.
    if (node->op == Op::Known) {
        return node;
    }
    const auto plain = plainType(node);
    // When neither side needs a lookup, the node is replaced by a leaf. A chain such as d + 1 + 1
    // + ... over plain terms therefore stays one level deep; a column operand keeps the node.
    return plain ? TypeNode::of(*plain) : node;
}

TypePtr TypeNode::ofSubquery(const Scope* scope) {
    auto node = std::make_shared<TypeNode>();
    node->op = Op::Subquery;
    node->scope = scope;
    return node;
}

// The type of a built-in function's result from its arguments' types, as Oracle decides it.
TypePtr builtinType(const QString& name, const std::vector<Expr>& args) {
    // A missing argument gives a null part, which resolves to Unknown.
    auto argType = [&args](size_t i) { return i < args.size() ? args[i].type : TypePtr(); };
    if (name == QLatin1String("TO_DATE") || name == QLatin1String("ADD_MONTHS") ||
        name == QLatin1String("LAST_DAY")) {
        return TypeNode::of(SqlType::Date);
    }
    static const QSet<QString> likeFirst = {
        QStringLiteral("TRUNC"),    QStringLiteral("ROUND"),       QStringLiteral("MIN"),
        QStringLiteral("MAX"),      QStringLiteral("NULLIF"),      QStringLiteral("LAG"),
        QStringLiteral("LEAD"),     QStringLiteral("FIRST_VALUE"), QStringLiteral("LAST_VALUE"),
        QStringLiteral("GREATEST"), QStringLiteral("LEAST"),
    };
    if (likeFirst.contains(name)) {
        // TRUNC and ROUND of a number are numbers; of a date, dates.
        return TypeNode::firstOf({argType(0), TypeNode::of(SqlType::Other)});
    }
    if (name == QLatin1String("NVL") || name == QLatin1String("COALESCE")) {
        std::vector<TypePtr> types;
        for (const auto& a : args) {
            types.push_back(a.type);
        }
        return TypeNode::firstOf(std::move(types));
    }
    if (name == QLatin1String("NVL2")) {
        return TypeNode::firstOf({argType(1), argType(2)});
    }
    if (name == QLatin1String("DECODE")) {
        // The results are the third, fifth, ... arguments and the default.
        std::vector<TypePtr> results;
        for (size_t i = 2; i < args.size(); i += 2) {
            results.push_back(args[i].type);
        }
        // An even count means the last argument has no search value before it and is the default.
        // DECODE(x, 1, a, b) has 4 arguments, so the results are args[2] and args[3]. With 5
        // arguments, args[4] is the result of the pair at 3 and is already taken.
        if (args.size() % 2 == 0) {
            results.push_back(args.back().type);
        }
        return TypeNode::firstOf(std::move(results));
    }
    return TypeNode::of(SqlType::Other);
}

bool isKnownDate(const TypePtr& type) {
    // False whenever the type needs a lookup, even if the lookup would give a date.
    const auto plain = plainType(type);
    return plain && *plain == SqlType::Date;
}

SqlType TypeResolver::resolve(const TypePtr& type) {
    if (!type) {
        return SqlType::Unknown;
    }
    // Scopes nest no deeper than the statement, which the parser bounds; this guards the
    // resolution of views of views all the same.
    if (depth_ > 4 * Parser::kMaxNesting) {
        return SqlType::Unknown;
    }
    // Leave's destructor restores depth_ on every return path, including the returns inside the
    // switch.
    ++depth_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{depth_};
    switch (type->op) {
        case TypeNode::Op::Known:
            return type->known;
        case TypeNode::Op::Column:
            return columnType(type->column, type->scope);
        // Unlike plainType, this resolves column parts, so FirstOf(Unknown, Column, Date) gives
        // the column's type when it is known and Date otherwise.
        case TypeNode::Op::FirstOf:
            for (const auto& part : type->parts) {
                const SqlType t = resolve(part);
                if (t != SqlType::Unknown) {
                    return t;
                }
            }
            return SqlType::Unknown;
        case TypeNode::Op::Plus:
        case TypeNode::Op::Minus:
            return arithmeticType(type->op == TypeNode::Op::Plus, resolve(type->parts[0]),
                                  resolve(type->parts[1]));
        case TypeNode::Op::Subquery: {
            std::vector<SqlType> types;
            // A scalar subquery takes the type of its first output column.
            if (type->scope && outputTypes(type->scope, &types) && !types.empty()) {
                return types.front();
            }
            return SqlType::Unknown;
        }
    }
    return SqlType::Unknown;
}

bool TypeResolver::outputTypes(const Scope* scope, std::vector<SqlType>* out) {
    if (!ownOutputTypes(scope, out)) {
        return false;
    }
    // Each further compound member fills, by position, only the slots still Unknown. An arm with
    // NULL followed by an arm with a date column gives Date. A member whose columns cannot be
    // listed stops the filling, but the types found so far still count as success.
    for (const Scope* member : scope->compoundMembers) {
        std::vector<SqlType> more;
        if (!ownOutputTypes(member, &more)) {
            break;
        }
        for (size_t i = 0; i < out->size() && i < more.size(); ++i) {
            if ((*out)[i] == SqlType::Unknown) {
                (*out)[i] = more[i];
            }
        }
    }
    return true;
}

bool TypeResolver::ownOutputTypes(const Scope* scope, std::vector<SqlType>* out) {
    for (const auto& column : scope->outputs) {
        if (!column.star) {
            out->push_back(resolve(column.type));
            continue;
        }
        // A * expands to the columns of each FROM entry in order; a qualified * keeps only the
        // entries matching its qualifier. Any entry whose columns are unknown makes the whole list
        // fail, because the positions after it would be wrong.
        for (const auto& entry : scope->from) {
            if (!column.starQualifier.isEmpty() && !matches(entry, column.starQualifier)) {
                continue;
            }
            std::vector<Column> columns;
            if (!entryColumns(entry, &columns)) {
                return false;
            }
            for (const auto& c : columns) {
                out->push_back(c.type);
            }
        }
    }
    return true;
}

bool TypeResolver::matches(const FromEntry& entry, const QStringList& qualifier) {
    if (!entry.alias.isEmpty()) {
        // An aliased entry matches only a one-part qualifier equal to the alias, compared with
        // case.
        return qualifier.size() == 1 && qualifier.front() == entry.alias;
    }
    if (entry.tableParts.isEmpty() || qualifier.size() > entry.tableParts.size()) {
        return false;
    }
    // T matches SCHEMA.T; SCHEMA.T only itself.
    return entry.tableParts.mid(entry.tableParts.size() - qualifier.size()) == qualifier;
}

// A subquery's columns are its select list, named by alias or by their text.
bool TypeResolver::derivedColumns(const Scope* inner, std::vector<Column>* out) {
    std::vector<SqlType> types;
    if (!outputTypes(inner, &types)) {
        return false;
    }
    // at walks types in step with the outputs. types already holds one slot for each column behind
    // a *, so at moves once per expanded column to stay aligned.
    size_t at = 0;
    for (const auto& column : inner->outputs) {
        if (column.star) {
            // Named by the columns behind the *; their types are all that matters here.
            for (const auto& from : inner->from) {
                if (!column.starQualifier.isEmpty() && !matches(from, column.starQualifier)) {
                    continue;
                }
                std::vector<Column> behind;
                if (!entryColumns(from, &behind)) {
                    return false;
                }
                for (auto& b : behind) {
                    out->push_back(b);
                    ++at;
                }
            }
            continue;
        }
        out->push_back(Column{column.name, at < types.size() ? types[at] : SqlType::Unknown});
        ++at;
    }
    return true;
}

bool TypeResolver::entryColumns(const FromEntry& entry, std::vector<Column>* out) {
    if (entry.derived) {
        const auto known = derived_.constFind(entry.derived);
        if (known != derived_.constEnd()) {
            if (!known.value()) {
                return false;
            }
            *out = *known.value();
            return true;
        }
        // The nullopt placeholder is stored before the columns are computed. A derived table that
        // reaches itself again gets false instead of recursing, and a failure leaves the
        // placeholder so later lookups fail at once.
        derived_.insert(entry.derived, std::nullopt);
        std::vector<Column> columns;
        if (!derivedColumns(entry.derived, &columns)) {
            return false;
        }
        derived_.insert(entry.derived, columns);
        *out = std::move(columns);
        return true;
    }
    // Tables are cached by their SQL text, including those the catalog could not describe; those
    // are stored as nullopt and fail on every later call.
    auto cached = tables_.find(entry.tableSql);
    if (cached == tables_.end()) {
        std::optional<std::vector<Column>> columns;
        std::vector<Catalog::Column> declared;
        if (catalog_.columns(entry.tableSql, &declared)) {
            columns.emplace();
            for (const auto& d : declared) {
                columns->push_back(Column{d.name, declaredType(d.declaredType)});
            }
        }
        cached = tables_.insert(entry.tableSql, columns);
    }
    if (!cached.value()) {
        return false;
    }
    *out = *cached.value();
    return true;
}

// Returns the FROM index in this scope, -1 when the reference is not found here, or -2 when it
// cannot be decided: no scope or parts, an entry whose columns are unknown, or an ambiguous name.
int TypeResolver::entryOf(const ColumnRef& ref) {
    const Scope* scope = ref.scope;
    if (!scope || ref.parts.isEmpty()) {
        return -2;
    }
    const QString name = ref.parts.back();
    if (ref.parts.size() > 1) {
        // A qualified reference takes the first entry that matches its qualifier, without checking
        // that the entry has the column.
        const QStringList qualifier = ref.parts.mid(0, ref.parts.size() - 1);
        for (size_t i = 0; i < scope->from.size(); ++i) {
            if (matches(scope->from[i], qualifier)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int found = -1;
    for (size_t i = 0; i < scope->from.size(); ++i) {
        std::vector<Column> columns;
        // One unlistable entry makes an unqualified name undecidable, since the column might be in
        // that entry.
        if (!entryColumns(scope->from[i], &columns)) {
            return -2;
        }
        for (const auto& c : columns) {
            if (sameName(c.name, name)) {
                if (found >= 0) {
                    return -2;  // ambiguous; the engine reports it
                }
                found = static_cast<int>(i);
                break;
            }
        }
    }
    return found;
}

SqlType TypeResolver::columnType(const QStringList& parts, const Scope* scope) {
    // Scopes are searched from the innermost outward, so a correlated reference finds its outer
    // entry. -2 ends the search at once, and only -1 moves on to the parent.
    for (const Scope* s = scope; s; s = s->parent) {
        const int at = entryOf(ColumnRef{parts, s});
        if (at == -2) {
            return SqlType::Unknown;
        }
        if (at < 0) {
            continue;
        }
        std::vector<Column> columns;
        if (!entryColumns(s->from[static_cast<size_t>(at)], &columns)) {
            return SqlType::Unknown;
        }
        for (const auto& c : columns) {
            if (sameName(c.name, parts.back())) {
                return c.type;
            }
        }
        // An entry was chosen but lacks the column, as a qualified reference can; the type is
        // Unknown and no outer scope is tried.
        return SqlType::Unknown;
    }
    return SqlType::Unknown;
}

}  // namespace server::dialect::detail
