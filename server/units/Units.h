#pragma once

#include "platform/db/Value.h"
#include "server/engine/Engine.h"

#include <QString>

#include <optional>
#include <vector>

// The stored units of the ERP's database contract, implemented in C++ and registered on every
// connection the embedded server opens. Each register function adds one group of packages.
namespace server::units {

using Args = std::vector<platform::db::Value>;

// KORVA.SET_NLS_PARAMETERS, KORVA.PKG_KORVA.SET_EMPRESA and GET_EMPRESA, SYS.SET_ROLE (the
// check behind SET ROLE ... IDENTIFIED BY) and the session user function of the views.
void registerSessionUnits(server::engine::EngineConnection& c, const QString& rolePassword);
// KORVA.PKG_ERRO.MENSAGEM_ERRO.
void registerErrorUnits(server::engine::EngineConnection& c);
// KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.
void registerAccountingUnits(server::engine::EngineConnection& c);
// The KORVA_PCP packages, variables and sequences.
void registerProductionUnits(server::engine::EngineConnection& c);
// KORVA_VEN.PKG_LAYOUT_EXP and KORVA_VEN.PESO_BRUTO_PRODUTO.
void registerSalesUnits(server::engine::EngineConnection& c);

// A sequence the units define: its full name, first value and step.
struct SequenceDefinition {
    QString name;
    double startWith = 1;
    double incrementBy = 1;
};
// The sequences of the KORVA_PCP packages.
const std::vector<SequenceDefinition>& productionSequences();

// A package variable the units define: its full name, its Oracle type (NUMBER, VARCHAR2 or
// DATE) and its initial value.
struct VariableDefinition {
    QString name;
    QString type;
    platform::db::Value initial;
};
// The package variables of the KORVA_PCP packages.
const std::vector<VariableDefinition>& productionVariables();

// The user text that KORVA.PKG_ERRO.MENSAGEM_ERRO gives for a raw error text, with the known
// texts by error code taken from `lookup` (null when the code has none).
QString userErrorText(const QString& raw,
                      const std::function<std::optional<QString>(const QString& code)>& lookup);

// The text a separation lot's label shows, built from the destination's lot format.
QString separationLotLabel(const QDate& day, const QString& productCode, qint64 sequence,
                           const QString& format);

// Argument readers. A value of the wrong kind fails like PL/SQL's conversion error, naming
// the unit.
std::optional<double> numberArg(const Args& args, size_t i, const QString& unit);
QString textArg(const Args& args, size_t i);
std::optional<platform::db::DayCount> dateArg(const Args& args, size_t i, const QString& unit);
// Raises an error in the form Oracle reports one raised inside a stored unit.
[[noreturn]] void raiseUnitError(const QString& oracleError, const QString& unit);

}  // namespace server::units
