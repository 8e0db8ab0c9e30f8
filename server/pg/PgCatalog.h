#pragma once

#include "server/dialect/Translation.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

struct pg_conn;

namespace server::pg {

// What the translator needs to know of a PostgreSQL server's ERP: its stored units, sequences
// and package variables (the table korva_ora.catalogo, the variables' types from
// korva_ora.variavel) and the columns of its tables. Read on first use and kept for the
// session; a server without the ERP installed has an empty catalog. Every query it sends is
// one that cannot fail, so that it never spoils a transaction under way.
class PgCatalog : public server::dialect::Catalog {
public:
    explicit PgCatalog(pg_conn* conn) : conn_(conn) {}

    bool lookup(const QString& fullName, Kind* kind) const override;
    bool columns(const QString& tableSql, std::vector<Column>* out) const override;
    QString variableType(const QString& fullName) const override;

    // Drops what was read, after the session changed the ERP's definition.
    void forget();

private:
    struct Entry {
        Kind kind = Kind::Function;
        QString variableType;
    };
    void load() const;

    pg_conn* conn_;
    mutable bool loaded_ = false;
    mutable QHash<QString, Entry> names_;
    // The columns of each table asked for; only tables found are kept.
    mutable QHash<QString, std::vector<Column>> tables_;
};

}  // namespace server::pg
