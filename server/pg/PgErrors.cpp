/*
 * Turns PostgreSQL failures into Oracle-style texts: a failed statement's result becomes an "ORA-"
 * text chosen by its SQLSTATE, and a failed connection's libpq message becomes a connect error
 * chosen by the words it holds. Both keep the original message or the server name shown in
 * brackets, so the detail survives under the Oracle code.
 */
#include "server/pg/PgErrors.h"

#include <QRegularExpression>

#include <libpq-fe.h>

namespace server::pg {

namespace {

// libpq gives null for a field the result does not carry, which becomes an empty string, so every
// later test and arg() works on plain text.
QString field(const pg_result* result, int code) {
    const char* value = PQresultErrorField(result, code);
    return value ? QString::fromUtf8(value) : QString();
}

}  // namespace

QString oracleTextFor(const pg_result* result) {
    const QString state = field(result, PG_DIAG_SQLSTATE);
    const QString message = field(result, PG_DIAG_MESSAGE_PRIMARY);
    const QString schema = field(result, PG_DIAG_SCHEMA_NAME).toUpper();
    const QString table = field(result, PG_DIAG_TABLE_NAME).toUpper();
    const QString constraint = field(result, PG_DIAG_CONSTRAINT_NAME).toUpper();
    const QString column = field(result, PG_DIAG_COLUMN_NAME).toUpper();
    // With schema "korva" and constraint "pk_x" the owner is "KORVA.PK_X"; without a schema it is
    // the constraint alone.
    const QString owner = schema.isEmpty() ? constraint : schema + QLatin1Char('.') + constraint;
    // Texts raised by the ERP's own units already carry Oracle's code.
    static const QRegularExpression oracleCode(QStringLiteral(R"(^(ORA|PLS)-\d{5}:)"));
    // The match is anchored at the start, so "ORA-20001: ..." passes unchanged while a message
    // that only mentions a code further on is still mapped by its state.
    if (oracleCode.match(message).hasMatch()) {
        return message;
    }
    if (state == QLatin1String("23505")) {
        return QStringLiteral("ORA-00001: unique constraint (%1) violated").arg(owner);
    }
    if (state == QLatin1String("23502")) {
        return QStringLiteral("ORA-01400: cannot insert NULL into (\"%1\".\"%2\".\"%3\")")
            .arg(schema, table, column);
    }
    if (state == QLatin1String("23503")) {
        // One state covers both directions of a foreign key, so the message text tells them apart;
        // this holds only while the server writes its messages in English, which the session asks
        // for with lc_messages = 'C' where it may.
        return message.contains(QLatin1String("still referenced"))
                   ? QStringLiteral(
                         "ORA-02292: integrity constraint (%1) violated - child record "
                         "found")
                         .arg(owner)
                   : QStringLiteral(
                         "ORA-02291: integrity constraint (%1) violated - parent key "
                         "not found")
                         .arg(owner);
    }
    if (state == QLatin1String("23514")) {
        return QStringLiteral("ORA-02290: check constraint (%1) violated").arg(owner);
    }
    if (state == QLatin1String("42P01")) {
        return QStringLiteral("ORA-00942: table or view does not exist (%1)").arg(message);
    }
    if (state == QLatin1String("42703")) {
        return QStringLiteral("ORA-00904: invalid identifier (%1)").arg(message);
    }
    // Both this state and the one above give the same invalid-identifier text.
    if (state == QLatin1String("42883")) {
        return QStringLiteral("ORA-00904: invalid identifier (%1)").arg(message);
    }
    if (state == QLatin1String("42601")) {
        return QStringLiteral("ORA-00900: invalid SQL statement (%1)").arg(message);
    }
    if (state == QLatin1String("22012")) {
        return QStringLiteral("ORA-01476: divisor is equal to zero");
    }
    if (state == QLatin1String("22001")) {
        return QStringLiteral("ORA-12899: value too large for column (%1)").arg(message);
    }
    if (state == QLatin1String("22003")) {
        return QStringLiteral(
            "ORA-01438: value larger than specified precision allowed for this "
            "column");
    }
    if (state == QLatin1String("22P02") || state == QLatin1String("22018")) {
        return QStringLiteral("ORA-01722: invalid number (%1)").arg(message);
    }
    if (state == QLatin1String("55P03")) {
        return QStringLiteral(
            "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
    }
    if (state == QLatin1String("40P01")) {
        return QStringLiteral("ORA-00060: deadlock detected while waiting for resource");
    }
    if (state == QLatin1String("40001")) {
        return QStringLiteral("ORA-08177: can't serialize access for this transaction");
    }
    if (state == QLatin1String("57014")) {
        return QStringLiteral("ORA-01013: user requested cancel of current operation");
    }
    if (state == QLatin1String("42501")) {
        return QStringLiteral("ORA-01031: insufficient privileges (%1)").arg(message);
    }
    // Both of these states give the recursive-SQL text, with the server's message kept in
    // brackets.
    if (state == QLatin1String("2BP01") || state == QLatin1String("25P02")) {
        return QStringLiteral("ORA-00604: error occurred at recursive SQL level 1 (%1)")
            .arg(message);
    }
    // Any other state keeps its message, or the bare state when the message is empty: "ORA-00604:
    // 53100".
    return QStringLiteral("ORA-00604: %1").arg(message.isEmpty() ? state : message);
}

QString connectionErrorText(const char* libpqMessage, const QString& shown) {
    // A null message counts as empty and falls through every test to ORA-12560.
    const QString message = QString::fromUtf8(libpqMessage ? libpqMessage : "").trimmed();
    // These tests must come before the bare "does not exist" below: a missing role would otherwise
    // be reported as an unknown service.
    if (message.contains(QLatin1String("password authentication failed")) ||
        message.contains(QLatin1String("no password supplied")) ||
        message.contains(QLatin1String("authentication failed")) ||
        (message.contains(QLatin1String("role")) &&
         message.contains(QLatin1String("does not exist")))) {
        return QStringLiteral("ORA-01017: invalid username/password; logon denied (%1)").arg(shown);
    }
    if (message.contains(QLatin1String("does not exist"))) {
        return QStringLiteral(
                   "ORA-12514: TNS:listener does not currently know of service "
                   "requested in connect descriptor (%1)")
            .arg(shown);
    }
    if (message.contains(QLatin1String("could not translate host name"))) {
        return QStringLiteral(
                   "ORA-12545: Connect failed because target host or object does not exist (%1)")
            .arg(shown);
    }
    if (message.contains(QLatin1String("timeout expired")) ||
        message.contains(QLatin1String("No route to host")) ||
        message.contains(QLatin1String("Network is unreachable"))) {
        return QStringLiteral("ORA-12170: TNS:Connect timeout occurred (%1)").arg(shown);
    }
    if (message.contains(QLatin1String("Connection refused")) ||
        message.contains(QLatin1String("No such file or directory"))) {
        return QStringLiteral("ORA-12541: TNS:no listener (%1)").arg(shown);
    }
    // Checked late, since these words also turn up in the more specific messages above.
    if (message.contains(QLatin1String("invalid")) || message.contains(QLatin1String("missing"))) {
        return QStringLiteral(
                   "ORA-12154: TNS:could not resolve the connect identifier specified "
                   "(%1)")
            .arg(shown);
    }
    return QStringLiteral("ORA-12560: TNS:protocol adapter error (%1)").arg(shown);
}

}  // namespace server::pg
