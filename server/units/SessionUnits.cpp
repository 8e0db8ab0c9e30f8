#include "platform/db/DbError.h"
#include "server/SqlExec.h"
#include "server/units/Units.h"

#include <sqlite3.h>

#include <cmath>

namespace server::units {

using platform::db::DbError;
using platform::db::Value;
using server::engine::EngineConnection;

namespace {

const QString kCompanyState = QStringLiteral("KORVA.PKG_KORVA.EMPRESA");
const QString kManagedRole = QStringLiteral("KORVA_USER");

// Compares two secrets in time that depends on their lengths only, so that a wrong guess
// tells nothing about how much of it was right.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned char>(x ^ y);
    }
    return difference == 0;
}

// KORVA_USUARIO_SESSAO(): the session user, for views that answer per user (the SQL engine
// itself has no notion of the ERP session).
void sessionUserFunction(sqlite3_context* context, int, sqlite3_value**) {
    auto* connection = static_cast<EngineConnection*>(sqlite3_user_data(context));
    const QByteArray user = connection->session().user.toUtf8();
    sqlite3_result_text(context, user.constData(), static_cast<int>(user.size()), SQLITE_TRANSIENT);
}

}  // namespace

void registerSessionUnits(EngineConnection& c, const QString& rolePassword) {
    if (sqlite3_create_function_v2(c.handle(), "KORVA_USUARIO_SESSAO", 0, SQLITE_UTF8, &c,
                                   sessionUserFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    }

    // KORVA.SET_NLS_PARAMETERS: puts the session into the ERP's Brazilian conventions: decimal
    // comma with the point as group separator, and dates written day/month/year.
    c.addProcedure(QStringLiteral("KORVA.SET_NLS_PARAMETERS"), 0, 0,
                   [](EngineConnection& conn, const Args&) {
                       auto& session = conn.session();
                       session.decimalSeparator = QLatin1Char(',');
                       session.groupSeparator = QLatin1Char('.');
                       session.dateFormat = QStringLiteral("DD/MM/YYYY");
                       return Value();
                   });

    // KORVA.PKG_KORVA.SET_EMPRESA(empresa): makes a registered company the session company.
    c.addProcedure(
        QStringLiteral("KORVA.PKG_KORVA.SET_EMPRESA"), 1, 1,
        [](EngineConnection& conn, const Args& args) {
            const QString unit = QStringLiteral("KORVA.PKG_KORVA.SET_EMPRESA");
            const std::optional<double> company = numberArg(args, 0, unit);
            if (!company) {
                raiseUnitError(QStringLiteral("ORA-20001: Empresa não informada."), unit);
            }
            const SqlExec sql(conn.handle());
            if (sql.scalar(QStringLiteral(
                               "SELECT count(*) FROM KORVA_FIS.EMPRESA WHERE CODIGO_EMPRESA = ?"),
                           {Value::fromFloat(*company)})
                    .asInteger() == 0) {
                raiseUnitError(QStringLiteral("ORA-20001: Empresa %1 não cadastrada.")
                                   .arg(platform::db::plainNumber(*company)),
                               unit);
            }
            conn.session().state[kCompanyState] =
                Value::fromInteger(static_cast<std::int64_t>(std::trunc(*company)));
            return Value();
        });

    // KORVA.PKG_KORVA.GET_EMPRESA: the session company; before SET_EMPRESA, the default company
    // of the session user, and null when the user has none.
    c.addFunction(QStringLiteral("KORVA.PKG_KORVA.GET_EMPRESA"), 0, 0,
                  [](EngineConnection& conn, const Args&) {
                      const auto it = conn.session().state.find(kCompanyState);
                      if (it != conn.session().state.end()) {
                          return it->second;
                      }
                      const SqlExec sql(conn.handle());
                      return sql.scalar(QStringLiteral("SELECT CODIGO_EMPRESA_PADRAO FROM "
                                                       "KORVA.USUARIO WHERE USUARIO = ?"),
                                        {Value::fromString(conn.session().user)});
                  });

    // SYS.SET_ROLE(role[, password]): what SET ROLE ... IDENTIFIED BY runs. KORVA_USER is the
    // ERP's password-protected role; NONE disables the active role. The password is compared
    // and then forgotten: no error text carries it.
    c.addProcedure(
        QStringLiteral("SYS.SET_ROLE"), 1, 2,
        [rolePassword](EngineConnection& conn, const Args& args) {
            const QString role = textArg(args, 0).trimmed().toUpper();
            if (role == QStringLiteral("NONE")) {
                conn.session().activeRole.clear();
                return Value();
            }
            if (role != kManagedRole) {
                throw DbError(QStringLiteral("ORA-01919: role '%1' does not exist").arg(role));
            }
            const QString given = textArg(args, 1);
            if (given.isEmpty() || !sameSecret(given.toUtf8(), rolePassword.toUtf8())) {
                throw DbError(QStringLiteral("ORA-01979: missing or invalid password for role '%1'")
                                  .arg(kManagedRole));
            }
            conn.session().activeRole = kManagedRole;
            return Value();
        });
}

}  // namespace server::units
