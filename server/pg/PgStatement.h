#pragma once

#include "platform/db/Backend.h"
#include "server/dialect/Translation.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <vector>

struct pg_result;

namespace server::pg {

class PgSession;

// A statement text with its `:name` parameters turned into PostgreSQL's positional `$n` (a
// name that recurs has one number), strings, quoted names and comments left alone.
struct PositionalText {
    std::string sql;
    std::vector<QString> parameters;  // upper case, by number - 1
};
PositionalText toPositional(const QString& text);

// A statement prepared on a PostgreSQL session. It is prepared on the server at its first run,
// with the parameter types of the values bound (again when they change), and its rows are kept
// for fetch.
class PgStatement : public platform::db::StatementBackend {
public:
    PgStatement(PgSession& session, const QString& sql);
    ~PgStatement() override;
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    const std::vector<QString>& parameterNames() const override { return text_.parameters; }
    void bind(const QString& name, const platform::db::Value& value) override;
    void execute(const platform::db::RunLimits& limits) override;
    int columnCount() const override { return static_cast<int>(columns_.size()); }
    platform::db::ColumnInfo describe(int column) const override;
    bool fetch(std::vector<platform::db::Value>& row) override;
    int rowsAffected() const override { return changed_; }

private:
    // Whether the statement is prepared on the session's current server session.
    bool preparedHere() const;
    void prepareOnServer(const std::vector<unsigned>& types);
    pg_result* run();
    void keep(pg_result* result);
    // One run behind the statement's savepoint; the row limit is checked on its rows.
    void runOnce(const platform::db::RunLimits& limits);
    // A run under a read-only mode or a time-out, which the server applies.
    void runLimited(const platform::db::RunLimits& limits);

    PgSession& session_;
    QString sql_;
    PositionalText text_;
    std::vector<platform::db::Value> values_;
    QByteArray name_;
    std::vector<unsigned> preparedTypes_;
    bool prepared_ = false;
    unsigned long long generation_ = 0;

    std::vector<platform::db::ColumnInfo> columns_;
    std::vector<unsigned> columnTypes_;
    pg_result* result_ = nullptr;
    int nextRow_ = 0;
    int changed_ = 0;
};

// An Oracle statement translated for PostgreSQL and run as its steps: a plain statement is its
// one step; an anonymous block runs its steps as one unit with its COMMITs, ROLLBACKs and
// exception handler, as on the embedded server. An empty text binds as null, since Oracle
// keeps no empty strings.
class PgOracleStatement : public platform::db::StatementBackend {
public:
    // Translates `sql` with the session's catalog; DbError naming what cannot be honoured.
    PgOracleStatement(PgSession& session, const QString& sql);

    const std::vector<QString>& parameterNames() const override { return translation_.parameters; }
    void bind(const QString& name, const platform::db::Value& value) override;
    void execute(const platform::db::RunLimits& limits) override;
    int columnCount() const override;
    platform::db::ColumnInfo describe(int column) const override;
    bool fetch(std::vector<platform::db::Value>& row) override;
    int rowsAffected() const override { return changed_; }

private:
    struct Step {
        server::dialect::Step::Kind kind;
        std::shared_ptr<PgStatement> statement;  // for an SQL step
    };
    std::vector<Step> prepareSteps(const std::vector<server::dialect::Step>& steps);
    void runSteps(std::vector<Step>& steps, bool own, const platform::db::RunLimits& limits);
    void runBlock(const platform::db::RunLimits& limits);

    PgSession& session_;
    QString sql_;
    server::dialect::Translation translation_;
    std::vector<Step> body_;
    std::vector<Step> handler_;
    bool changesDefinitions_ = false;
    // The step whose rows the statement reads: a plain query's only step.
    PgStatement* rows_ = nullptr;
    int changed_ = 0;
};

}  // namespace server::pg
