/*
 * Keeps the list of stored ERP objects that statements may name and maps their Oracle names to
 * PostgreSQL's. The list is a fixed set of package procedures and functions plus every production
 * sequence and variable from server::units. ErpCatalog answers kind and variable-type lookups by
 * upper-casing the full name it is asked about and comparing it with that list.
 */
#include "server/pginstall/ErpObjects.h"

#include "server/units/Units.h"

#include <QStringList>

namespace server::pginstall {

using Kind = server::dialect::Catalog::Kind;

const std::vector<StoredObject>& erpStoredObjects() {
    // The list is built once, on the first call; initialising a function-local static is
    // thread-safe in C++. Every later call returns that same list.
    static const std::vector<StoredObject> objects = [] {
        std::vector<StoredObject> list = {
            {QStringLiteral("KORVA.SET_NLS_PARAMETERS"), Kind::Procedure},
            {QStringLiteral("KORVA.PKG_KORVA.SET_EMPRESA"), Kind::Procedure},
            {QStringLiteral("KORVA.PKG_KORVA.GET_EMPRESA"), Kind::Function},
            {QStringLiteral("KORVA.PKG_ERRO.MENSAGEM_ERRO"), Kind::Function},
            {QStringLiteral("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA"),
             Kind::Procedure},
            {QStringLiteral("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.GRAVA_INCONSISTENCIA"),
             Kind::Procedure},
            {QStringLiteral("KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.ZERA_INCONSISTENCIA"),
             Kind::Procedure},
            {QStringLiteral("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO"),
             Kind::Function},
            {QStringLiteral("KORVA_PCP.PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP"),
             Kind::Function},
            {QStringLiteral("KORVA_PCP.PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO"), Kind::Function},
            {QStringLiteral("KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA"),
             Kind::Procedure},
            {QStringLiteral("KORVA_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE"), Kind::Function},
            {QStringLiteral("KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO"), Kind::Procedure},
            {QStringLiteral("KORVA_VEN.PESO_BRUTO_PRODUTO"), Kind::Function},
        };
        for (const auto& s : server::units::productionSequences()) {
            list.push_back({s.name, Kind::Sequence});
        }
        for (const auto& v : server::units::productionVariables()) {
            list.push_back({v.name, Kind::Variable});
        }
        return list;
    }();
    return objects;
}

QString catalogKindName(Kind kind) {
    switch (kind) {
        case Kind::Function:
            return QStringLiteral("FUNCTION");
        case Kind::Procedure:
            return QStringLiteral("PROCEDURE");
        case Kind::Sequence:
            return QStringLiteral("SEQUENCE");
        case Kind::Variable:
            return QStringLiteral("VARIABLE");
    }
    // Reached only for a kind outside the switch, which gives an empty name.
    return {};
}

QString postgresUnitName(const QString& oracleName) {
    const QStringList parts = oracleName.toLower().split(u'.');
    // Example: "KORVA.PKG_KORVA.SET_EMPRESA" becomes "korva"."pkg_korva__set_empresa". A name with
    // no dot gets an empty member name.
    const QString member = parts.mid(1).join(QStringLiteral("__"));
    return QStringLiteral("\"%1\".\"%2\"").arg(parts.value(0), member);
}

QString postgresRelationName(const QString& oracleName) {
    const QStringList parts = oracleName.toLower().split(u'.');
    // Only the first two parts are used, so "KORVA.T" becomes "korva"."t" and any third part is
    // dropped.
    return QStringLiteral("\"%1\".\"%2\"").arg(parts.value(0), parts.value(1));
}

bool ErpCatalog::lookup(const QString& fullName, Kind* kind) const {
    const QString name = fullName.toUpper();
    // A linear scan in which the first match wins. The kind is written only when the caller passes
    // a pointer for it.
    for (const StoredObject& o : erpStoredObjects()) {
        if (o.name == name) {
            if (kind) {
                *kind = o.kind;
            }
            return true;
        }
    }
    return false;
}

QString ErpCatalog::variableType(const QString& fullName) const {
    // Only production variables are searched. Any other name, or one that is not found, gives an
    // empty string.
    for (const auto& v : server::units::productionVariables()) {
        if (v.name == fullName.toUpper()) {
            return v.type;
        }
    }
    return {};
}

}  // namespace server::pginstall
