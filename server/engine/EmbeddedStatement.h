#pragma once

#include "platform/db/Backend.h"
#include "server/dialect/Translation.h"

#include <QString>

#include <vector>

struct sqlite3_stmt;

namespace server::engine {

class EmbeddedRunGuard;
class EmbeddedSession;

// One prepared SQLite statement of a translation, with the parameter slot of each of its
// bind positions (an index into Translation::parameters).
struct PreparedStep {
    server::dialect::Step::Kind kind = server::dialect::Step::Kind::Sql;
    sqlite3_stmt* stmt = nullptr;
    std::vector<int> paramSlots;
};

// An Oracle statement translated and prepared once for an embedded session. It runs whole on
// execute (a block with its savepoint and handler) and keeps its rows for fetch.
class EmbeddedStatement : public platform::db::StatementBackend {
public:
    // Translates and prepares `sql`; raises DbError naming what cannot be honoured.
    EmbeddedStatement(EmbeddedSession& session, const server::dialect::Catalog& catalog,
                      const QString& sql);
    ~EmbeddedStatement() override;
    EmbeddedStatement(const EmbeddedStatement&) = delete;
    EmbeddedStatement& operator=(const EmbeddedStatement&) = delete;

    const std::vector<QString>& parameterNames() const override;
    void bind(const QString& name, const platform::db::Value& value) override;
    void execute(const platform::db::RunLimits& limits) override;
    int columnCount() const override { return static_cast<int>(columnNames_.size()); }
    platform::db::ColumnInfo describe(int column) const override;
    bool fetch(std::vector<platform::db::Value>& row) override;
    int rowsAffected() const override { return changed_; }

private:
    void runStep(PreparedStep& step, bool keepRows);
    void runBlock();
    void plain(const char* sql);
    void learnColumns(sqlite3_stmt* stmt);

    EmbeddedSession& session_;
    QString sql_;
    server::dialect::Translation translation_;
    std::vector<PreparedStep> body_;
    std::vector<PreparedStep> handler_;
    std::vector<platform::db::Value> values_;  // by parameter slot

    // Column names and declared types of a single statement, worked out at its first run.
    bool columnsKnown_ = false;
    std::vector<QString> columnNames_;
    std::vector<platform::db::FieldType> declaredTypes_;

    std::vector<platform::db::Value> cells_;
    size_t nextCell_ = 0;
    int changed_ = 0;
    // The limits of the run under way, while it runs.
    const EmbeddedRunGuard* guard_ = nullptr;
};

}  // namespace server::engine
