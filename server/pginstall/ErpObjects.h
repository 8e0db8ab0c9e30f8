#pragma once

#include "server/dialect/Translation.h"

#include <QString>

#include <vector>

// What the ERP's database holds besides tables, as the PostgreSQL installation knows it: the
// stored units (the same as the embedded server registers), sequences and package variables.
namespace server::pginstall {

struct StoredObject {
    QString name;  // the Oracle full name, upper case ("KORVA.PKG_KORVA.GET_EMPRESA")
    server::dialect::Catalog::Kind kind;
};

// Every stored function and procedure the module may call, every sequence and every package
// variable, by their Oracle names.
const std::vector<StoredObject>& erpStoredObjects();

// The kind's name in the catalog table korva_ora.catalogo.
QString catalogKindName(server::dialect::Catalog::Kind kind);

// The PostgreSQL name of a stored unit, schema-qualified and quoted:
// "A.PKG.MEMBER" -> "a"."pkg__member", "A.NAME" -> "a"."name".
QString postgresUnitName(const QString& oracleName);
// The PostgreSQL name of a table, view or sequence "SCHEMA.NAME" -> "schema"."name".
QString postgresRelationName(const QString& oracleName);

// The catalog the installer translates the migration scripts with: the ERP's stored objects.
class ErpCatalog : public server::dialect::Catalog {
public:
    bool lookup(const QString& fullName, Kind* kind) const override;
    QString variableType(const QString& fullName) const override;
};

}  // namespace server::pginstall
