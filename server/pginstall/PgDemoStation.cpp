/*
 * Gives a station the demo company's scale parameters by cloning the company's lowest-id parameter
 * row and all its item rows under new ids. The whole clone runs in one transaction of its own,
 * with the parameter table locked exclusively so that id allocation is serial. It commits on
 * success, rolls back and returns false when the station already exists, and rolls back and
 * rethrows on any error.
 */
#include "server/pginstall/PgDemoStation.h"

#include "platform/db/DbError.h"
#include "server/DemoPlant.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgExec.h"

namespace server::pginstall {

namespace {

// The number is sent in text form, exactly as given.
PgParam numberParam(const QString& value) {
    return PgParam{kNumericType, value.toUtf8()};
}

}  // namespace

bool addDemoStation(server::pg::PgSession& session, const QString& station) {
    const PgExec pg(session);
    // " est1 " and "EST1" name the same station.
    const QString name = station.trimmed().toUpper();
    const QString company = QString::number(server::kDemoCompany);
    session.begin();
    try {
        // Two installers adding stations at once take their ids one after the other.
        pg.script(QStringLiteral("LOCK TABLE korva_pcp.parametro_balanca IN EXCLUSIVE MODE"));
        const std::optional<QString> present =
            pg.scalar(QStringLiteral("SELECT count(*) FROM korva_pcp.parametro_balanca "
                                     "WHERE codigo_empresa = $1 AND estacao = $2"),
                      {numberParam(company), textParam(name)});
        // Rolling back here also releases the table lock.
        if (present.value_or(QString()) != QStringLiteral("0")) {
            session.rollback();
            return false;
        }
        // min over no rows still yields one row holding NULL, so scalar returns nullopt and the
        // error below is thrown.
        const std::optional<QString> model =
            pg.scalar(QStringLiteral("SELECT min(id_parametro_balanca) FROM "
                                     "korva_pcp.parametro_balanca WHERE codigo_empresa = $1"),
                      {numberParam(company)});
        if (!model) {
            throw platform::db::DbError(
                QStringLiteral("A planta de demonstração em %1 não tem estação de trabalho "
                               "para copiar.")
                    .arg(session.serverName()));
        }
        // The new id is one past the highest id of any company, read under the lock so two
        // installers cannot take the same one; the "1" covers a NULL result.
        const QString id = pg.scalar(QStringLiteral("SELECT max(id_parametro_balanca) + 1 FROM "
                                                    "korva_pcp.parametro_balanca"))
                               .value_or(QStringLiteral("1"));
        // Every column of the model's rows is copied as it is, but for the keys and the
        // station's name, so that a column added by a later migration is copied too.
        pg.query(
            QStringLiteral("INSERT INTO korva_pcp.parametro_balanca SELECT (jsonb_populate_record("
                           "NULL::korva_pcp.parametro_balanca, to_jsonb(p) || jsonb_build_object("
                           "'id_parametro_balanca', $1::numeric, 'estacao', $2::text))).* "
                           "FROM korva_pcp.parametro_balanca p WHERE p.id_parametro_balanca = $3"),
            {numberParam(id), textParam(name), numberParam(*model)});
        // Item ids continue from the table's highest item id. With a maximum of 40 and model items
        // 7 and 9, the copies get 41 and 42, in the order of their old ids. coalesce makes the
        // first id 1 on an empty table. Every other column comes from the model's row through
        // to_jsonb.
        pg.query(QStringLiteral(
                     "INSERT INTO korva_pcp.parametro_balanca_item SELECT (jsonb_populate_record("
                     "NULL::korva_pcp.parametro_balanca_item, to_jsonb(i) || jsonb_build_object("
                     "'id_parametro_balanca_item', m.ultimo + row_number() OVER (ORDER BY "
                     "i.id_parametro_balanca_item), 'id_parametro_balanca', $1::numeric))).* "
                     "FROM korva_pcp.parametro_balanca_item i, (SELECT "
                     "coalesce(max(id_parametro_balanca_item), 0) ultimo FROM "
                     "korva_pcp.parametro_balanca_item) m WHERE i.id_parametro_balanca = $2"),
                 {numberParam(id), numberParam(*model)});
        // Commit releases the table lock.
        session.commit();
        return true;
    } catch (...) {
        // A failing rollback must not hide the first error, which is rethrown.
        try {
            session.rollback();
        } catch (...) {
            // The session is gone; the server undoes the open transaction with it.
        }
        throw;
    }
}

}  // namespace server::pginstall
