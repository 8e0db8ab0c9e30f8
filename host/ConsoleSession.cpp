#include "host/ConsoleSession.h"

#include "host/ResultPrinter.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <sqlite3.h>

namespace host {

namespace {

// Statements after which Oracle has committed: definitions change only outside a transaction.
bool changesDefinitions(const QString& word) {
    static const QStringList words = {QStringLiteral("CREATE"),  QStringLiteral("ALTER"),
                                      QStringLiteral("DROP"),    QStringLiteral("TRUNCATE"),
                                      QStringLiteral("RENAME"),  QStringLiteral("GRANT"),
                                      QStringLiteral("REVOKE"),  QStringLiteral("COMMENT"),
                                      QStringLiteral("ANALYZE"), QStringLiteral("PURGE")};
    return words.contains(word);
}

// Whether a PL/SQL text holds the word COMMIT outside quotes and comments.
bool commitsInside(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == u'-' && next == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c.isLetter()) {
            const qsizetype start = i;
            while (i < n && (text.at(i).isLetterOrNumber() || text.at(i) == u'_' ||
                             text.at(i) == u'$' || text.at(i) == u'#')) {
                ++i;
            }
            if (text.mid(start, i - start).compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) ==
                0) {
                return true;
            }
        } else {
            ++i;
        }
    }
    return false;
}

// The words of a console command line after its first, in upper case, without a closing ";".
QStringList commandWords(const QString& text) {
    QString t = text.trimmed();
    while (t.endsWith(u';')) {
        t.chop(1);
    }
    QStringList words = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString& w : words) {
        w = w.toUpper();
    }
    return words;
}

// What the ERP's SQL tool says after a statement that returns no rows: "Table created.",
// "3 rows updated.", "Commit complete." ...
QString feedback(const ScriptUnit& unit, int rows) {
    const QStringList w = leadingWords(unit.text, 4);
    const QString first = w.value(0);
    const auto counted = [rows](const char* verb) {
        return QStringLiteral("%1 %2 %3.")
            .arg(rows)
            .arg(rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                 QString::fromLatin1(verb));
    };
    if (first == QLatin1String("BEGIN") || first == QLatin1String("DECLARE")) {
        return QStringLiteral("PL/SQL procedure successfully completed.");
    }
    if (first == QLatin1String("INSERT")) {
        return counted("created");
    }
    if (first == QLatin1String("UPDATE")) {
        return counted("updated");
    }
    if (first == QLatin1String("DELETE")) {
        return counted("deleted");
    }
    if (first == QLatin1String("COMMIT")) {
        return QStringLiteral("Commit complete.");
    }
    if (first == QLatin1String("ROLLBACK")) {
        return QStringLiteral("Rollback complete.");
    }
    if (first == QLatin1String("CALL")) {
        return QStringLiteral("Call completed.");
    }
    if (first == QLatin1String("SET") && w.value(1) == QLatin1String("ROLE")) {
        return QStringLiteral("Role set.");
    }
    static const QHash<QString, QString> done = {
        {QStringLiteral("CREATE"), QStringLiteral("created")},
        {QStringLiteral("DROP"), QStringLiteral("dropped")},
        {QStringLiteral("ALTER"), QStringLiteral("altered")},
        {QStringLiteral("TRUNCATE"), QStringLiteral("truncated")},
    };
    const auto verb = done.constFind(first);
    if (verb != done.constEnd()) {
        // The object's kind follows the verb, after CREATE's OR REPLACE, UNIQUE or GLOBAL
        // TEMPORARY.
        static const QStringList skipped = {QStringLiteral("OR"), QStringLiteral("REPLACE"),
                                            QStringLiteral("UNIQUE"), QStringLiteral("GLOBAL"),
                                            QStringLiteral("TEMPORARY")};
        QString object;
        for (qsizetype i = 1; i < w.size() && object.isEmpty(); ++i) {
            if (!skipped.contains(w[i])) {
                object = w[i];
            }
        }
        if (!object.isEmpty()) {
            return object.left(1) + object.mid(1).toLower() + u' ' + verb.value() + u'.';
        }
    }
    return QStringLiteral("Statement processed.");
}

// An exit code word of EXIT or WHENEVER SQLERROR EXIT; nothing when the word is none.
std::optional<int> exitCodeOf(const QString& word, bool& understood) {
    understood = true;
    if (word == QLatin1String("SUCCESS")) {
        return 0;
    }
    if (word == QLatin1String("FAILURE")) {
        return 1;
    }
    if (word == QLatin1String("WARNING")) {
        return 2;
    }
    bool isNumber = false;
    const int code = word.toInt(&isNumber);
    if (isNumber && code >= 0 && code <= 255) {
        return code;
    }
    understood = false;
    return std::nullopt;
}

}  // namespace

namespace {

class EmbeddedConsoleServer : public ConsoleServer {
public:
    explicit EmbeddedConsoleServer(sqlite3* db) : db_(db) {}
    void* handle() const override { return db_; }
    bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
    void control(const char* sql) override {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db_));
            sqlite3_free(message);
            throw platform::db::DbError(text, QString::fromLatin1(sql));
        }
    }
    void began() override { changesAtBegin_ = sqlite3_total_changes64(db_); }
    // A query that took the write lock on purpose (SELECT ... FOR UPDATE) keeps it.
    bool holdsWork(bool reads) override {
        return sqlite3_total_changes64(db_) != changesAtBegin_ ||
               (reads && sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE);
    }

private:
    sqlite3* db_;
    long long changesAtBegin_ = 0;
};

}  // namespace

std::unique_ptr<ConsoleServer> embeddedConsoleServer(sqlite3* handle) {
    return std::make_unique<EmbeddedConsoleServer>(handle);
}

ConsoleSession::ConsoleSession(sqlite3* handle, QTextStream& out, QTextStream& err,
                               ConsoleOptions options)
    : ConsoleSession(embeddedConsoleServer(handle), out, err, options) {}

ConsoleSession::ConsoleSession(std::unique_ptr<ConsoleServer> server, QTextStream& out,
                               QTextStream& err, ConsoleOptions options)
    : server_(std::move(server)),
      out_(out),
      err_(err),
      options_(options),
      connection_(std::make_unique<platform::db::Connection>(QStringLiteral("ERP_HOST_CONSOLE"))) {
    connection_->attach(server_->handle());
}

ConsoleSession::~ConsoleSession() {
    if (!finished_ && inTransaction()) {
        rollbackQuietly();
    }
    connection_->detach();
}

bool ConsoleSession::inTransaction() const {
    return server_->inTransaction();
}

void ConsoleSession::exec(const char* sql) {
    server_->control(sql);
}

void ConsoleSession::rollbackQuietly() {
    try {
        server_->control("ROLLBACK");
    } catch (const std::exception&) {
        // The transaction ends with the session anyway.
    }
}

void ConsoleSession::commitPending() {
    if (inTransaction()) {
        exec("COMMIT");
    }
}

void ConsoleSession::reportFailure(const ScriptUnit& unit, const QString& text) {
    failed_ = true;
    out_.flush();
    if (!source_.isEmpty()) {
        err_ << source_ << ':' << unit.line << ": ";
    }
    err_ << text << '\n';
    err_.flush();
}

bool ConsoleSession::run(const ScriptUnit& unit) {
    switch (unit.kind) {
        case ScriptUnit::Kind::Command:
            return runCommand(unit);
        case ScriptUnit::Kind::Rerun:
            if (!last_) {
                return true;  // nothing ran yet: as the SQL tool, nothing to repeat
            }
            return runSql(*last_);
        case ScriptUnit::Kind::Statement:
        case ScriptUnit::Kind::Block:
            last_ = unit;
            return runSql(unit);
    }
    return true;
}

bool ConsoleSession::runSql(const ScriptUnit& unit) {
    const QString word = firstWord(unit.text);
    const bool definition = changesDefinitions(word);
    const bool control = word == QLatin1String("COMMIT") || word == QLatin1String("ROLLBACK");
    const bool reads = word == QLatin1String("SELECT") || word == QLatin1String("WITH");
    const bool hadWork = inTransaction();
    try {
        if (definition) {
            commitPending();
        } else if (!options_.autocommit && !control && !inTransaction()) {
            // Deferred: a transaction stays open only once it wrote, so the statement that
            // begins it is its first, and a writing one takes the write lock (waiting for
            // another writer) before it reads anything; a query only takes a snapshot.
            exec("BEGIN");
            server_->began();
        }
        platform::db::Query query(*connection_);
        query.setSql(unit.text);
        query.open();
        // Some statements run as a query on the server (CREATE SEQUENCE, ALTER SESSION);
        // only the user's own queries print rows.
        if (query.fieldCount() > 0 && (reads || word.isEmpty())) {
            out_ << consoleTable(query);
        } else {
            out_ << feedback(unit, query.rowsAffected()) << '\n';
        }
        query.close();
        out_.flush();
        // A block that commits inside has committed the work before it, as on Oracle.
        if (unit.kind == ScriptUnit::Kind::Block && commitsInside(unit.text)) {
            commitPending();
        }
    } catch (const std::exception& e) {
        reportFailure(unit, QString::fromUtf8(e.what()));
        if (hadWork && !inTransaction()) {
            err_ << "erp-host: the server undid the whole open transaction after this error\n";
            err_.flush();
        }
        if (options_.stopOnError) {
            rollbackAtEnd_ = rollbackOnError_;
            return false;
        }
    }
    // A transaction opened for a statement that changed nothing would only hold the data
    // folder's snapshot (and, after a write that matched no row, its write lock); a query that
    // locked on purpose (SELECT ... FOR UPDATE) keeps its lock until COMMIT or ROLLBACK.
    if (inTransaction() && !server_->holdsWork(reads)) {
        try {
            commitPending();
        } catch (const std::exception& e) {
            reportFailure(unit, QString::fromUtf8(e.what()));
        }
    }
    return true;
}

bool ConsoleSession::runCommand(const ScriptUnit& unit) {
    const QStringList w = commandWords(unit.text);
    const QString command = w.value(0);
    if (command == QLatin1String("EXIT") || command == QLatin1String("QUIT")) {
        for (qsizetype i = 1; i < w.size(); ++i) {
            bool understood = false;
            if (w[i] == QLatin1String("COMMIT")) {
                rollbackAtEnd_ = false;
            } else if (w[i] == QLatin1String("ROLLBACK")) {
                rollbackAtEnd_ = true;
            } else if (const auto code = exitCodeOf(w[i], understood); understood) {
                exitCode_ = code;
            } else {
                reportFailure(unit, QStringLiteral("erp-host: %1 not understood").arg(w[i]));
            }
        }
        return false;
    }
    if (command == QLatin1String("PROMPT")) {
        out_ << unit.text.trimmed().mid(6).trimmed() << '\n';
        out_.flush();
        return true;
    }
    if (command == QLatin1String("WHENEVER") && w.value(1) == QLatin1String("SQLERROR")) {
        if (w.value(2) == QLatin1String("EXIT")) {
            options_.stopOnError = true;
            rollbackOnError_ = false;
            for (qsizetype i = 3; i < w.size(); ++i) {
                bool understood = false;
                if (w[i] == QLatin1String("ROLLBACK")) {
                    rollbackOnError_ = true;
                } else if (const auto code = exitCodeOf(w[i], understood); understood) {
                    exitCode_ = code;
                }
            }
            return true;
        }
        if (w.value(2) == QLatin1String("CONTINUE")) {
            options_.stopOnError = false;
            return true;
        }
    }
    if (command == QLatin1String("SET") && w.value(1).startsWith(QLatin1String("AUTO"))) {
        const QString value = w.value(2);
        if (value == QLatin1String("ON") || value == QLatin1String("IMMEDIATE")) {
            try {
                commitPending();
            } catch (const std::exception& e) {
                reportFailure(unit, QString::fromUtf8(e.what()));
            }
            options_.autocommit = true;
            return true;
        }
        if (value == QLatin1String("OFF")) {
            options_.autocommit = false;
            return true;
        }
    }
    // Settings of the SQL tool's screen output (ECHO, FEEDBACK, PAGESIZE ...) have no meaning
    // here; they are named so that nobody relies on them, and the script goes on.
    err_ << "erp-host: console command ignored: " << unit.text.trimmed() << '\n';
    err_.flush();
    return true;
}

int ConsoleSession::finish() {
    finished_ = true;
    try {
        if (rollbackAtEnd_) {
            if (inTransaction()) {
                exec("ROLLBACK");
            }
        } else {
            commitPending();
        }
    } catch (const std::exception& e) {
        failed_ = true;
        err_ << "erp-host: the pending work could not be committed: " << QString::fromUtf8(e.what())
             << '\n';
        err_.flush();
        if (inTransaction()) {
            rollbackQuietly();
        }
        return 1;
    }
    if (exitCode_) {
        return *exitCode_;
    }
    return failed_ ? 1 : 0;
}

}  // namespace host
