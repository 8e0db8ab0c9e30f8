#include "server/pg/PgSession.h"

#include "platform/db/DbError.h"
#include "platform/db/Redaction.h"
#include "server/pg/PgCatalog.h"
#include "server/pg/PgErrors.h"
#include "server/pg/PgName.h"
#include "server/pg/PgStatement.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace server::pg {

using platform::db::DbError;

namespace {

constexpr char kMarker[16] = "KORVA-PG-LENT/2";

// Set on every session an ERP server of ours prepared; a borrowed connection without it is
// refused, since its session state (user, company, role) was never set up. Its value tells
// the SQL the session takes: "on" for Oracle's, "native" for PostgreSQL's own.
constexpr const char* kPreparedSetting = "korva.erp_session";

// The embedded server's bound on waiting for a lock.
constexpr int kLockTimeoutMs = 10000;

// Gives the session the id under which its rows of the key table KORVA.CLAUSULA_IN are kept,
// "<backend pid>.<random>", new for every server session (a reconnect included), and removes
// the rows of sessions whose backend no longer runs. A pid reused by a later backend keeps the
// rows of the ended session until that backend ends too, so at most one ended session's rows
// remain per running backend. Rows another connecting session is removing are skipped, and a
// database without the ERP, or a login that may not delete them, only leaves them for later.
constexpr const char* kSessionKeySetup =
    "SELECT pg_catalog.set_config('korva.sessao', pg_catalog.pg_backend_pid()::text || '.' || "
    "pg_catalog.gen_random_uuid()::text, false); "
    "DO $$ BEGIN IF pg_catalog.to_regclass('korva.clausula_in_sessao') IS NOT NULL THEN "
    "DELETE FROM korva.clausula_in_sessao WHERE ctid IN (SELECT s.ctid FROM "
    "korva.clausula_in_sessao s WHERE pg_catalog.split_part(s.sessao, '.', 1) NOT IN (SELECT "
    "a.pid::text FROM pg_catalog.pg_stat_activity a) FOR UPDATE SKIP LOCKED); END IF; "
    "EXCEPTION WHEN OTHERS THEN NULL; END $$; ";

PgLentSession* newLentRecord(PGconn* conn) {
    auto* lent = new PgLentSession{};
    std::memcpy(lent->marker, kMarker, sizeof kMarker);
    lent->conn = conn;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&lent->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return lent;
}

QString settingOf(PGconn* conn, const char* name) {
    const QByteArray sql = QByteArray("SELECT current_setting('") + name + "', true)";
    PGresult* result = PQexec(conn, sql.constData());
    QString value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
        !PQgetisnull(result, 0, 0)) {
        value = QString::fromUtf8(PQgetvalue(result, 0, 0));
    }
    PQclear(result);
    return value;
}

// Makes a new server connection a session of the ERP; the error text when it cannot.
QString prepareConnection(PGconn* conn, bool nativeSql, const QString& shown) {
    // The server's notices (a shutdown under way, an implicit index) are no business of the
    // operator's; failures reach the caller as errors.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // Dates travel as ISO text, numbers with '.', and messages in English whatever the
    // server's own settings are, so that what the client reads never depends on them. On a
    // session of Oracle SQL, Oracle's functions and date operators in korva_ora come before
    // PostgreSQL's own; every other name the translator writes is qualified.
    // A row lock is waited for as long as the embedded server waits for its write lock, and
    // then fails with ORA-00054, which the station takes as a busy server.
    const QByteArray common =
        QByteArray("SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3; ") +
        (nativeSql ? "" : "SET search_path = korva_ora, pg_catalog; ") + "SET lock_timeout = '" +
        QByteArray::number(kLockTimeoutMs) + "ms'; " + kSessionKeySetup +
        QByteArray("SET client_encoding = 'UTF8'; SELECT set_config('") + kPreparedSetting +
        "', '" + (nativeSql ? "native" : "on") + "', false)";
    PGresult* setup = PQexec(conn, ("SET lc_messages = 'C'; " + common).constData());
    const bool ready = PQresultStatus(setup) == PGRES_TUPLES_OK;
    PQclear(setup);
    if (!ready) {
        // lc_messages may only be set by a superuser; the rest is what matters.
        setup = PQexec(conn, common.constData());
        const bool retried = PQresultStatus(setup) == PGRES_TUPLES_OK;
        const QString message = QString::fromUtf8(PQresultErrorMessage(setup)).trimmed();
        PQclear(setup);
        if (!retried) {
            return QStringLiteral("ORA-01017: %1 (%2)").arg(message, shown);
        }
    }
    return {};
}

}  // namespace

PgSession::PgSession(PgLentSession* lent, bool owner, QString serverName, bool nativeSql)
    : lent_(lent),
      owner_(owner),
      serverName_(std::move(serverName)),
      nativeSql_(nativeSql),
      catalog_(std::make_unique<PgCatalog>(lent->conn)) {}

PgSession::~PgSession() {
    // Server-side statements go with the connection; a borrower releases its own ones.
    lock();
    cache_.clear();
    unlock();
    if (owner_) {
        std::memset(lent_->marker, 0, sizeof lent_->marker);
        PQfinish(lent_->conn);
        pthread_mutex_destroy(&lent_->lock);
        delete lent_;
    }
}

platform::Result<std::shared_ptr<PgSession>> PgSession::connect(const PgLogin& login) {
    using R = platform::Result<std::shared_ptr<PgSession>>;
    const QString shown = displayName(login.serverName);
    const QByteArray dbname = login.serverName.trimmed().toUtf8();
    char* parseError = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(dbname.constData(), &parseError);
    PQfreemem(parseError);
    if (!parsed) {
        return R::failure(
            QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified "
                           "(%1)")
                .arg(shown));
    }
    PQconninfoFree(parsed);
    const QByteArray user = login.user.toUtf8();
    const QByteArray password = login.password.toUtf8();
    const QByteArray timeout = QByteArray::number(login.connectTimeoutSeconds);
    std::vector<const char*> keys{"dbname", "connect_timeout", "application_name"};
    std::vector<const char*> values{dbname.constData(), timeout.constData(), "korva"};
    if (!user.isEmpty()) {
        keys.push_back("user");
        values.push_back(user.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn) {
        return R::failure(QStringLiteral("ORA-12541: TNS:no listener (%1)").arg(shown));
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString text = connectionErrorText(PQerrorMessage(conn), shown);
        PQfinish(conn);
        return R::failure(text);
    }
    const QString failure = prepareConnection(conn, login.nativeSql, shown);
    if (!failure.isEmpty()) {
        PQfinish(conn);
        return R::failure(failure);
    }
    return std::shared_ptr<PgSession>(
        new PgSession(newLentRecord(conn), true, shown, login.nativeSql));
}

std::shared_ptr<PgSession> PgSession::adopt(void* handle) {
    PgLentSession probe{};
    if (!platform::db::readForeignMemory(handle, &probe, sizeof probe) ||
        std::memcmp(probe.marker, kMarker, sizeof kMarker) != 0) {
        return nullptr;
    }
    auto* lent = static_cast<PgLentSession*>(handle);
    pthread_mutex_lock(&lent->lock);
    const QString mode =
        PQstatus(lent->conn) == CONNECTION_OK ? settingOf(lent->conn, kPreparedSetting) : QString();
    const bool prepared = mode == QLatin1String("on") || mode == QLatin1String("native");
    const QString shown =
        QStringLiteral("PostgreSQL %1:%2/%3")
            .arg(QString::fromUtf8(PQhost(lent->conn)), QString::fromUtf8(PQport(lent->conn)),
                 QString::fromUtf8(PQdb(lent->conn)));
    pthread_mutex_unlock(&lent->lock);
    if (!prepared) {
        throw DbError(QStringLiteral("The database handle is not a session of the ERP server."));
    }
    return std::shared_ptr<PgSession>(
        new PgSession(lent, false, shown, mode == QLatin1String("native")));
}

void PgSession::lock() {
    pthread_mutex_lock(&lent_->lock);
}

void PgSession::unlock() {
    pthread_mutex_unlock(&lent_->lock);
}

std::shared_ptr<platform::db::StatementBackend> PgSession::prepareUncached(const QString& sql) {
    if (nativeSql_) {
        return prepareNative(sql);
    }
    return std::make_shared<PgOracleStatement>(*this, sql);
}

std::shared_ptr<platform::db::StatementBackend> PgSession::prepareNative(const QString& sql) {
    return std::make_shared<PgStatement>(*this, sql);
}

std::shared_ptr<platform::db::StatementBackend> PgSession::prepare(const QString& sql) {
    if (auto kept = cache_.find(sql)) {
        return kept;
    }
    auto statement = prepareUncached(sql);
    cache_.keep(sql, statement);
    return statement;
}

void PgSession::command(const char* sql, const QString& reported) {
    PGresult* result = PQexec(conn(), sql);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        struct Clear {
            PGresult* r;
            ~Clear() { PQclear(r); }
        } clear{result};
        raise(result, reported);
    }
    PQclear(result);
}

void PgSession::begin() {
    // READ COMMITTED, PostgreSQL's default: rows a transaction must not see changed are locked
    // by the statements that read them (SELECT ... FOR UPDATE).
    command("BEGIN ISOLATION LEVEL READ COMMITTED", QStringLiteral("BEGIN"));
}

void PgSession::commit() {
    command("COMMIT", QStringLiteral("COMMIT"));
}

void PgSession::rollback() {
    command("ROLLBACK", QStringLiteral("ROLLBACK"));
}

bool PgSession::inTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(conn());
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

bool PgSession::lost() const {
    return lent_->unprepared || PQstatus(conn()) != CONNECTION_OK;
}

void PgSession::reconnect() {
    // PQreset connects again with the login the connection was made with, password included,
    // so nothing of the login needs keeping here.
    PQreset(conn());
    // Counted before anything can fail: statements prepared on the old server session must
    // never be named on a new one.
    ++lent_->generation;
    catalog_->forget();
    if (PQstatus(conn()) != CONNECTION_OK) {
        throw DbError(connectionErrorText(PQerrorMessage(conn()), serverName_));
    }
    const QString failure = prepareConnection(conn(), nativeSql_, serverName_);
    // A session left half prepared would run the ERP's SQL against the wrong names, so it
    // counts as lost until it is prepared.
    lent_->unprepared = !failure.isEmpty();
    if (lent_->unprepared) {
        throw DbError(failure);
    }
}

QByteArray PgSession::nextStatementName() {
    // The host and the station module each link their own copy of this code and share one
    // lent connection: the counter's address tells the copies apart, so that their names never
    // meet on the connection.
    static std::atomic<quint64> process{0};
    return "korva_" + QByteArray::number(reinterpret_cast<quintptr>(&process), 36) + '_' +
           QByteArray::number(++process);
}

void PgSession::raise(const pg_result* result, const QString& statement) const {
    if (PQstatus(conn()) != CONNECTION_OK) {
        throw DbError(
            QStringLiteral("ORA-03113: end-of-file on communication channel (%1)").arg(serverName_),
            platform::db::redactedStatement(statement));
    }
    throw DbError(oracleTextFor(result), platform::db::redactedStatement(statement));
}

void registerPgBackend() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::db::registerHandleAdopter(
            QStringLiteral("postgresql"),
            [](void* handle) -> std::shared_ptr<platform::db::SessionBackend> {
                return PgSession::adopt(handle);
            });
    });
    platform::db::Backend backend;
    backend.serves = isPostgresName;
    backend.open = [](const platform::db::ParameterList& params)
        -> platform::Result<std::shared_ptr<platform::db::SessionBackend>> {
        PgLogin login;
        login.serverName = params.value(QStringLiteral("SERVER NAME"));
        login.user = params.value(QStringLiteral("USER NAME")).trimmed();
        login.password = params.value(QStringLiteral("PASSWORD"));
        auto session = PgSession::connect(login);
        if (!session) {
            return platform::Result<std::shared_ptr<platform::db::SessionBackend>>::failure(
                session.error());
        }
        return std::shared_ptr<platform::db::SessionBackend>(std::move(session).value());
    };
    platform::db::registerBackend(QStringLiteral("postgresql"), std::move(backend));
}

}  // namespace server::pg
