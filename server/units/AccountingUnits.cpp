#include "server/SqlExec.h"
#include "server/units/Units.h"

#include <memory>

namespace server::units {

using platform::db::Value;
using server::engine::EngineConnection;

namespace {

// One inconsistency noted by an accounting posting of this session and not yet recorded.
struct Pending {
    Value company;
    Value date;
    Value key;
    Value kind;
    Value document;
    Value description;
};

}  // namespace

void registerAccountingUnits(EngineConnection& c) {
    // The package keeps the session's inconsistencies in memory, as a PL/SQL package keeps a
    // collection per session; each connection gets its own list.
    auto pending = std::make_shared<std::vector<Pending>>();
    const QString package = QStringLiteral("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL");

    // registra_inconsistencia(codigo_empresa, data, chave, especie, documento, descricao):
    // called by the accounting postings for each inconsistency they find; the row waits in the
    // session until grava_inconsistencia records it or zera_inconsistencia drops it.
    c.addProcedure(package + QStringLiteral(".REGISTRA_INCONSISTENCIA"), 6, 6,
                   [pending, package](EngineConnection&, const Args& args) {
                       const QString unit = package + QStringLiteral(".REGISTRA_INCONSISTENCIA");
                       const std::optional<double> company = numberArg(args, 0, unit);
                       const auto day = dateArg(args, 1, unit);
                       pending->push_back({company ? Value::fromFloat(*company) : Value(),
                                           day ? Value::fromDate(*day) : Value(),
                                           Value::fromString(textArg(args, 2)),
                                           Value::fromString(textArg(args, 3)),
                                           Value::fromString(textArg(args, 4)),
                                           Value::fromString(textArg(args, 5))});
                       return Value();
                   });

    // grava_inconsistencia: writes the session's pending inconsistencies into
    // KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO, stamped with the user and the server time, so
    // that the inconsistency list can show them; the pending list is then empty.
    c.addProcedure(
        package + QStringLiteral(".GRAVA_INCONSISTENCIA"), 0, 0,
        [pending](EngineConnection& conn, const Args&) {
            const SqlExec sql(conn.handle());
            const Value now = Value::fromDateTime(conn.now());
            for (const Pending& p : *pending) {
                sql.execute(QStringLiteral(
                                "INSERT INTO KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO "
                                "(ID_INCONSISTENCIA, CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, "
                                "DOCUMENTO, DESCRICAO_ERRO, USUARIO, DATA_REGISTRO) SELECT "
                                "coalesce(max(ID_INCONSISTENCIA), 0) + 1, ?, ?, ?, ?, ?, ?, ?, ? "
                                "FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"),
                            {p.company, p.date.isNull() ? now : p.date, p.key, p.kind, p.document,
                             p.description, Value::fromString(conn.session().user), now});
            }
            pending->clear();
            return Value();
        },
        EngineConnection::Access::Writes);

    // zera_inconsistencia: drops the session's pending inconsistencies. The recorded list is
    // cleared by its reader with a DELETE of its own.
    c.addProcedure(package + QStringLiteral(".ZERA_INCONSISTENCIA"), 0, 0,
                   [pending](EngineConnection&, const Args&) {
                       pending->clear();
                       return Value();
                   });
}

}  // namespace server::units
