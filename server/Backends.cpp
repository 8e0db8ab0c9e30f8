/*
 * Connects the ERP servers to the client layer's backend registry. The PostgreSQL backend and the
 * lent embedded handles register first. After them, an embedded backend accepts every remaining
 * name and opens an ErpServer on that data folder. Each session wraps the server's handle in an
 * EmbeddedSession whose release callback drops the server, then loads the catalog. Every error
 * comes back as a failed Result rather than an exception.
 */
#include "server/Backends.h"

#include "platform/db/Backend.h"
#include "server/ErpServer.h"
#include "server/engine/EmbeddedSession.h"
#include "server/pg/PgSession.h"

#include <QDir>

#include <memory>

namespace server {

namespace {

using Opened = platform::Result<std::shared_ptr<platform::db::SessionBackend>>;

const QString kEmbedded = QStringLiteral("embedded");
const QString kPostgres = QStringLiteral("postgresql");

Opened openEmbedded(const platform::db::ParameterList& params, const QString& rolePassword) {
    // An empty or missing folder is reported as an Oracle "could not resolve" error. The user name
    // is trimmed and upper-cased before the server sees it.
    const QString folder = params.value(QStringLiteral("SERVER NAME")).trimmed();
    if (folder.isEmpty() || !QDir(folder).exists()) {
        return Opened::failure(
            QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified"));
    }
    ErpServerOptions options;
    options.dataFolder = folder;
    options.user = params.value(QStringLiteral("USER NAME")).trimmed().toUpper();
    options.rolePassword = rolePassword;
    auto opened = ErpServer::open(options);
    if (!opened) {
        return Opened::failure(opened.error());
    }
    std::shared_ptr<ErpServer> erp = std::move(opened).value();
    auto session = std::make_shared<engine::EmbeddedSession>(erp->handle(), folder,
                                                             [erp]() mutable { erp.reset(); });
    try {
        // A catalog load that throws becomes a failure. The session and the server it holds are
        // then released as the local pointers go.
        session->loadCatalog();
    } catch (const std::exception& e) {
        return Opened::failure(QString::fromUtf8(e.what()));
    }
    return std::shared_ptr<platform::db::SessionBackend>(std::move(session));
}

}  // namespace

void registerBackends(std::function<QString()> rolePassword) {
    // The PostgreSQL backend claims its names first; every other name is a data folder.
    pg::registerPgBackend();
    engine::registerEmbeddedHandles();
    platform::db::registerBackend(
        kEmbedded, {[](const QString&) { return true; },
                    [rolePassword](const platform::db::ParameterList& params) {
                        // The password callback is read at each open. When none was given, the
                        // delivered role password is used.
                        return openEmbedded(
                            params, rolePassword ? rolePassword()
                                                 : QString::fromLatin1(kDeliveredRolePassword));
                    }});
}

void unregisterBackends() {
    platform::db::unregisterBackend(kEmbedded);
    platform::db::unregisterBackend(kPostgres);
}

}  // namespace server
