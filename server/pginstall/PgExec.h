#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace server::pg {
class PgSession;
}

namespace server::pginstall {

// A parameter of a native PostgreSQL statement: its type (a pg_type oid, 0 to let the server
// infer it) and its value in PostgreSQL's text form, or null.
struct PgParam {
    unsigned type = 0;
    std::optional<QByteArray> text;
};

// The well-known types the installer binds.
inline constexpr unsigned kTextType = 25;
inline constexpr unsigned kNumericType = 1700;
inline constexpr unsigned kTimestampType = 1114;
inline constexpr unsigned kByteaType = 17;

using PgRow = std::vector<std::optional<QString>>;

// Runs the installer's own PostgreSQL statements (never Oracle SQL) on a session, with the
// session locked. Failures raise platform::db::DbError as the session reports them.
class PgExec {
public:
    explicit PgExec(server::pg::PgSession& session) : session_(session) {}

    // Runs a script of statements without parameters.
    void script(const QString& sql) const;
    // Runs one statement with parameters and returns its rows as text (null for null).
    std::vector<PgRow> query(const QString& sql, const std::vector<PgParam>& params = {}) const;
    // The first column of the first row, or null.
    std::optional<QString> scalar(const QString& sql,
                                  const std::vector<PgParam>& params = {}) const;

private:
    server::pg::PgSession& session_;
};

// A text parameter.
PgParam textParam(const QString& value);

}  // namespace server::pginstall
