#pragma once

#include "platform/Result.h"
#include "platform/system/Secrets.h"
#include "server/engine/Engine.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;

namespace server {

// The role password delivered with the ERP; installations override it in their settings.
inline constexpr const char* kDeliveredRolePassword = platform::system::kDeliveredRolePassword;

struct ErpServerOptions {
    QString dataFolder;
    QString user;  // the session user of the connections opened
    // The password of the role KORVA_USER, checked by SET ROLE. Never logged or shown.
    QString rolePassword = QString::fromLatin1(kDeliveredRolePassword);
    // The server clock; local time when empty.
    std::function<QDateTime()> clock;
    // The schema version to migrate to; the latest when negative. Tests use it to build a
    // folder as an older release left it.
    int targetVersion = -1;
    // Whether a missing folder is created. Programs that open a folder the user named create
    // it only when asked, so that a mistyped path is reported instead of becoming a new folder.
    bool create = true;
    // How long a statement waits for another process's write lock (ORA-00054 after it).
    int busyTimeoutMs = 10000;
};

// The embedded ERP server over one data folder: it checks and migrates the folder on open and
// prepares every connection it opens with the ERP's stored units, sequences and package
// variables, so that the connection answers the module's Oracle SQL.
class ErpServer {
public:
    // Opens the server on a data folder, creating it when missing or empty (if the options
    // allow) and bringing an older one up to date. Opening an up-to-date folder writes nothing,
    // so a read-only folder can be queried. A folder that is not an embedded ERP server's, holds
    // a damaged file, or that a newer version wrote, is refused with a text for the operator
    // and left untouched.
    static platform::Result<std::unique_ptr<ErpServer>> open(const ErpServerOptions& options);
    ~ErpServer();
    ErpServer(const ErpServer&) = delete;
    ErpServer& operator=(const ErpServer&) = delete;

    // The server's own connection, opened with the options' user.
    server::engine::EngineConnection& connection() { return *connection_; }
    sqlite3* handle() const;
    const ErpServerOptions& options() const { return options_; }
    int schemaVersion() const;

    // A further connection on the same folder for another session user, prepared alike.
    platform::Result<std::unique_ptr<server::engine::EngineConnection>> openConnection(
        const QString& user) const;

private:
    ErpServer(ErpServerOptions options,
              std::unique_ptr<server::engine::EngineConnection> connection);
    ErpServerOptions options_;
    std::unique_ptr<server::engine::EngineConnection> connection_;
};

// Registers on `connection` everything the ERP's database contract offers besides tables: the
// stored functions and procedures, the sequences and the package variables.
void prepareConnection(server::engine::EngineConnection& connection, const QString& rolePassword);

}  // namespace server
