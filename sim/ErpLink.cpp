/*
 * Opens a session on either the embedded ERP server or PostgreSQL and runs statements through a
 * client-layer Connection attached to that session's handle. open chooses the engine from the
 * place and builds the link with one of embedded_ and postgres_ set; the constructor then attaches
 * a freshly named Connection to handle(). query, scalar and execute each build a Query on that
 * connection and bind the named parameters by their value's kind, and begin, commit and rollback
 * serve inTransaction.
 */
#include "sim/ErpLink.h"

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/system/Secrets.h"
#include "platform/system/Settings.h"
#include "server/Backends.h"
#include "server/ErpServer.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/ServerLogin.h"

#include <atomic>

namespace sim {

namespace {

using platform::db::FieldType;
using platform::db::Query;
using platform::db::Value;

// Connection names are unique while they live; several links may be open at once.
QString nextConnectionName() {
    // Atomic, so links opened from several threads still get distinct names: ERP_LINK_1,
    // ERP_LINK_2 and so on.
    static std::atomic<int> counter{0};
    return QStringLiteral("ERP_LINK_%1").arg(++counter);
}

void bind(Query& q, const QString& name, const Value& v) {
    // Null is checked before the kind, so a null value of any kind is bound as null; kinds not
    // listed are bound as strings.
    if (v.isNull()) {
        q.setNull(name);
        return;
    }
    switch (v.kind()) {
        case FieldType::Integer:
            q.setInteger(name, v.asInteger());
            return;
        case FieldType::Float:
            q.setFloat(name, v.asFloat());
            return;
        case FieldType::DateTime:
            q.setDate(name, v.asDate());
            return;
        case FieldType::Blob:
            q.setBlob(name, v.asBlob());
            return;
        default:
            q.setString(name, v.asString());
            return;
    }
}

void prepare(Query& q, const QString& sql, const Binds& binds) {
    q.setSql(sql);
    for (const auto& [name, value] : binds) {
        bind(q, name, value);
    }
}

}  // namespace

QString ErpPlace::name() const {
    return onServer() ? serverUri : folder;
}

platform::Result<std::unique_ptr<ErpLink>> ErpLink::open(const ErpLinkOptions& options) {
    using R = platform::Result<std::unique_ptr<ErpLink>>;
    // Lent handles of either engine are recognised by this process's connections.
    server::registerBackends(platform::system::rolePassword);
    if (!options.place.onServer()) {
        server::ErpServerOptions serverOptions;
        serverOptions.dataFolder = options.place.folder;
        // The same user is upper-cased here and lower-cased for a PostgreSQL login: " clerk "
        // becomes "CLERK" or "clerk".
        serverOptions.user = options.user.trimmed().toUpper();
        serverOptions.rolePassword = platform::system::rolePassword();
        serverOptions.create = options.create;
        auto opened = server::ErpServer::open(serverOptions);
        if (!opened) {
            return R::failure(opened.error());
        }
        return R(std::unique_ptr<ErpLink>(
            new ErpLink(options.place, serverOptions.user, std::move(opened).value(), nullptr)));
    }
    const QString password =
        platform::system::settingValue(QStringLiteral("database/server_password"), QString());
    auto login = server::pginstall::operatorLogin(options.place.serverUri,
                                                  options.user.trimmed().toLower(), password);
    if (!login) {
        return R::failure(login.error());
    }
    auto connected = server::pg::PgSession::connect(login.value());
    if (!connected) {
        return R::failure(connected.error());
    }
    // Only construction is guarded: attaching the connection in the constructor can throw DbError,
    // which becomes a failure here.
    try {
        return R(std::unique_ptr<ErpLink>(
            new ErpLink(options.place, login.value().user, nullptr, std::move(connected).value())));
    } catch (const platform::db::DbError& e) {
        return R::failure(e.text());
    }
}

ErpLink::ErpLink(ErpPlace place, QString login, std::unique_ptr<server::ErpServer> embedded,
                 std::shared_ptr<server::pg::PgSession> postgres)
    : place_(std::move(place)),
      login_(std::move(login)),
      embedded_(std::move(embedded)),
      postgres_(std::move(postgres)),
      connection_(std::make_unique<platform::db::Connection>(nextConnectionName())) {
    // handle() takes the embedded server when present, otherwise the PostgreSQL session, so one of
    // the two must be set before this call.
    connection_->attach(handle());
}

ErpLink::~ErpLink() {
    // The connection is closed explicitly before the session it is attached to is destroyed.
    connection_->close();
    connection_.reset();
}

void* ErpLink::handle() const {
    return embedded_ ? static_cast<void*>(embedded_->handle()) : postgres_->handle();
}

std::vector<Row> ErpLink::query(const QString& sql, const Binds& binds) const {
    Query q(*connection_);
    prepare(q, sql, binds);
    q.open();
    std::vector<Row> rows;
    // The count is clamped at zero, so a negative record count reserves nothing.
    rows.reserve(static_cast<size_t>(std::max(0, q.recordCount())));
    for (q.first(); !q.eof(); q.next()) {
        Row row;
        row.reserve(static_cast<size_t>(q.fieldCount()));
        for (int i = 0; i < q.fieldCount(); ++i) {
            row.push_back(q.field(i));
        }
        rows.push_back(std::move(row));
    }
    q.close();
    return rows;
}

Value ErpLink::scalar(const QString& sql, const Binds& binds) const {
    const auto rows = query(sql, binds);
    // Also null when the first row has no columns.
    return rows.empty() || rows.front().empty() ? Value() : rows.front().front();
}

int ErpLink::execute(const QString& sql, const Binds& binds) const {
    Query q(*connection_);
    prepare(q, sql, binds);
    return q.execute();
}

void ErpLink::begin() const {
    connection_->startTransaction();
}

void ErpLink::commit() const {
    connection_->commit();
}

void ErpLink::rollback() const {
    // A DbError from the rollback is swallowed so that inTransaction rethrows the failure of the
    // work itself.
    try {
        connection_->rollback();
    } catch (const platform::db::DbError&) {
        // The failure that led here is the one worth reporting.
    }
}

}  // namespace sim
