#pragma once

#include <QString>

#include <string>
#include <vector>

namespace server::dialect {

// One executable step of a translated statement.
struct Step {
    enum class Kind {
        Sql,       // `sql` holds one SQLite statement; parameters appear as `:NAME` (upper case)
        Commit,    // COMMIT inside an anonymous block
        Rollback,  // ROLLBACK inside an anonymous block
    };
    Kind kind = Kind::Sql;
    std::string sql;
};

// An Oracle statement translated for the embedded engine. A plain statement has one step in
// `body`. An anonymous block has its statements in `body` and, when it declares
// "exception when others then", the handler's statements in `handler`. A block runs as a
// unit: when a step fails and there is no handler, the block's work since its start (or since
// its last COMMIT) is undone and the error is raised.
struct Translation {
    bool isBlock = false;
    std::vector<Step> body;
    bool hasHandler = false;
    std::vector<Step> handler;
    // Parameter names the statement declares, upper case, in order of first appearance.
    std::vector<QString> parameters;
    // For a query, by position of its result columns: whether the column carries dates. SQLite
    // keeps dates as day counts and knows the type only of plain table columns, so the
    // translator tells the client which expressions are dates. Empty when nothing is known.
    std::vector<bool> dateColumns;
};

// Names the engine knows besides tables: stored functions and procedures, sequences, package
// variables and synonyms, all as upper-case full names ("KORVA.PKG_KORVA.GET_EMPRESA").
class Catalog {
public:
    enum class Kind { Function, Procedure, Sequence, Variable };
    virtual ~Catalog() = default;
    // The kind of a full upper-case name, or false when the engine does not know it.
    virtual bool lookup(const QString& fullName, Kind* kind) const = 0;
    // The columns of a table or view, named as translated (`"SCHEMA"."TABLE"`), with their
    // declared types; false when there is no such table.
    struct Column {
        QString name;
        QString declaredType;
    };
    virtual bool columns(const QString& tableSql, std::vector<Column>* out) const {
        (void)tableSql;
        (void)out;
        return false;
    }
    // The type of a package variable ("NUMBER", "VARCHAR2" or "DATE"), empty when unknown.
    virtual QString variableType(const QString& fullName) const {
        (void)fullName;
        return QString();
    }
};

}  // namespace server::dialect
