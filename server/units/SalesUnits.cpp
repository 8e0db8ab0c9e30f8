#include "server/SqlExec.h"
#include "server/units/Units.h"

#include <cmath>

namespace server::units {

using platform::db::Value;
using server::engine::EngineConnection;

void registerSalesUnits(EngineConnection& c) {
    // KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO(id_layout_exp): stamps a label layout as
    // used now by the session user. An unknown id changes nothing.
    c.addProcedure(
        QStringLiteral("KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"), 1, 1,
        [](EngineConnection& conn, const Args& args) {
            const std::optional<double> id = numberArg(
                args, 0, QStringLiteral("KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"));
            if (!id) {
                return Value();
            }
            SqlExec(conn.handle())
                .execute(QStringLiteral("UPDATE KORVA_VEN.LAYOUT_EXP SET "
                                        "DATA_UTILIZACAO = ?, USUARIO_UTILIZACAO = ? "
                                        "WHERE ID_LAYOUT_EXP = ?"),
                         {Value::fromDateTime(conn.now()), Value::fromString(conn.session().user),
                          Value::fromFloat(*id)});
            return Value();
        },
        EngineConnection::Access::Writes);

    // KORVA_VEN.PESO_BRUTO_PRODUTO(sequencial_produto, peso_liquido, quantidade_pecas
    // [, quantidade_volumes[, tara_volume]]): the gross weight in kg of a box of the product:
    // the net weight, plus per volume the outer packaging (tara_volume when above 0, else the
    // packaging's own weight), plus per piece the plastic inner pack when the packaging uses
    // one. With a net weight of 0 it is the box's whole tare. Null arguments count as 0 (one
    // volume when the count is missing); an unknown product gives null.
    c.addFunction(
        QStringLiteral("KORVA_VEN.PESO_BRUTO_PRODUTO"), 3, 5,
        [](EngineConnection& conn, const Args& args) {
            const QString unit = QStringLiteral("KORVA_VEN.PESO_BRUTO_PRODUTO");
            const std::optional<double> product = numberArg(args, 0, unit);
            const double net = numberArg(args, 1, unit).value_or(0);
            const double pieces = numberArg(args, 2, unit).value_or(0);
            const double volumes = numberArg(args, 3, unit).value_or(1);
            const double volumeTare = numberArg(args, 4, unit).value_or(0);
            if (!product) {
                return Value();
            }
            const std::vector<Row> rows =
                SqlExec(conn.handle())
                    .query(QStringLiteral(
                               "SELECT coalesce(E.PESO, 0), coalesce(E.UTILIZA_EMBALAGEM_PLASTICA, "
                               "0), coalesce(E.PESO_EMBALAGEM_PLASTICA, 0) FROM KORVA_VEN.PRODUTO "
                               "P LEFT JOIN KORVA_VEN.EMBALAGEM E ON E.ID_EMBALAGEM = "
                               "P.ID_EMBALAGEM WHERE P.SEQUENCIAL_PRODUTO = ?"),
                           {Value::fromFloat(*product)});
            if (rows.empty()) {
                return Value();
            }
            const Row& r = rows.front();
            const double outer = volumeTare > 0 ? volumeTare : r[0].asFloat();
            const double inner = r[1].asFloat() == 1 ? r[2].asFloat() : 0;
            // Rounded to the micro-kilogram, so that sums of tares do not carry binary noise.
            return Value::fromFloat(std::round((net + volumes * outer + pieces * inner) * 1e6) /
                                    1e6);
        });
}

}  // namespace server::units
