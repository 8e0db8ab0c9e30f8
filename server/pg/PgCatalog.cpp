/*
 * Answers name and column questions about a PostgreSQL database and caches the answers. load reads
 * the korva_ora catalogo and variavel tables once into names_, which lookup and variableType
 * search by upper-cased name. columns reads pg_attribute once per table text and caches the result
 * in tables_. forget empties both caches, so the next call queries the database again.
 */
#include "server/pg/PgCatalog.h"

#include <libpq-fe.h>

namespace server::pg {

namespace {

// The rows of a query with text parameters; none when it fails.
std::vector<std::vector<QString>> rowsOf(pg_conn* conn, const char* sql,
                                         const std::vector<QByteArray>& params = {}) {
    // The pointers point into the caller's QByteArrays, which stay alive until PQexecParams
    // returns.
    std::vector<const char*> values;
    for (const auto& p : params) {
        values.push_back(p.constData());
    }
    // Parameters are sent as text with no types given, so the server infers their types.
    PGresult* result = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    std::vector<std::vector<QString>> rows;
    // A failed query gives the same empty vector as a query that returns no rows.
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            std::vector<QString> row;
            for (int c = 0; c < PQnfields(result); ++c) {
                // libpq returns empty text for a NULL column, so NULL and '' read alike here.
                row.push_back(QString::fromUtf8(PQgetvalue(result, r, c)));
            }
            rows.push_back(std::move(row));
        }
    }
    PQclear(result);
    return rows;
}

}  // namespace

void PgCatalog::load() const {
    if (loaded_) {
        return;
    }
    // Set before the queries run, so a failed load is not retried until forget clears the flag.
    loaded_ = true;
    names_.clear();
    // to_regclass answers null for a missing table instead of failing; the queries on the
    // tables run only when they exist.
    const auto present = rowsOf(conn_,
                                "SELECT to_regclass('korva_ora.catalogo') IS NOT NULL, "
                                "to_regclass('korva_ora.variavel') IS NOT NULL");
    // Empty only when the presence query itself failed, which leaves names_ empty.
    if (present.empty()) {
        return;
    }
    // PostgreSQL's text form of a boolean is "t" or "f".
    if (present[0][0] == QLatin1String("t")) {
        for (const auto& row : rowsOf(conn_, "SELECT upper(nome), tipo FROM korva_ora.catalogo")) {
            Entry entry;
            const QString& type = row[1];
            // Any type other than PROCEDURE, SEQUENCE or VARIABLE, including an unknown one, is
            // taken as a function.
            entry.kind = type == QLatin1String("PROCEDURE")  ? Kind::Procedure
                         : type == QLatin1String("SEQUENCE") ? Kind::Sequence
                         : type == QLatin1String("VARIABLE") ? Kind::Variable
                                                             : Kind::Function;
            // insert replaces an existing key, so a name that appears twice keeps its last row.
            names_.insert(row[0], entry);
        }
    }
    if (present[0][1] == QLatin1String("t")) {
        for (const auto& row :
             rowsOf(conn_, "SELECT upper(nome), upper(tipo) FROM korva_ora.variavel")) {
            // operator[] creates the entry when it is missing. A variable known only to variavel
            // is therefore added, and a catalogo entry with the same name becomes a Variable.
            Entry& entry = names_[row[0]];
            entry.kind = Kind::Variable;
            entry.variableType = row[1];
        }
    }
}

// The name is upper-cased to match the keys that load stores. On a miss, *kind is left unchanged.
bool PgCatalog::lookup(const QString& fullName, Kind* kind) const {
    load();
    const auto it = names_.constFind(fullName.toUpper());
    if (it == names_.constEnd()) {
        return false;
    }
    *kind = it->kind;
    return true;
}

QString PgCatalog::variableType(const QString& fullName) const {
    load();
    // An unknown name, or a name that is not a variable, gives an empty type.
    return names_.value(fullName.toUpper()).variableType;
}

bool PgCatalog::columns(const QString& tableSql, std::vector<Column>* out) const {
    // The cache is keyed on tableSql exactly as given, without changing its case.
    if (const auto it = tables_.constFind(tableSql); it != tables_.constEnd()) {
        *out = *it;
        return true;
    }
    // to_regclass gives null for a table that does not exist, so no rows match and the method
    // returns false. A miss is not cached and is queried again on the next call.
    const auto rows =
        rowsOf(conn_,
               "SELECT attname, format_type(atttypid, atttypmod) FROM pg_catalog.pg_attribute "
               "WHERE attrelid = pg_catalog.to_regclass($1) AND attnum > 0 AND NOT attisdropped "
               "ORDER BY attnum",
               {tableSql.toUtf8()});
    if (rows.empty()) {
        return false;
    }
    std::vector<Column> columns;
    for (const auto& row : rows) {
        columns.push_back({row[0], row[1]});
    }
    tables_.insert(tableSql, columns);
    *out = std::move(columns);
    return true;
}

// Clears names_ and tables_ together, so both name and column lookups read the database again on
// their next call.
void PgCatalog::forget() {
    loaded_ = false;
    names_.clear();
    tables_.clear();
}

}  // namespace server::pg
