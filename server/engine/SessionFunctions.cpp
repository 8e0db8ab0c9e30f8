// The SQL functions through which statements reach the session and the server's stored
// units: ORA_CALL, package variables, sequences, USER, SYSDATE, SET ROLE and ALTER SESSION.

#include "server/dialect/Functions.h"
#include "server/engine/EngineImpl.h"
#include "server/engine/SqliteValues.h"

#include <string_view>

namespace server::engine {

using platform::db::DbError;
using platform::db::toDayCount;
using platform::db::Value;
namespace dialect = server::dialect;

namespace {

using Impl = EngineState;

// registerFunction passes the connection's EngineState as user data, and every function here is
// registered through it; this cast relies on that.
Impl& implOf(sqlite3_context* ctx) {
    return *static_cast<Impl*>(sqlite3_user_data(ctx));
}

// The length comes from sqlite3_value_bytes, so the view is not cut at a zero byte; a NULL value
// gives an empty view. The text is fetched before the byte count so that the count covers the
// converted text.
std::string_view textOf(sqlite3_value* v) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v)))
                : std::string_view();
}

// Trims and upper-cases, so ' seq1 ' and 'SEQ1' name the same sequence, variable or role.
QString nameOf(sqlite3_value* v) {
    const std::string_view text = textOf(v);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toUpper();
}

// The raw text is tried first through the map's transparent comparator, which finds the unit
// without allocating when the name already arrives upper-case. Only on a miss is the trimmed,
// upper-cased key built.
std::shared_ptr<Unit> findUnit(Impl& impl, sqlite3_value* nameValue) {
    const std::string_view name = textOf(nameValue);
    auto it = impl.units.find(name);
    if (it == impl.units.end()) {
        it = impl.units.find(nameOf(nameValue).toUtf8().toStdString());
    }
    return it == impl.units.end() ? nullptr : it->second;
}

QString wrongArguments(const Unit& unit) {
    return QStringLiteral("PLS-00306: wrong number or types of arguments in call to '%1'")
        .arg(unit.name);
}

// argv[0] is the unit's name and the rest are its arguments. Example: ORA_CALL('PKG.F', 1, 2)
// gives count 2, which must lie between minArgs and maxArgs; toValues starts at index 1 to skip
// the name.
void call(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        setError(ctx, QStringLiteral("ORA-00909: invalid number of arguments"));
        return;
    }
    Impl& impl = implOf(ctx);
    // A copy keeps the unit alive should its body register a replacement.
    const std::shared_ptr<Unit> unit = findUnit(impl, argv[0]);
    if (!unit) {
        setError(
            ctx,
            QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(nameOf(argv[0])));
        return;
    }
    const int count = argc - 1;
    if (count < unit->minArgs || count > unit->maxArgs) {
        setError(ctx, wrongArguments(*unit));
        return;
    }
    // A unit that writes takes the write lock before its body reads anything, as a block that
    // writes does: once the transaction has read, it could not wait for another writer.
    if (unit->writes) {
        const QString busy = takeWriteLock(impl);
        if (!busy.isEmpty()) {
            setError(ctx, busy);
            return;
        }
    }
    // A procedure returns SQL NULL whatever its body gives back, while a function's value becomes
    // the result.
    guarded(ctx, [&] {
        const Value result = unit->body(*impl.owner, toValues(argc, argv, 1));
        if (unit->procedure) {
            sqlite3_result_null(ctx);
        } else {
            setResult(ctx, result);
        }
    });
}

// Masks each occurrence of the secret that stands on its own (not inside a longer word), so
// that a short password hides itself without also hiding the same letters in the message's
// words.
void maskSecret(QString& text, const QString& secret) {
    // Example: secret 'ab' in 'role ab denied, abc' gives 'role ******** denied, abc'; the second
    // match is left alone because 'c', a word character, follows it.
    const auto wordChar = [&text](qsizetype i) {
        return i >= 0 && i < text.size() && (text.at(i).isLetterOrNumber() || text.at(i) == '_');
    };
    const QString mask = QStringLiteral("********");
    for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at)) {
        if (!wordChar(at - 1) && !wordChar(at + secret.size())) {
            text.replace(at, secret.size(), mask);
            // Searching again after the inserted mask keeps the loop from matching inside the
            // mask, so it ends even when the secret is made of asterisks.
            at += mask.size();
        } else {
            ++at;
        }
    }
}

// Hands the upper-cased role and the password, unchanged, to the stored unit SYS.SET_ROLE. Without
// that unit, every role is reported as not granted.
void setRole(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Impl& impl = implOf(ctx);
    const QString role = nameOf(argv[0]);
    const auto it = impl.units.find(std::string_view("SYS.SET_ROLE"));
    if (it == impl.units.end()) {
        setError(ctx,
                 QStringLiteral("ORA-01924: role '%1' not granted or does not exist").arg(role));
        return;
    }
    const std::shared_ptr<Unit> unit = it->second;
    // The unit must accept exactly two arguments within its range, because it is always called
    // with the role and the password.
    if (unit->minArgs > 2 || unit->maxArgs < 2) {
        setError(ctx, wrongArguments(*unit));
        return;
    }
    const Value password = toValue(argv[1]);
    QString failure;
    try {
        // The unit decides what the role means for the session (NONE clears it, say).
        unit->body(*impl.owner, {Value::fromString(role), password});
        sqlite3_result_null(ctx);
        return;
    } catch (const DbError& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // The password never reaches an error text, whatever the unit wrote.
    const QString secret = password.isNull() ? QString() : password.asString();
    if (!secret.isEmpty()) {
        maskSecret(failure, secret);
    }
    setError(ctx, failure);
}

// Only names already in session.packageVariables can be read; this function and setVariable never
// add entries, so an undeclared name fails the same way in both.
void getVariable(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Impl& impl = implOf(ctx);
    const QString name = nameOf(argv[0]);
    const auto it = impl.session.packageVariables.find(name);
    if (it == impl.session.packageVariables.end()) {
        setError(ctx, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name));
        return;
    }
    setResult(ctx, it->second);
}

void setVariable(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Impl& impl = implOf(ctx);
    const QString name = nameOf(argv[0]);
    const auto it = impl.session.packageVariables.find(name);
    if (it == impl.session.packageVariables.end()) {
        setError(ctx, QStringLiteral("PLS-00201: identifier '%1' must be declared").arg(name));
        return;
    }
    // The stored value is replaced by the argument as converted by toValue; nothing here checks it
    // against a declared type.
    it->second = toValue(argv[1]);
    sqlite3_result_null(ctx);
}

void user(sqlite3_context* ctx, int, sqlite3_value**) {
    setResult(ctx, Value::fromString(implOf(ctx).session.user));
}

// Returns the session clock as a day count in a REAL, the form the translated date expressions
// work with.
void sysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    guarded(ctx, [&] { sqlite3_result_double(ctx, toDayCount(implOf(ctx).now()).days); });
}

// The sequence store commits the draw before this returns, so rolling back the session's statement
// does not give the value back. The value is also recorded as this session's CURRVAL under the
// upper-cased name.
void nextValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        Impl& impl = implOf(ctx);
        const QString name = nameOf(argv[0]);
        const auto value = impl.sequences->next(name);
        if (!value) {
            throw DbError(QStringLiteral("ORA-02289: sequence does not exist"));
        }
        impl.currentValues[name] = *value;
        setResult(ctx, Value::fromFloat(*value));
    });
}

// Answers only from this session's record, never from LAST_VALUE in the file, so other sessions'
// draws do not change it. A sequence that exists but has not been drawn here gives ORA-08002; an
// unknown one gives ORA-02289.
void currentValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        Impl& impl = implOf(ctx);
        const QString name = nameOf(argv[0]);
        const auto it = impl.currentValues.find(name);
        if (it != impl.currentValues.end()) {
            setResult(ctx, Value::fromFloat(it->second));
            return;
        }
        if (impl.sequences->exists(name)) {
            throw DbError(
                QStringLiteral("ORA-08002: sequence %1.CURRVAL is not yet defined in this session")
                    .arg(name));
        }
        throw DbError(QStringLiteral("ORA-02289: sequence does not exist"));
    });
}

void createSequence(sqlite3_context* ctx, int, sqlite3_value** argv) {
    guarded(ctx, [&] {
        Impl& impl = implOf(ctx);
        const QString name = nameOf(argv[0]);
        const double start = sqlite3_value_double(argv[1]);
        const double increment = sqlite3_value_double(argv[2]);
        // Zero is refused because next would then hand out the start value on every draw.
        if (increment == 0) {
            throw DbError(QStringLiteral("ORA-04002: INCREMENT must be a non-zero integer"));
        }
        // defineSequence returns false when the sequence already exists, which is reported as a
        // name clash; only a new sequence is recorded in the catalog.
        if (!defineSequence(impl, name, start, increment)) {
            throw DbError(
                QStringLiteral("ORA-00955: name is already used by an existing object (%1)")
                    .arg(name));
        }
        impl.catalog(name, "SEQUENCE");
        sqlite3_result_null(ctx);
    });
}

void alterSession(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Arguments come as name/value pairs, so an empty or odd count is refused before anything
    // changes. Pairs are applied in order, and a failing pair leaves the earlier ones in effect.
    if (argc == 0 || argc % 2 != 0) {
        setError(ctx, QStringLiteral("ORA-00922: missing or invalid option"));
        return;
    }
    guarded(ctx, [&] {
        Impl& impl = implOf(ctx);
        for (int i = 0; i < argc; i += 2) {
            const QString name = nameOf(argv[i]);
            const QString value = toValue(argv[i + 1]).asString();
            if (name == QLatin1String("NLS_NUMERIC_CHARACTERS")) {
                // Example: ',.' makes the comma the decimal separator and the dot the group
                // separator, while '..', '1,' and a single character are refused.
                if (value.size() != 2 || value[0] == value[1] || value[0].isDigit() ||
                    value[1].isDigit()) {
                    throw DbError(QStringLiteral(
                        "ORA-12705: Cannot access NLS data files or invalid environment "
                        "specified"));
                }
                impl.session.decimalSeparator = value[0];
                impl.session.groupSeparator = value[1];
            } else if (name == QLatin1String("NLS_DATE_FORMAT")) {
                // A format the functions cannot write fails here rather than in a later query.
                dialect::Nls probe = impl.nls();
                dialect::toCharDate(Value::fromFloat(0), value, probe);
                impl.session.dateFormat = value;
            } else {
                throw DbError(
                    QStringLiteral("ORA-00900: construct not supported by the embedded server: "
                                   "ALTER SESSION SET %1")
                        .arg(name));
            }
        }
        sqlite3_result_null(ctx);
    });
}

}  // namespace

// With -1, ORA_CALL and ORA_ALTER_SESSION take any number of arguments; the others have fixed
// counts. Functions with state or side effects are registered as non-deterministic, so SQLite
// calls them for every row.
void registerSessionFunctions(Impl& impl) {
    registerFunction(impl, "ORA_CALL", -1, false, call);
    registerFunction(impl, "ORA_SET_ROLE", 2, false, setRole);
    registerFunction(impl, "ORA_GETVAR", 1, false, getVariable);
    registerFunction(impl, "ORA_SETVAR", 2, false, setVariable);
    // USER and SYSDATE keep one value for the whole statement, as in Oracle: SQLite computes a
    // deterministic call without arguments once per run.
    registerFunction(impl, "ORA_USER", 0, true, user);
    registerFunction(impl, "ORA_SYSDATE", 0, true, sysdate);
    registerFunction(impl, "ORA_NEXTVAL", 1, false, nextValue);
    registerFunction(impl, "ORA_CURRVAL", 1, false, currentValue);
    registerFunction(impl, "ORA_CREATE_SEQUENCE", 3, false, createSequence);
    registerFunction(impl, "ORA_ALTER_SESSION", -1, false, alterSession);
}

}  // namespace server::engine
