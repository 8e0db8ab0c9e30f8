#include "server/pg/PgStatement.h"

#include "platform/db/DbError.h"
#include "platform/db/Redaction.h"
#include "server/dialect/Translator.h"
#include "server/pg/PgCatalog.h"
#include "server/pg/PgSession.h"
#include "server/pg/PgValues.h"

#include <QHash>

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>

namespace server::pg {

using platform::db::DbError;
using platform::db::LimitError;
using platform::db::RunLimits;
using platform::db::Value;

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

// Frees a result when it goes out of scope.
struct ResultGuard {
    PGresult* result;
    ~ResultGuard() { PQclear(result); }
};

// Statements inside a transaction run behind a savepoint, so that a failure undoes only the
// statement, as in Oracle, instead of spoiling the whole transaction as PostgreSQL would.
class StatementSavepoint {
public:
    explicit StatementSavepoint(PgSession& session)
        : session_(session), active_(session.inTransaction()) {
        if (active_) {
            session_.command("SAVEPOINT korva_statement", QStringLiteral("SAVEPOINT"));
        }
    }
    ~StatementSavepoint() {
        if (!active_ || PQstatus(session_.conn()) != CONNECTION_OK) {
            return;
        }
        // A savepoint rolled back to stays; it is released too, so that failures in a long
        // transaction do not nest savepoints.
        const char* end = done_ ? "RELEASE SAVEPOINT korva_statement"
                                : "ROLLBACK TO SAVEPOINT korva_statement; "
                                  "RELEASE SAVEPOINT korva_statement";
        PQclear(PQexec(session_.conn(), end));
    }
    StatementSavepoint(const StatementSavepoint&) = delete;
    StatementSavepoint& operator=(const StatementSavepoint&) = delete;
    void done() { done_ = true; }

private:
    PgSession& session_;
    bool active_;
    bool done_ = false;
};

}  // namespace

PositionalText toPositional(const QString& text) {
    PositionalText out;
    QString sql;
    sql.reserve(text.size() + 8);
    const auto n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : QChar();
        auto copyUntil = [&](qsizetype end) {
            sql += text.mid(i, end - i);
            i = end;
        };
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (text[j] == c) {
                    // A doubled quote stands for itself inside the quotes.
                    if (j + 1 < n && text[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(std::min(j + 1, n));
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            copyUntil(end < 0 ? n : end);
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == QLatin1Char(':') &&
                   (next == QLatin1Char(':') || next == QLatin1Char('='))) {
            copyUntil(i + 2);
        } else if (c == QLatin1Char(':') && !next.isNull() && isNameChar(next)) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(text[j])) {
                ++j;
            }
            const QString name = text.mid(i + 1, j - i - 1).toUpper();
            auto found = std::find(out.parameters.begin(), out.parameters.end(), name);
            if (found == out.parameters.end()) {
                out.parameters.push_back(name);
                found = out.parameters.end() - 1;
            }
            sql += QLatin1Char('$') + QString::number(found - out.parameters.begin() + 1);
            i = j;
        } else {
            sql += c;
            ++i;
        }
    }
    out.sql = sql.toStdString();
    return out;
}

PgStatement::PgStatement(PgSession& session, const QString& sql)
    : session_(session), sql_(sql), text_(toPositional(sql)) {
    values_.resize(text_.parameters.size());
}

PgStatement::~PgStatement() {
    PQclear(result_);
    // The server keeps prepared statements for the connection's life; one dropped from the
    // session's cache is released there too, unless the connection is gone.
    if (preparedHere() && PQtransactionStatus(session_.conn()) != PQTRANS_INERROR) {
        PQclear(PQexec(session_.conn(), ("DEALLOCATE " + name_).constData()));
    }
}

void PgStatement::bind(const QString& name, const Value& value) {
    for (size_t i = 0; i < text_.parameters.size(); ++i) {
        if (text_.parameters[i] == name) {
            values_[i] = value;
            return;
        }
    }
}

platform::db::ColumnInfo PgStatement::describe(int column) const {
    return columns_.at(static_cast<size_t>(column));
}

bool PgStatement::preparedHere() const {
    return prepared_ && generation_ == session_.generation() &&
           PQstatus(session_.conn()) == CONNECTION_OK;
}

void PgStatement::prepareOnServer(const std::vector<unsigned>& types) {
    if (preparedHere()) {
        PQclear(PQexec(session_.conn(), ("DEALLOCATE " + name_).constData()));
        prepared_ = false;
    }
    name_ = session_.nextStatementName();
    std::vector<Oid> oids(types.begin(), types.end());
    PGresult* result = PQprepare(session_.conn(), name_.constData(), text_.sql.c_str(),
                                 static_cast<int>(oids.size()), oids.data());
    ResultGuard guard{result};
    if (PQresultStatus(result) != PGRES_COMMAND_OK) {
        session_.raise(result, sql_);
    }
    preparedTypes_ = types;
    prepared_ = true;
    generation_ = session_.generation();
}

PGresult* PgStatement::run() {
    const int count = static_cast<int>(values_.size());
    std::vector<QByteArray> texts(values_.size());
    std::vector<const char*> pointers(values_.size(), nullptr);
    std::vector<int> lengths(values_.size(), 0);
    std::vector<int> formats(values_.size(), 0);
    for (size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].isNull()) {
            continue;
        }
        texts[i] = bindText(values_[i]);
        pointers[i] = texts[i].constData();
        lengths[i] = static_cast<int>(texts[i].size());
        formats[i] = values_[i].kind() == platform::db::FieldType::Blob ? 1 : 0;
    }
    return PQexecPrepared(session_.conn(), name_.constData(), count, pointers.data(),
                          lengths.data(), formats.data(), 0);
}

void PgStatement::execute(const RunLimits& limits) {
    if (limits.readOnly || limits.timeMs > 0) {
        runLimited(limits);
    } else {
        runOnce(limits);
    }
}

void PgStatement::runOnce(const RunLimits& limits) {
    PQclear(result_);
    result_ = nullptr;
    nextRow_ = 0;
    changed_ = 0;
    StatementSavepoint savepoint(session_);
    std::vector<unsigned> types(values_.size());
    for (size_t i = 0; i < values_.size(); ++i) {
        types[i] = bindType(values_[i]);
    }
    // A statement prepared on a server session that has since been replaced is prepared again.
    if (!prepared_ || types != preparedTypes_ || generation_ != session_.generation()) {
        try {
            prepareOnServer(types);
        } catch (const DbError&) {
            // Text and null stand where nothing tells their type (a select list, a function
            // of any type): they are then plain text, as they would be in Oracle.
            if (std::find(types.begin(), types.end(), kUnknown) == types.end()) {
                throw;
            }
            std::replace(types.begin(), types.end(), static_cast<unsigned>(kUnknown),
                         static_cast<unsigned>(kText));
            if (session_.inTransaction()) {
                session_.command("ROLLBACK TO SAVEPOINT korva_statement",
                                 QStringLiteral("SAVEPOINT"));
            }
            prepareOnServer(types);
            // The statement is known by the types its values first had.
            for (size_t i = 0; i < values_.size(); ++i) {
                if (bindType(values_[i]) == kUnknown) {
                    preparedTypes_[i] = kUnknown;
                }
            }
        }
    }
    PGresult* result = run();
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        ResultGuard guard{result};
        const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        // A statement that a limit stopped reports the limit, in the same words on every
        // server: a write in a read-only run, a cancel by the statement time-out.
        if (limits.readOnly && state == "25006") {
            throw LimitError::writeRefused(sql_);
        }
        if (limits.timeMs > 0 && state == "57014") {
            throw LimitError::timeExceeded(limits, sql_);
        }
        session_.raise(result, sql_);
    }
    if (limits.maxRows > 0 && PQresultStatus(result) == PGRES_TUPLES_OK &&
        PQntuples(result) > limits.maxRows) {
        PQclear(result);
        throw LimitError::rowsExceeded(limits, sql_);
    }
    savepoint.done();
    keep(result);
}

void PgStatement::runLimited(const RunLimits& limits) {
    // The limits hold for one transaction: the run's own when none is open, otherwise a
    // subtransaction of the open one, whose settings go when it is rolled back to. A read-only
    // run changed nothing, so its subtransaction is always rolled back to; a run that may
    // write is kept and its time-out set back for the rest of the transaction.
    const bool own = !session_.inTransaction();
    session_.command(own ? "BEGIN" : "SAVEPOINT korva_limits", QStringLiteral("SET"));
    bool ok = false;
    struct End {
        PgSession& session;
        const RunLimits& limits;
        bool own;
        const bool& ok;
        ~End() {
            if (PQstatus(session.conn()) != CONNECTION_OK) {
                return;
            }
            const char* end = own                      ? (ok ? "COMMIT" : "ROLLBACK")
                              : !ok || limits.readOnly ? "ROLLBACK TO SAVEPOINT korva_limits; "
                                                         "RELEASE SAVEPOINT korva_limits"
                                                       : "RELEASE SAVEPOINT korva_limits; "
                                                         "SET LOCAL statement_timeout TO DEFAULT";
            PQclear(PQexec(session.conn(), end));
        }
    } end{session_, limits, own, ok};
    if (limits.readOnly) {
        session_.command("SET LOCAL transaction_read_only = on", QStringLiteral("SET"));
    }
    if (limits.timeMs > 0) {
        const QByteArray set = "SET LOCAL statement_timeout = " + QByteArray::number(limits.timeMs);
        session_.command(set.constData(), QStringLiteral("SET"));
    }
    runOnce(limits);
    ok = true;
}

void PgStatement::keep(PGresult* result) {
    result_ = result;
    const char* changed = PQcmdTuples(result);
    changed_ = changed && *changed ? std::atoi(changed) : 0;
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        columns_.clear();
        columnTypes_.clear();
        return;
    }
    const int count = PQnfields(result);
    columns_.clear();
    columnTypes_.clear();
    QHash<QString, int> seen;
    for (int c = 0; c < count; ++c) {
        QString name = QString::fromUtf8(PQfname(result, c));
        // PostgreSQL folds unquoted names to lower case where Oracle folds them to upper case;
        // a name with a capital in it was quoted and stays as written.
        if (name == name.toLower()) {
            name = name.toUpper();
        }
        const int times = seen.value(name.toUpper(), 0);
        seen.insert(name.toUpper(), times + 1);
        if (times > 0) {
            name += QLatin1Char('_') + QString::number(times);
        }
        const unsigned type = PQftype(result, c);
        columns_.push_back({name, columnType(type)});
        columnTypes_.push_back(type);
    }
    // A SELECT reports how many rows it read; only changes count.
    if (!columns_.empty()) {
        changed_ = 0;
    }
}

bool PgStatement::fetch(std::vector<Value>& row) {
    if (!result_ || columns_.empty() || nextRow_ >= PQntuples(result_)) {
        return false;
    }
    row.clear();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        if (PQgetisnull(result_, nextRow_, c)) {
            row.emplace_back();
        } else {
            row.push_back(readValue(PQgetvalue(result_, nextRow_, c),
                                    PQgetlength(result_, nextRow_, c),
                                    columnTypes_[static_cast<size_t>(c)]));
        }
    }
    ++nextRow_;
    return true;
}

}  // namespace server::pg

namespace server::pg {

PgOracleStatement::PgOracleStatement(PgSession& session, const QString& sql)
    : session_(session), sql_(sql) {
    auto translated =
        server::dialect::translate(sql, session.catalog(), server::dialect::Target::Postgres);
    if (!translated) {
        throw DbError(translated.error(), platform::db::redactedStatement(sql));
    }
    translation_ = std::move(translated).value();
    body_ = prepareSteps(translation_.body);
    handler_ = prepareSteps(translation_.handler);
    if (!translation_.isBlock && body_.size() == 1 && body_.front().statement) {
        rows_ = body_.front().statement.get();
    }
    for (const auto& step : translation_.body) {
        for (const char* ddl : {"CREATE ", "ALTER ", "DROP "}) {
            changesDefinitions_ = changesDefinitions_ || step.sql.rfind(ddl, 0) == 0;
        }
    }
}

std::vector<PgOracleStatement::Step> PgOracleStatement::prepareSteps(
    const std::vector<server::dialect::Step>& steps) {
    std::vector<Step> out;
    for (const auto& step : steps) {
        Step prepared{step.kind, nullptr};
        if (step.kind == server::dialect::Step::Kind::Sql) {
            prepared.statement =
                std::make_shared<PgStatement>(session_, QString::fromStdString(step.sql));
        }
        out.push_back(std::move(prepared));
    }
    return out;
}

void PgOracleStatement::bind(const QString& name, const Value& value) {
    const bool empty =
        value.kind() == platform::db::FieldType::String && value.asString().isEmpty();
    for (auto* steps : {&body_, &handler_}) {
        for (auto& step : *steps) {
            if (step.statement) {
                step.statement->bind(name, empty ? Value() : value);
            }
        }
    }
}

int PgOracleStatement::columnCount() const {
    return rows_ ? rows_->columnCount() : 0;
}

platform::db::ColumnInfo PgOracleStatement::describe(int column) const {
    if (!rows_) {
        throw std::out_of_range("PgOracleStatement::describe");
    }
    return rows_->describe(column);
}

bool PgOracleStatement::fetch(std::vector<Value>& row) {
    return rows_ && rows_->fetch(row);
}

void PgOracleStatement::execute(const RunLimits& limits) {
    changed_ = 0;
    struct Forget {
        PgSession& session;
        bool changes;
        ~Forget() {
            if (changes) {
                session.catalog().forget();
            }
        }
    } forget{session_, changesDefinitions_};
    if (translation_.isBlock) {
        runBlock(limits);
        return;
    }
    if (body_.empty()) {
        return;
    }
    Step& step = body_.front();
    if (step.statement) {
        step.statement->execute(limits);
        changed_ = step.statement->rowsAffected();
    } else if (session_.inTransaction()) {
        // Statements commit by themselves; a COMMIT or ROLLBACK sent alone only matters
        // inside a transaction someone opened.
        if (step.kind == server::dialect::Step::Kind::Commit) {
            session_.commit();
        } else {
            session_.rollback();
        }
    }
}

void PgOracleStatement::runSteps(std::vector<Step>& steps, bool own, const RunLimits& limits) {
    for (auto& step : steps) {
        switch (step.kind) {
            case server::dialect::Step::Kind::Sql:
                step.statement->execute(limits);
                changed_ += step.statement->rowsAffected();
                break;
            case server::dialect::Step::Kind::Commit:
                // The block's own transaction commits; inside a transaction the caller
                // opened, the work so far is kept as the embedded server keeps it.
                session_.command(own ? "COMMIT; BEGIN ISOLATION LEVEL READ COMMITTED"
                                     : "RELEASE SAVEPOINT korva_block; SAVEPOINT korva_block",
                                 QStringLiteral("COMMIT"));
                break;
            case server::dialect::Step::Kind::Rollback:
                session_.command(own ? "ROLLBACK; BEGIN ISOLATION LEVEL READ COMMITTED"
                                     : "ROLLBACK TO SAVEPOINT korva_block",
                                 QStringLiteral("ROLLBACK"));
                break;
        }
    }
}

void PgOracleStatement::runBlock(const RunLimits& limits) {
    // A block is one statement for its caller: without a handler, a failure undoes the
    // block's work since its start or its last COMMIT. Each step runs behind a savepoint of
    // its own (PgStatement's), so a failing step spoils nothing the handler goes on with.
    const bool own = !session_.inTransaction();
    session_.command(own ? "BEGIN ISOLATION LEVEL READ COMMITTED" : "SAVEPOINT korva_block",
                     QStringLiteral("BEGIN"));
    auto abandon = [&] {
        if (PQstatus(session_.conn()) != CONNECTION_OK) {
            return;
        }
        PQclear(PQexec(session_.conn(), own ? "ROLLBACK"
                                            : "ROLLBACK TO SAVEPOINT korva_block; "
                                              "RELEASE SAVEPOINT korva_block"));
    };
    try {
        runSteps(body_, own, limits);
    } catch (const DbError&) {
        if (!translation_.hasHandler) {
            abandon();
            throw;
        }
        try {
            runSteps(handler_, own, limits);
        } catch (const DbError&) {
            abandon();
            throw;
        }
    }
    session_.command(own ? "COMMIT" : "RELEASE SAVEPOINT korva_block", QStringLiteral("COMMIT"));
}

}  // namespace server::pg
