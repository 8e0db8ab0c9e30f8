#include "database/DataModuleLibrary.h"
#include "dialogs/TF_Erro.h"
#include "module/Modulo.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/system/DateFormat.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "station/Globais.h"
#include "station/MensagensErro.h"
#include "station/ThreadLeitura.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Returns true as soon as condicao holds, so a condition already true costs no wait; returns false
// once more than 5000 ms have passed without it.
bool aguardarAte(const std::function<bool()>& condicao) {
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        if (relogio.elapsed() > 5000) {
            return false;
        }
        // Handles queued events for up to 10 ms; the 1 ms sleep keeps the loop from spinning when
        // the queue is empty.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace

TEST(Modulo, StartUpCreatesTheSharedObjectsAndLibExitEmptiesEveryReference) {
    // Static because QApplication requires argc and argv to stay valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "host";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The same station name is given to seedDemoPlant below, and the variable is removed again at
    // the end of the test.
    qputenv("ClientName", "ESTACAO01");

    Modulo::Iniciar();
    ASSERT_EQ(Modulo::estado(), Modulo::Estado::Carregado);
    EXPECT_NE(F_Erro, nullptr);
    EXPECT_NE(DataModule_Library, nullptr);
    EXPECT_NE(Modulo::TravaImpressora(), nullptr);
    EXPECT_EQ(MensagensErro::Todas().size(), 35);
    EXPECT_EQ(platform::system::shortDate(QDate(2026, 12, 5)), QStringLiteral("05/12/2026"));
    // Iniciar does not connect; the database is only reached after DBSync.
    EXPECT_FALSE(DataModule_Library->Database1().isConnected());

    // A station is open with its reading thread running (a conveyor line whose controller has
    // not connected yet) when the host calls LibExit.
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    server::ErpServerOptions opcoes;
    opcoes.dataFolder = pasta.path();
    opcoes.user = QString::fromLatin1(server::kDemoOperator);
    auto aberto = server::ErpServer::open(opcoes);
    ASSERT_TRUE(aberto.ok()) << aberto.error().toStdString();
    std::unique_ptr<server::ErpServer> servidor = std::move(aberto).value();
    server::seedDemoPlant(servidor->connection(), QStringLiteral("ESTACAO01"));
    // Listening on port 0 gets a free port, and the block closes the listener at once. The line's
    // controller port therefore has nothing behind it, and the reading thread keeps running while
    // it waits to connect.
    quint16 porta = 0;
    {
        QTcpServer livre;
        ASSERT_TRUE(livre.listen(QHostAddress::LocalHost, 0));
        porta = livre.serverPort();
    }
    {
        // The scope destroys the query and the host connection before the module is handed the
        // server.
        platform::db::Connection host(QStringLiteral("HOST"));
        host.attach(servidor->handle());
        platform::db::Query q(host);
        q.setSql(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                                "where id_linha_producao = 3")
                     .arg(porta));
        q.execute();
    }
    // DBSync must come before the screen is opened; opening first throws.
    Modulo::DBSync(servidor->handle());
    Modulo::AbrirProducaoAutomatizada(false);
    ASSERT_FALSE(F_ProducaoAutomatizada.isNull());
    // QPointer turns null when the widget is destroyed, so the screen's deletion can be checked
    // after Finalizar without a dangling pointer.
    QPointer<TF_ProducaoAutomatizada> tela = F_ProducaoAutomatizada;
    ASSERT_TRUE(aguardarAte([&] { return tela->isVisible(); }));
    ASSERT_TRUE(tela->selecionarLinha(3));
    tela->btnInicioClick();
    // Captured before Finalizar so its destruction can still be observed after the global is
    // cleared.
    QPointer<ThreadLeituraBase> thread = ThreadLeitura;
    ASSERT_FALSE(thread.isNull());
    ASSERT_NE(qobject_cast<TThreadLeitura*>(thread.data()), nullptr);
    ASSERT_TRUE(aguardarAte([&] { return thread->isRunning(); }));

    Modulo::Finalizar();
    EXPECT_EQ(F_Erro, nullptr);
    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_TRUE(F_ProducaoAutomatizada.isNull());
    EXPECT_TRUE(ThreadLeitura.isNull());
    EXPECT_TRUE(tela.isNull());
    // The thread may be deleted only after it stops, so this check waits instead of testing once.
    EXPECT_TRUE(aguardarAte([&] { return thread.isNull(); }));
    EXPECT_EQ(Modulo::estado(), Modulo::Estado::Finalizado);
    // After Finalizar the module refuses both a second Finalizar and a new opening.
    EXPECT_THROW(Modulo::Finalizar(), std::exception);
    EXPECT_THROW(Modulo::AbrirProducaoAutomatizada(false), std::exception);
    // The server is released only after the module has let go of its handle.
    servidor.reset();
    qunsetenv("ClientName");
}
