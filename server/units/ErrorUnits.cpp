#include "server/SqlExec.h"
#include "server/units/Units.h"

#include <QRegularExpression>

namespace server::units {

using platform::db::Value;
using server::engine::EngineConnection;

namespace {

const QString kGenericText = QStringLiteral(
    "Ocorreu um erro inesperado no banco de dados. Se o problema continuar, entre em contato com "
    "o suporte técnico.");

}  // namespace

// The rules, in order: a text without any error code is already meant for the user and is
// returned as it stands (trimmed); an application error (ORA-20000 to ORA-20999) carries the
// user text the ERP raised, which is returned without its code and without the lines of the
// call stack; otherwise the first code with a known text gives that text, and codes without one a
// general text. Technical detail (constraint names, statement parts) never reaches the user.
QString userErrorText(const QString& raw,
                      const std::function<std::optional<QString>(const QString& code)>& lookup) {
    const QString text = raw.trimmed();
    if (text.isEmpty()) {
        return {};
    }
    static const QRegularExpression codePattern(QStringLiteral("\\b(ORA|PLS)-(\\d{5})\\b"));
    QRegularExpressionMatchIterator it = codePattern.globalMatch(text);
    if (!it.hasNext()) {
        if (text.contains(QStringLiteral("database is locked"), Qt::CaseInsensitive) ||
            text.contains(QStringLiteral("database table is locked"), Qt::CaseInsensitive)) {
            if (const auto known = lookup(QStringLiteral("SQLITE_BUSY"))) {
                return *known;
            }
        }
        return text;
    }
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString code = m.captured(0);
        const int number = m.captured(2).toInt();
        if (m.captured(1) == QStringLiteral("ORA") && number >= 20000 && number <= 20999) {
            // The user text runs from after "ORA-20xxx: " to the end of its line, or to the
            // next error code on the same line.
            QString message = text.mid(m.capturedEnd());
            if (message.startsWith(u':')) {
                message.remove(0, 1);
            }
            message = message.section(u'\n', 0, 0);
            const qsizetype next = message.indexOf(codePattern);
            if (next >= 0) {
                message.truncate(next);
            }
            message = message.trimmed();
            if (!message.isEmpty()) {
                return message;
            }
            continue;
        }
        if (code == QStringLiteral("ORA-06512")) {
            continue;  // a line of the call stack, never the error itself
        }
        if (const auto known = lookup(code)) {
            return *known;
        }
    }
    return kGenericText;
}

void registerErrorUnits(EngineConnection& c) {
    // KORVA.PKG_ERRO.MENSAGEM_ERRO(texto): the user text for a raw error text (see
    // userErrorText); the known texts live in KORVA.MENSAGEM_ERRO. Null for null.
    c.addFunction(
        QStringLiteral("KORVA.PKG_ERRO.MENSAGEM_ERRO"), 1, 1,
        [](EngineConnection& conn, const Args& args) {
            const SqlExec sql(conn.handle());
            const QString message = userErrorText(textArg(args, 0), [&](const QString& code) {
                const Value v =
                    sql.scalar(QStringLiteral("SELECT MENSAGEM FROM KORVA.MENSAGEM_ERRO "
                                              "WHERE CODIGO = ?"),
                               {Value::fromString(code)});
                return v.isNull() ? std::optional<QString>() : std::optional<QString>(v.asString());
            });
            return message.isEmpty() ? Value() : Value::fromString(message);
        });
}

}  // namespace server::units
