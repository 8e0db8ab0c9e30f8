/*
 * Runs installer statements on a PgSession through libpq, each call holding the session's
 * SessionLock. script hands plain SQL to the session's command. query binds text-form parameters
 * with PQexecParams and returns every cell as text. scalar takes the first cell of query's result.
 */
#include "server/pginstall/PgExec.h"

#include "platform/db/Backend.h"
#include "server/pg/PgSession.h"

#include <libpq-fe.h>

#include <memory>

namespace server::pginstall {

namespace {

// Frees the PGresult on every path, including when raise throws.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

void PgExec::script(const QString& sql) const {
    platform::db::SessionLock lock(session_);
    session_.command(sql.toUtf8().constData(), sql);
}

std::vector<PgRow> PgExec::query(const QString& sql, const std::vector<PgParam>& params) const {
    platform::db::SessionLock lock(session_);
    std::vector<unsigned> types;
    std::vector<const char*> values;
    // types and values are parallel arrays. A null parameter becomes a null pointer, which libpq
    // sends as SQL NULL. The pointers stay valid during the call because params outlives it.
    for (const PgParam& p : params) {
        types.push_back(p.type);
        values.push_back(p.text ? p.text->constData() : nullptr);
    }
    const QByteArray text = sql.toUtf8();
    // Null lengths and formats mean text-form parameters; the final 0 asks for text results.
    Result result(PQexecParams(session_.conn(), text.constData(), static_cast<int>(params.size()),
                               types.data(), values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        // The session turns the failed result into its error, with the statement's text.
        session_.raise(result.get(), sql);
    }
    std::vector<PgRow> rows;
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        PgRow row;
        for (int c = 0; c < columns; ++c) {
            // A NULL cell becomes an empty optional, distinct from an empty string.
            if (PQgetisnull(result.get(), r, c)) {
                row.emplace_back();
            } else {
                row.emplace_back(QString::fromUtf8(PQgetvalue(result.get(), r, c),
                                                   PQgetlength(result.get(), r, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<QString> PgExec::scalar(const QString& sql,
                                      const std::vector<PgParam>& params) const {
    const std::vector<PgRow> rows = query(sql, params);
    // No rows, no columns or a NULL first cell all give nullopt.
    if (rows.empty() || rows.front().empty()) {
        return std::nullopt;
    }
    return rows.front().front();
}

PgParam textParam(const QString& value) {
    return {kTextType, value.toUtf8()};
}

}  // namespace server::pginstall
