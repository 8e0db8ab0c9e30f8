// Column types as Oracle enforces them. SQLite stores any value in any column, so every table
// of the database file carries two triggers per group of columns that refuse, on INSERT and on
// UPDATE, what Oracle refuses: text that is no number in a NUMBER column (ORA-01722), a number
// beyond NUMBER(p,s) (ORA-01438), text longer than VARCHAR2(n) (ORA-12899) and a value that is
// no date in a DATE column. The triggers' WHEN clause is plain SQL that lets every valid row
// through without a function call; only a row that may be invalid calls ORA_COLUMN_ERROR,
// which finds the offending column and fails with Oracle's text.

#include "server/dialect/Functions.h"
#include "server/engine/EngineImpl.h"
#include "server/engine/SqliteValues.h"

#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace server::engine {

using platform::db::DbError;
using platform::db::Value;
namespace dialect = server::dialect;

namespace {

// The triggers' names start with this; the table's own name follows.
const QString kTriggerPrefix = QStringLiteral("ORA$TYPES$");

// A day count outside [kFirstDay, kEndDay) is no date Oracle can hold: before 4713 BC or after
// 31/12/9999.
constexpr double kFirstDay = -2415018.5;
constexpr double kEndDay = 2958466;
// Oracle's NUMBER holds magnitudes below 1E126.
constexpr double kNumberLimit = 1e126;
// A function takes at most 127 arguments; two go to each column, one to the table.
constexpr int kColumnsPerTrigger = 60;

// What a column's declared type demands of its values.
struct ColumnRule {
    enum class Kind { None, Number, BinaryNumber, Text, Date };
    Kind kind = Kind::None;
    int precision = 0;  // NUMBER(p,s): 0 when unbounded
    int scale = 0;
    int length = 0;  // VARCHAR2(n), CHAR(n)
};

ColumnRule ruleOf(const QString& declared) {
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*([A-Z_0-9]+(?:\s+PRECISION)?)\s*(?:\(\s*([0-9*]+)\s*(?:,\s*(-?\s*[0-9]+)\s*)?(?:CHAR|BYTE)?\s*\))?)"));
    const QRegularExpressionMatch m = form.match(declared.toUpper());
    ColumnRule rule;
    if (!m.hasMatch()) {
        return rule;
    }
    const QString base = m.captured(1);
    const bool sized = m.hasCaptured(2) && !m.captured(2).isEmpty();
    const int first = m.captured(2) == QLatin1String("*") ? 38 : m.captured(2).toInt();
    const int second = m.captured(3).remove(QLatin1Char(' ')).toInt();
    using K = ColumnRule::Kind;
    if (base == QLatin1String("NUMBER") || base == QLatin1String("NUMERIC") ||
        base == QLatin1String("DECIMAL") || base == QLatin1String("DEC")) {
        rule.kind = K::Number;
        if (sized) {
            rule.precision = first;
            rule.scale = second;
        } else if (base != QLatin1String("NUMBER")) {
            rule.precision = 38;
        }
    } else if (base == QLatin1String("INTEGER") || base == QLatin1String("INT") ||
               base == QLatin1String("SMALLINT")) {
        rule.kind = K::Number;
        rule.precision = 38;
    } else if (base == QLatin1String("FLOAT") || base == QLatin1String("REAL") ||
               base == QLatin1String("DOUBLE PRECISION") || base == QLatin1String("BINARY_FLOAT") ||
               base == QLatin1String("BINARY_DOUBLE")) {
        rule.kind = K::BinaryNumber;
    } else if (base == QLatin1String("VARCHAR2") || base == QLatin1String("VARCHAR") ||
               base == QLatin1String("NVARCHAR2") || base == QLatin1String("CHAR") ||
               base == QLatin1String("NCHAR") || base == QLatin1String("CHARACTER")) {
        // A CHAR without a length holds one character.
        rule.length = sized ? first : (base.contains(QLatin1String("VARCHAR")) ? 0 : 1);
        rule.kind = rule.length > 0 ? K::Text : K::None;
    } else if (base == QLatin1String("DATE") || base == QLatin1String("TIMESTAMP")) {
        rule.kind = K::Date;
    }
    return rule;
}

// The smallest magnitude that no longer fits NUMBER(p,s) once rounded to s decimals.
double precisionLimit(const ColumnRule& rule) {
    return std::pow(10.0, rule.precision - rule.scale) - 0.5 * std::pow(10.0, -rule.scale);
}

QString sqlNumber(double d) {
    return QString::number(d, 'g', 17);
}

// A SQL condition on `value` that holds for every value the rule may refuse; it may also hold
// for a few values the rule accepts (ORA_COLUMN_ERROR decides those exactly).
QString suspectCondition(const ColumnRule& rule, const QString& value) {
    using K = ColumnRule::Kind;
    const QString notNumeric = QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(value);
    switch (rule.kind) {
        case K::Number: {
            // Just below the limit, so that rounding at the border is left to the exact check.
            const double limit =
                rule.precision > 0 ? precisionLimit(rule) * (1 - 1e-12) : kNumberLimit;
            return QStringLiteral("%1 OR abs(%2) >= %3").arg(notNumeric, value, sqlNumber(limit));
        }
        case K::BinaryNumber:
            return notNumeric;
        case K::Text:
            return QStringLiteral("length(%1) > %2").arg(value).arg(rule.length);
        case K::Date:
            return QStringLiteral("%1 OR %2 < %3 OR %2 >= %4")
                .arg(notNumeric, value, sqlNumber(kFirstDay), sqlNumber(kEndDay));
        case K::None:
            break;
    }
    return QString();
}

QString quoted(const QString& name) {
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString literal(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Runs a statement of the engine's own inside a function; throws DbError on failure.
void run(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        throw DbError(message, sql);
    }
}

// Text rows of a query with one text parameter.
QStringList textRows(sqlite3* db, const char* sql, const QString& parameter) {
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    const QByteArray utf8 = parameter.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out << QString::fromUtf8(text ? text : "");
    }
    sqlite3_finalize(stmt);
    return out;
}

struct DeclaredColumn {
    QString name;
    ColumnRule rule;
};

std::vector<DeclaredColumn> declaredColumns(sqlite3* db, const QString& table) {
    sqlite3_stmt* stmt = nullptr;
    std::vector<DeclaredColumn> out;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?, 'main')", -1, &stmt,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    const QByteArray utf8 = table.toUtf8();
    sqlite3_bind_text(stmt, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        out.push_back(
            {QString::fromUtf8(name ? name : ""), ruleOf(QString::fromUtf8(type ? type : ""))});
    }
    sqlite3_finalize(stmt);
    return out;
}

void dropChecks(sqlite3* db, const QString& table) {
    const QStringList triggers =
        textRows(db,
                 "SELECT name FROM main.sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 "
                 "AND substr(name, 1, 10) = 'ORA$TYPES$'",
                 table);
    for (const QString& trigger : triggers) {
        run(db, QStringLiteral("DROP TRIGGER main.%1").arg(quoted(trigger)));
    }
}

// One trigger for the rows one statement adds or changes, over one group of columns.
QString triggerSql(const QString& table, const std::vector<const DeclaredColumn*>& columns,
                   bool update, int group) {
    QStringList suspects;
    QStringList arguments{literal(table)};
    QStringList names;
    for (const DeclaredColumn* c : columns) {
        const QString value = QStringLiteral("NEW.") + quoted(c->name);
        QString suspect = QLatin1Char('(') + suspectCondition(c->rule, value) + QLatin1Char(')');
        QString argument = value;
        if (update) {
            // A value an UPDATE leaves as it was is not checked again: rows stored before
            // the checks existed stay writable in their other columns.
            const QString changed = QStringLiteral("%1 IS NOT OLD.%2").arg(value, quoted(c->name));
            suspect = QStringLiteral("(%1 AND %2)").arg(changed, suspect);
            argument = QStringLiteral("CASE WHEN %1 THEN %2 END").arg(changed, value);
        }
        suspects << suspect;
        arguments << literal(c->name) << argument;
        names << quoted(c->name);
    }
    const QString name = kTriggerPrefix + table +
                         (update ? QStringLiteral("$U") : QStringLiteral("$I")) +
                         QString::number(group);
    const QString event = update ? QStringLiteral("UPDATE OF ") + names.join(QStringLiteral(", "))
                                 : QStringLiteral("INSERT");
    return QStringLiteral(
               "CREATE TRIGGER main.%1 BEFORE %2 ON %3 WHEN %4 BEGIN "
               "SELECT ORA_COLUMN_ERROR(%5); END")
        .arg(quoted(name), event, quoted(table), suspects.join(QStringLiteral(" OR ")),
             arguments.join(QStringLiteral(", ")));
}

void createChecks(sqlite3* db, const QString& table) {
    const std::vector<DeclaredColumn> columns = declaredColumns(db, table);
    std::vector<const DeclaredColumn*> checked;
    for (const DeclaredColumn& c : columns) {
        if (c.rule.kind != ColumnRule::Kind::None) {
            checked.push_back(&c);
        }
    }
    int group = 0;
    for (size_t from = 0; from < checked.size(); from += kColumnsPerTrigger) {
        const auto end = checked.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(checked.size(), from + kColumnsPerTrigger));
        const std::vector<const DeclaredColumn*> part(
            checked.begin() + static_cast<std::ptrdiff_t>(from), end);
        ++group;
        run(db, triggerSql(table, part, false, group));
        run(db, triggerSql(table, part, true, group));
    }
}

// The column's full name as Oracle's messages give it: "SCHEMA"."TABLE"."COLUMN"; a table
// without a schema belongs to the session user.
QString fullColumnName(EngineState& state, const QString& table, const QString& column) {
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    const QString schema = dot > 0 ? table.left(dot) : state.session.user;
    const QString name = dot > 0 ? table.mid(dot + 1) : table;
    return QStringLiteral("\"%1\".\"%2\".\"%3\"").arg(schema, name, column);
}

// The error Oracle gives for `v` in a column of `rule`; nothing when the value fits.
std::optional<QString> violation(EngineState& state, const QString& table, const QString& column,
                                 const ColumnRule& rule, sqlite3_value* v) {
    using K = ColumnRule::Kind;
    const int type = sqlite3_value_type(v);
    if (type == SQLITE_NULL) {
        return std::nullopt;
    }
    switch (rule.kind) {
        case K::Number:
        case K::BinaryNumber: {
            if (type == SQLITE_BLOB) {
                return QStringLiteral(
                    "ORA-00932: inconsistent datatypes: expected NUMBER got BINARY");
            }
            if (type == SQLITE_TEXT) {
                return QStringLiteral("ORA-01722: invalid number");
            }
            if (rule.kind == K::BinaryNumber) {
                return std::nullopt;
            }
            const double d = sqlite3_value_double(v);
            if (rule.precision == 0) {
                if (std::fabs(d) >= kNumberLimit || std::isnan(d)) {
                    return QStringLiteral("ORA-01426: numeric overflow");
                }
                return std::nullopt;
            }
            const Value rounded = dialect::round(toValue(v), Value::fromInteger(rule.scale));
            if (std::fabs(rounded.asFloat()) >= std::pow(10.0, rule.precision - rule.scale)) {
                return QStringLiteral(
                    "ORA-01438: value larger than specified precision allowed for this column");
            }
            return std::nullopt;
        }
        case K::Text: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const qsizetype actual =
                QString::fromUtf8(text, sqlite3_value_bytes(v)).toUcs4().size();
            if (actual <= rule.length) {
                return std::nullopt;
            }
            return QStringLiteral(
                       "ORA-12899: value too large for column %1 (actual: %2, maximum: %3)")
                .arg(fullColumnName(state, table, column))
                .arg(actual)
                .arg(rule.length);
        }
        case K::Date: {
            if (type == SQLITE_TEXT) {
                // The text Oracle would read in the session's date format; its own error when
                // it does not match.
                dialect::toDate(toValue(v), std::nullopt, state.nls());
                return QStringLiteral("ORA-00932: inconsistent datatypes: expected DATE got CHAR");
            }
            if (type == SQLITE_BLOB) {
                return QStringLiteral(
                    "ORA-00932: inconsistent datatypes: expected DATE got BINARY");
            }
            const double d = sqlite3_value_double(v);
            if (d < kFirstDay || d >= kEndDay) {
                return QStringLiteral(
                    "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
            }
            return std::nullopt;
        }
        case K::None:
            break;
    }
    return std::nullopt;
}

EngineState& stateOf(sqlite3_context* ctx) {
    return *static_cast<EngineState*>(sqlite3_user_data(ctx));
}

// ORA_COLUMN_ERROR(table, column1, value1, column2, value2, ...): fails with Oracle's error for
// the first value its column refuses; null when they all fit.
void columnError(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    guarded(ctx, [&] {
        EngineState& state = stateOf(ctx);
        const QString table = toValue(argv[0]).asString();
        const std::vector<DeclaredColumn> columns = declaredColumns(state.db, table);
        for (int i = 1; i + 1 < argc; i += 2) {
            const QString column = toValue(argv[i]).asString();
            for (const DeclaredColumn& c : columns) {
                if (c.name == column) {
                    if (const auto error = violation(state, table, column, c.rule, argv[i + 1])) {
                        throw DbError(*error);
                    }
                    break;
                }
            }
        }
        sqlite3_result_null(ctx);
    });
}

// ORA_COLUMN_CHECKS(table, on): (re)creates the checks of one table when `on` is 1, drops them
// when it is 0 (before a change of the table's columns). A table that does not exist is left
// alone.
void columnChecks(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        EngineState& state = stateOf(ctx);
        const QString table = toValue(argv[0]).asString();
        dropChecks(state.db, table);
        if (sqlite3_value_int(argv[1]) != 0) {
            createChecks(state.db, table);
        }
        sqlite3_result_null(ctx);
    });
}

// ORA_SCHEMA_COLUMN_CHECKS(schema): (re)creates the checks of every table of a schema.
void schemaColumnChecks(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        EngineState& state = stateOf(ctx);
        const QString schema = toValue(argv[0]).asString();
        const QStringList tables =
            textRows(state.db,
                     "SELECT name FROM main.sqlite_schema WHERE type = 'table' "
                     "AND substr(name, 1, length(?1) + 1) = ?1 || '.' ORDER BY name",
                     schema);
        for (const QString& table : tables) {
            dropChecks(state.db, table);
            createChecks(state.db, table);
        }
        sqlite3_result_null(ctx);
    });
}

}  // namespace

void registerColumnCheckFunctions(EngineState& impl) {
    registerFunction(impl, "ORA_COLUMN_ERROR", -1, false, columnError);
    registerFunction(impl, "ORA_COLUMN_CHECKS", 2, false, columnChecks);
    registerFunction(impl, "ORA_SCHEMA_COLUMN_CHECKS", 1, false, schemaColumnChecks);
}

}  // namespace server::engine
