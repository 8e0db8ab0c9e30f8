/*
 * Opens the ERP's data folder in a fixed order: it rejects an empty path, inspects the folder,
 * upgrades a per-schema layout, opens and prepares a connection, then applies migrations. Each
 * step reports failure as a Result carrying text, and exceptions from preparation and migration
 * are caught and turned into that text. openConnection reuses the stored options, so later
 * connections get the same folder, clock and password.
 */
#include "server/ErpServer.h"

#include "platform/db/DbError.h"
#include "server/FolderUpgrade.h"
#include "server/Migrations.h"
#include "server/SqlExec.h"
#include "server/units/Units.h"

#include <sqlite3.h>

#include <algorithm>

namespace server {

using server::engine::EngineConnection;
using server::engine::OpenOptions;

namespace {

// Opens one engine connection and registers the ERP units on it. An engine error is passed through
// unchanged. A preparation exception becomes a failure with its message, and the opened connection
// is not handed back.
platform::Result<std::unique_ptr<EngineConnection>> connect(const ErpServerOptions& options,
                                                            const QString& user, bool create) {
    OpenOptions open;
    open.dataFolder = options.dataFolder;
    open.schemas = erpSchemas();
    open.user = user;
    open.create = create;
    open.clock = options.clock;
    open.busyTimeoutMs = options.busyTimeoutMs;
    auto connection = EngineConnection::open(open);
    if (!connection.ok()) {
        return connection;
    }
    try {
        prepareConnection(*connection.value(), options.rolePassword);
    } catch (const std::exception& e) {
        return platform::Result<std::unique_ptr<EngineConnection>>::failure(
            QString::fromUtf8(e.what()));
    }
    return connection;
}

}  // namespace

// Registration runs in this order on every connection, and only the session units receive the role
// password.
void prepareConnection(EngineConnection& connection, const QString& rolePassword) {
    units::registerSessionUnits(connection, rolePassword);
    units::registerErrorUnits(connection);
    units::registerAccountingUnits(connection);
    units::registerProductionUnits(connection);
    units::registerSalesUnits(connection);
}

platform::Result<std::unique_ptr<ErpServer>> ErpServer::open(const ErpServerOptions& options) {
    using R = platform::Result<std::unique_ptr<ErpServer>>;
    // A path made only of whitespace counts as empty.
    if (options.dataFolder.trimmed().isEmpty()) {
        return R::failure(QStringLiteral("Nenhuma pasta de dados foi informada."));
    }
    // The folder is judged before anything is opened for writing, so that a refused folder is
    // left exactly as it was.
    const platform::Result<FolderInfo> folder =
        inspectDataFolder(options.dataFolder, options.create);
    if (!folder.ok()) {
        return R::failure(folder.error());
    }
    if (folder.value().perSchemaFiles) {
        // Only the upgrade's error is checked here; its boolean value is not read.
        const platform::Result<bool> upgraded =
            upgradePerSchemaFolder(options.dataFolder, folder.value());
        if (!upgraded.ok()) {
            return R::failure(upgraded.error());
        }
    }
    // A folder the options allow to create may be created by another process at this very
    // moment; the engine then finishes or waits for that creation.
    auto connection = connect(options, options.user, options.create);
    if (!connection.ok()) {
        return R::failure(connection.error());
    }
    try {
        // A migration exception becomes a failure naming the folder, and the connection opened
        // above is dropped together with its Result.
        applyMigrations(connection.value()->handle(), options.dataFolder, options.targetVersion);
    } catch (const std::exception& e) {
        return R::failure(QStringLiteral("Não foi possível atualizar a pasta de dados \"%1\": %2")
                              .arg(options.dataFolder, QString::fromUtf8(e.what())));
    }
    return std::unique_ptr<ErpServer>(new ErpServer(options, std::move(connection.value())));
}

ErpServer::ErpServer(ErpServerOptions options, std::unique_ptr<EngineConnection> connection)
    : options_(std::move(options)), connection_(std::move(connection)) {}

ErpServer::~ErpServer() = default;

sqlite3* ErpServer::handle() const {
    return connection_->handle();
}

int ErpServer::schemaVersion() const {
    // The server's version is its oldest schema: with schemas at 5 and 7 and a latest of 8, it
    // returns 5. With no schema listed, it returns the latest.
    int lowest = latestSchemaVersion();
    for (const auto& [schema, version] : schemaVersions(handle())) {
        lowest = std::min(lowest, version);
    }
    return lowest;
}

platform::Result<std::unique_ptr<EngineConnection>> ErpServer::openConnection(
    const QString& user) const {
    // Passes create = false, so a further connection never creates the folder.
    return connect(options_, user, false);
}

}  // namespace server
