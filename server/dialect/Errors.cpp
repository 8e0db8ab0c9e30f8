/*
 * Turns a SQLite failure into ORA-coded error text for the ERP's clients. oracleErrorText returns
 * a message unchanged when it already starts with such a code. Otherwise it tries an ordered list
 * of regular-expression rules against SQLite's message, and the first rule that matches builds the
 * text, using the statement's first keyword where the wording depends on the kind of statement.
 * When no rule matches, the text is chosen from the primary result code instead. The rules are
 * compiled once into a function-local static and are shared by every call.
 */
#include "server/dialect/Errors.h"

#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

#include <functional>
#include <vector>

namespace server::dialect {

namespace {

// "T.C" or "S.T.C" as Oracle quotes a qualified name: "T"."C".
QString quotedName(const QString& dotted) {
    // Splits on every dot and quotes each part not already quoted, for example KORVA_PCP.T.C
    // becomes "KORVA_PCP"."T"."C". Surrounding blanks are trimmed first.
    QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
    for (auto& part : parts) {
        if (!part.startsWith(QLatin1Char('"'))) {
            part = QLatin1Char('"') + part + QLatin1Char('"');
        }
    }
    return parts.join(QLatin1Char('.'));
}

// The first keyword of a statement, skipping blanks and comments.
QString firstKeyword(const QString& sql) {
    int i = 0;
    const int n = static_cast<int>(sql.size());
    while (i < n) {
        if (sql[i].isSpace()) {
            ++i;
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            // Stops at the newline itself, which the next pass consumes as a blank.
            while (i < n && sql[i] != QLatin1Char('\n')) {
                ++i;
            }
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            const int end = static_cast<int>(sql.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && (sql[j].isLetter() || sql[j] == QLatin1Char('_'))) {
        ++j;
    }
    return sql.mid(i, j - i).toUpper();
}

// One translation: the pattern is matched against SQLite's message, and `text` builds the
// replacement from the captures.
struct Rule {
    QRegularExpression pattern;
    // Builds the Oracle text from the match; `keyword` is the statement's first keyword.
    std::function<QString(const QRegularExpressionMatch&, const QString& keyword)> text;
};

QString valuesCountError(int expected, int supplied) {
    // Equal counts also take the second branch. For example, 3 columns with 2 values supplied
    // gives ORA-00947.
    return supplied > expected ? QStringLiteral("ORA-00913: too many values")
                               : QStringLiteral("ORA-00947: not enough values");
}

const std::vector<Rule>& rules() {
    using M = QRegularExpressionMatch;
    // Built once by an immediately invoked lambda. Rules are tried in this order and the first
    // match wins, so a pattern appearing earlier takes precedence over any later one that would
    // also match.
    static const std::vector<Rule> all = [] {
        std::vector<Rule> r;
        // DotMatchesEverythingOption lets `.+` capture across line ends, and `$` then anchors at
        // the end of the whole message.
        auto add = [&r](const char* pattern, std::function<QString(const M&, const QString&)> f) {
            // Messages quote pieces of the statement, which may hold line ends.
            r.push_back(Rule{QRegularExpression(QString::fromLatin1(pattern),
                                                QRegularExpression::DotMatchesEverythingOption),
                             std::move(f)});
        };
        // SQLite's list of constrained columns is passed into the text unchanged, without quoting.
        add(R"(^UNIQUE constraint failed: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00001: unique constraint (%1) violated").arg(m.captured(1));
        });
        add(R"(^PRIMARY KEY must be unique)", [](const M&, const QString&) {
            return QStringLiteral("ORA-00001: unique constraint (PRIMARY KEY) violated");
        });
        // Only an UPDATE gets ORA-01407. Any other keyword, including an empty one, is reported as
        // an insert. The captured TABLE.COLUMN is quoted, for example T.C becomes "T"."C".
        add(R"(^NOT NULL constraint failed: (.+)$)", [](const M& m, const QString& keyword) {
            if (keyword == QLatin1String("UPDATE")) {
                return QStringLiteral("ORA-01407: cannot update (%1) to NULL")
                    .arg(quotedName(m.captured(1)));
            }
            return QStringLiteral("ORA-01400: cannot insert NULL into (%1)")
                .arg(quotedName(m.captured(1)));
        });
        // A failing DELETE means child rows still point at the row; any other statement is
        // reported as missing its parent key.
        add(R"(^FOREIGN KEY constraint failed)", [](const M&, const QString& keyword) {
            if (keyword == QLatin1String("DELETE")) {
                return QStringLiteral(
                    "ORA-02292: integrity constraint (FOREIGN KEY) violated - child record found");
            }
            return QStringLiteral(
                "ORA-02291: integrity constraint (FOREIGN KEY) violated - parent key not found");
        });
        add(R"(^CHECK constraint failed: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-02290: check constraint (%1) violated").arg(m.captured(1));
        });
        add(R"(^no such table: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00942: table or view does not exist (%1)")
                .arg(m.captured(1));
        });
        // An unknown column and an unknown function both become ORA-00904, with the name quoted
        // part by part.
        add(R"(^no such column: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00904: %1: invalid identifier")
                .arg(quotedName(m.captured(1)));
        });
        add(R"(^no such function: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00904: %1: invalid identifier")
                .arg(quotedName(m.captured(1)));
        });
        add(R"(^wrong number of arguments to function )", [](const M&, const QString&) {
            return QStringLiteral("ORA-00909: invalid number of arguments");
        });
        add(R"(^ambiguous column name: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00918: column ambiguously defined (%1)").arg(m.captured(1));
        });
        // The capture is the whole "near ...: syntax error" phrase, so the offending token stays
        // visible.
        add(R"(^(near ".*": syntax error)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00900: invalid SQL statement (%1)").arg(m.captured(1));
        });
        add(R"(^incomplete input$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-00921: unexpected end of SQL command");
        });
        add(R"(^unrecognized token: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00911: invalid character (%1)").arg(m.captured(1));
        });
        add(R"(^sub-select returns (\d+) columns - expected (\d+)$)",
            [](const M& m, const QString&) {
                // SQLite names the supplied count first and the expected count second here, hence
                // the swapped captures.
                return valuesCountError(m.captured(2).toInt(), m.captured(1).toInt());
            });
        add(R"(^table .+ has (\d+) columns but (\d+) values were supplied$)",
            [](const M& m, const QString&) {
                // In this message the table's column count comes first and the values supplied
                // second.
                return valuesCountError(m.captured(1).toInt(), m.captured(2).toInt());
            });
        add(R"(^(\d+) values for (\d+) columns$)", [](const M& m, const QString&) {
            // N values for M columns: the first capture is what was supplied.
            return valuesCountError(m.captured(2).toInt(), m.captured(1).toInt());
        });
        add(R"(^SELECTs to the left and right of .+ do not have the same number of result)",
            [](const M&, const QString&) {
                return QStringLiteral(
                    "ORA-01789: query block has incorrect number of result columns");
            });
        add(R"(^misuse of aggregate)", [](const M&, const QString&) {
            return QStringLiteral("ORA-00934: group function is not allowed here");
        });
        add(R"(^misuse of window function)", [](const M&, const QString&) {
            return QStringLiteral("ORA-30483: window  functions are not allowed here");
        });
        // Unanchored, so it matches wherever the phrase occurs in the message, whatever precedes
        // it.
        add(R"(ORDER BY term (does not match any column|out of range))",
            [](const M&, const QString&) {
                return QStringLiteral(
                    "ORA-01785: ORDER BY item must be the number of a SELECT-list expression");
            });
        // Whatever kind of object collides, the text names only the object, which is the second
        // capture.
        add(R"(^(table|index|view|trigger) (.+) already exists$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00955: name is already used by an existing object (%1)")
                .arg(m.captured(2));
        });
        add(R"(^no such index: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-01418: specified index does not exist (%1)")
                .arg(m.captured(1));
        });
        add(R"(^duplicate column name: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00957: duplicate column name (%1)").arg(m.captured(1));
        });
        add(R"(^integer overflow$)",
            [](const M&, const QString&) { return QStringLiteral("ORA-01426: numeric overflow"); });
        add(R"(^string or blob too big$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-01489: result of string concatenation is too long");
        });
        add(R"(^row value misused$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-00920: invalid relational operator");
        });
        add(R"(^no such savepoint: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral(
                       "ORA-01086: savepoint '%1' never established in this session or is "
                       "invalid")
                .arg(m.captured(1));
        });
        // SQLite's unknown schema prefix is reported as an unknown user.
        add(R"(^unknown database (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-01918: user '%1' does not exist").arg(m.captured(1));
        });
        add(R"(^datatype mismatch$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-00932: inconsistent datatypes");
        });
        // Either phrasing of grouping misuse gives ORA-00937; only the first alternative is
        // anchored.
        add(R"(^HAVING clause on a non-aggregate query|^a GROUP BY clause is required)",
            [](const M&, const QString&) {
                return QStringLiteral("ORA-00937: not a single-group group function");
            });
        add(R"(GROUP BY term out of range|^aggregate functions are not allowed in the GROUP BY)",
            [](const M&, const QString&) {
                return QStringLiteral("ORA-00979: not a GROUP BY expression");
            });
        add(R"(^(circular reference|multiple references to recursive table|recursive reference))",
            [](const M&, const QString&) {
                return QStringLiteral(
                    "ORA-32031: illegal reference of a query name in WITH clause");
            });
        add(R"(^view .+ is circularly defined$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-01731: circular view definition encountered");
        });
        add(R"(^cannot modify .+ because it is a view$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-01732: data manipulation operation not legal on this view");
        });
        add(R"(^parameters are not allowed in views$)", [](const M&, const QString&) {
            return QStringLiteral(
                "ORA-01027: bind variables not allowed for data definition operations");
        });
        add(R"(^no such view: (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00942: table or view does not exist (%1)")
                .arg(m.captured(1));
        });
        // Only the second alternative captures a column. For the ON clause the capture is empty,
        // and the identifier reads "(join)".
        add(R"(^ON clause references tables to its right$|^cannot join using column (\S+))",
            [](const M& m, const QString&) {
                return QStringLiteral("ORA-00904: %1: invalid identifier")
                    .arg(m.captured(1).isEmpty() ? QStringLiteral("(join)")
                                                 : quotedName(m.captured(1)));
            });
        add(R"(^IN\(\.\.\.\) element has (\d+) terms? - expected (\d+)$)",
            [](const M& m, const QString&) {
                // The first capture is the terms supplied and the second is the count expected, as
                // in the other count rules.
                return valuesCountError(m.captured(2).toInt(), m.captured(1).toInt());
            });
        // The first alternative is unanchored, while the frame alternatives must start the
        // message; all of them report an argument out of range.
        add(R"(argument (to|of) \w+ must be a (non-negative|positive) integer|)"
            R"(^(unsupported frame|frame (starting|ending) offset))",
            [](const M&, const QString&) {
                return QStringLiteral("ORA-01428: argument is out of range");
            });
        // Window-function misuse that the earlier window rule did not catch maps to the same
        // ORA-30483 text.
        add(R"(^(DISTINCT is not supported for window functions|)"
            R"(window function calls may not be nested|.*may not be used with window))",
            [](const M&, const QString&) {
                return QStringLiteral("ORA-30483: window  functions are not allowed here");
            });
        add(R"(^table ".+" has more than one primary key$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-02260: table can have only one primary key");
        });
        add(R"(^default value of column \[.+\] is not constant$)", [](const M&, const QString&) {
            return QStringLiteral("ORA-00984: column not allowed here");
        });
        // An INSERT or UPDATE naming an absent column gets the same invalid-identifier text as an
        // unknown column.
        add(R"(^table \S+ has no column named (.+)$)", [](const M& m, const QString&) {
            return QStringLiteral("ORA-00904: %1: invalid identifier")
                .arg(quotedName(m.captured(1)));
        });
        add(R"(^too many arguments on function )", [](const M&, const QString&) {
            return QStringLiteral("ORA-00939: too many arguments for function");
        });
        add(R"(^too many columns )", [](const M&, const QString&) {
            return QStringLiteral(
                "ORA-01792: maximum number of columns in a table or view is 1000");
        });
        // SQLite's size limits: the statement is beyond what the embedded server answers.
        const auto beyondLimit = [](const QString& what) {
            return QStringLiteral("ORA-00900: construct not supported by the embedded server: ") +
                   what;
        };
        add(R"(^too many terms in compound SELECT$)", [beyondLimit](const M&, const QString&) {
            return beyondLimit(QStringLiteral("compound query of more than 500 members"));
        });
        // The depth limit that SQLite reports is copied into the description.
        add(R"(^Expression tree is too large \(maximum depth (\d+)\)$)", [beyondLimit](
                                                                             const M& m,
                                                                             const QString&) {
            return beyondLimit(
                QStringLiteral("expression nested more than %1 levels deep").arg(m.captured(1)));
        });
        add(R"(^parser stack overflow$)", [beyondLimit](const M&, const QString&) {
            return beyondLimit(QStringLiteral("statement nested too deeply"));
        });
        // The capture keeps ORDER or GROUP, so the text names the clause that was too long.
        add(R"(^too many terms in (ORDER|GROUP) BY clause$)",
            [beyondLimit](const M& m, const QString&) {
                return beyondLimit(QStringLiteral("%1 BY with too many terms").arg(m.captured(1)));
            });
        add(R"(^too many SQL variables$)", [beyondLimit](const M&, const QString&) {
            return beyondLimit(QStringLiteral("statement with too many bind variables"));
        });
        add(R"(^too many FROM clause terms|^at most \d+ tables in a join$)",
            [beyondLimit](const M&, const QString&) {
                return beyondLimit(QStringLiteral("join of too many tables"));
            });
        add(R"(^LIKE or GLOB pattern too complex$)", [beyondLimit](const M&, const QString&) {
            return beyondLimit(QStringLiteral("LIKE pattern too complex"));
        });
        return r;
    }();
    return all;
}

// Oracle's text for a failure that SQLite describes only by its result code.
QString textForCode(int primary, const QString& message) {
    // Appends SQLite's own message in parentheses after the fixed text.
    const auto withDetail = [&message](const char* text) {
        return QString::fromLatin1(text) + QStringLiteral(" (") + message + QLatin1Char(')');
    };
    // The engine's words for a lock, a refusal or a cancel say nothing that Oracle's text does
    // not; the operator sees Oracle's text alone.
    const auto alone = [](const char* text) { return QString::fromLatin1(text); };
    // `primary` is the low byte of an extended code, for example SQLITE_IOERR_READ (266) & 0xff
    // gives 10, SQLITE_IOERR.
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return alone(
                "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
        case SQLITE_NOMEM:
            return alone("ORA-04030: out of process memory");
        case SQLITE_READONLY:
            return alone("ORA-16000: database or pluggable database open for read-only access");
        case SQLITE_INTERRUPT:
            return alone("ORA-01013: user requested cancel of current operation");
        case SQLITE_IOERR:
            return withDetail("ORA-01115: IO error reading block from file");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return withDetail("ORA-01578: ORACLE data block corrupted");
        case SQLITE_FULL:
            return withDetail("ORA-01653: unable to extend table");
        case SQLITE_CANTOPEN:
            return withDetail("ORA-01157: cannot identify/lock data file");
        case SQLITE_TOOBIG:
            return withDetail("ORA-01489: result of string concatenation is too long");
        case SQLITE_CONSTRAINT:
            return withDetail("ORA-02290: check constraint violated");
        case SQLITE_MISMATCH:
            return withDetail("ORA-00932: inconsistent datatypes");
        case SQLITE_AUTH:
        case SQLITE_PERM:
            return withDetail("ORA-01031: insufficient privileges");
        case SQLITE_RANGE:
            return withDetail("ORA-01006: bind variable does not exist");
        // Plain errors and non-error codes return the message unchanged.
        case SQLITE_ERROR:
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            // A plain error that is none of SQLite's own messages was raised by a stored unit
            // or one of the server's functions, with the text its author chose.
            return message;
        // Any other code gets the internal-error text, with SQLite's message kept for diagnosis.
        default:
            return withDetail("ORA-00600: internal error code");
    }
}

}  // namespace

QString oracleErrorText(int sqliteCode, const QString& sqliteMessage, const QString& statement) {
    // Two to four capitals, a dash and five digits at the start, for example "ORA-20001: ...".
    // Such a message already carries its code and is returned as it stands.
    static const QRegularExpression oracleCode(QStringLiteral(R"(^[A-Z]{2,4}-\d{5}\b)"));
    if (oracleCode.match(sqliteMessage).hasMatch()) {
        return sqliteMessage;
    }
    // Computed once per call and passed to each rule, which compares it only with UPDATE or
    // DELETE.
    const QString keyword = firstKeyword(statement);
    for (const auto& rule : rules()) {
        const auto match = rule.pattern.match(sqliteMessage);
        if (match.hasMatch()) {
            return rule.text(match, keyword);
        }
    }
    // Extended result codes are reduced to their primary code before the fallback.
    return textForCode(sqliteCode & 0xff, sqliteMessage);
}

}  // namespace server::dialect
