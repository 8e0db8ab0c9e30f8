#include "module/DriverEmbutido.h"

#include "platform/db/Connection.h"
#include "platform/system/Secrets.h"
#include "server/ErpServer.h"

#include <QDir>

#include <memory>

namespace {

const QString kNomeDriver = QStringLiteral("ORACLE");

platform::Result<platform::db::OpenedHandle> abrir(const platform::db::ParameterList& params) {
    using Resultado = platform::Result<platform::db::OpenedHandle>;
    const QString pasta = params.value(QStringLiteral("SERVER NAME")).trimmed();
    if (pasta.isEmpty() || !QDir(pasta).exists()) {
        return Resultado::failure(
            QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified"));
    }
    server::ErpServerOptions opcoes;
    opcoes.dataFolder = pasta;
    opcoes.user = params.value(QStringLiteral("USER NAME")).trimmed().toUpper();
    opcoes.rolePassword = platform::system::rolePassword();
    auto aberto = server::ErpServer::open(opcoes);
    if (!aberto) {
        return Resultado::failure(aberto.error());
    }
    std::shared_ptr<server::ErpServer> servidor = std::move(aberto).value();
    return platform::db::OpenedHandle{servidor->handle(),
                                      [servidor]() mutable { servidor.reset(); }};
}

}  // namespace

void registrarDriverEmbutido() {
    platform::db::registerDriver(kNomeDriver, abrir);
}

void removerDriverEmbutido() {
    platform::db::unregisterDriver(kNomeDriver);
}
