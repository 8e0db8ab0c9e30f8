/*
 * Drives the module's life in the host. Loading runs Iniciar, which makes or checks the
 * application object, builds the error dialog, data module, printer lock and database servers, and
 * then marks the state Carregado. DBSync lends the host's connection and moves the state to
 * Sincronizado, which opening the station requires. Finalizar marks Finalizado, closes an open
 * station and frees everything in order. Descarregar drops the module's own application at unload,
 * and one std::mutex guards the state throughout.
 */
#include "module/Modulo.h"

#include "database/DataModuleLibrary.h"
#include "database/RotinasBanco.h"
#include "dialogs/TF_Erro.h"
#include "dialogs/TratamentoErro.h"
#include "labels/SecaoImpressao.h"
#include "module/DriverEmbutido.h"
#include "platform/system/Boundary.h"
#include "platform/system/DateFormat.h"
#include "station/Globais.h"
#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"

#include <QApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>

#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

TF_Erro* F_Erro = nullptr;
TDataModule_Library* DataModule_Library = nullptr;

namespace Modulo {

namespace {

// Function-local statics are built on first call, so the state and its lock exist even when
// Iniciar runs from the load-time constructor.
std::mutex& guarda() {
    static std::mutex m;
    return m;
}

Estado& estadoAtual() {
    // Starts as Falhou, so until Iniciar finishes, every export refuses as after a failed start.
    static Estado e = Estado::Falhou;
    return e;
}

std::unique_ptr<QMutex>& trava() {
    static std::unique_ptr<QMutex> t;
    return t;
}

// The application object the module made because the host had none.
std::unique_ptr<QApplication>& aplicacaoPropria() {
    static std::unique_ptr<QApplication> app;
    return app;
}

// A host application without widgets throws here, stopping the start-up before any shared object
// is made.
void garantirAplicacao() {
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            throw std::runtime_error(
                "The host's application object has no screens; the station cannot be shown.");
        }
        return;
    }
    // These are static because QApplication keeps using argc and argv for its whole life.
    static int argc = 1;
    static char nome[] = "korva-producao-automatizada";
    static char* argv[] = {nome, nullptr};
    aplicacaoPropria() = std::make_unique<QApplication>(argc, argv);
}

void exigirSincronizado(const char* exportacao) {
    switch (estado()) {
        case Estado::Sincronizado:
            return;
        case Estado::Carregado:
            throw std::runtime_error(std::string(exportacao) +
                                     ": the host has not lent its connection yet (call DBSync "
                                     "first).");
        case Estado::Finalizado:
            throw std::runtime_error(std::string(exportacao) +
                                     ": the module was released by LibExit; load it again.");
        case Estado::Falhou:
            throw std::runtime_error(std::string(exportacao) +
                                     ": the module could not start (see the log).");
    }
}

void instalarTratadorErros() {
    auto tratar = [](const std::exception& erro) {
        if (F_Erro) {
            F_Erro->Translate(erro);
        }
    };
    platform::system::setUnhandledErrorHandler(tratar);
}

}  // namespace

// Takes guarda, which is not recursive, so code already holding it reads estadoAtual directly
// instead.
Estado estado() {
    std::lock_guard lock(guarda());
    return estadoAtual();
}

// Null until Iniciar has created the lock.
QMutex* TravaImpressora() {
    return trava().get();
}

void Iniciar() {
    try {
        garantirAplicacao();
        RotinasDialogos rotinas;
        // The dialog gets functions that query the database when called, not values read now.
        rotinas.EmpresaAtual = [] { return EmpresaAtual(); };
        rotinas.NomeEmpresa = [](double codigo) { return NomeEmpresa(codigo); };
        rotinas.DataHoraServidor = [] { return DataHoraServidor(); };
        F_Erro = new TF_Erro(rotinas);
        instalarApresentacaoErros();
        DataModule_Library = new TDataModule_Library();
        DataModule_Library->definirInstalacaoTratadorErros(instalarTratadorErros);
        platform::system::setShortDateFormat(QStringLiteral("dd/MM/yyyy"));
        MensagensErro::Carregar();
        trava() = std::make_unique<QMutex>();
        DefinirSecaoImpressaoEtiqueta(trava().get());
        registrarDriverEmbutido();
        // Each start of the station reads its line through a real reading thread.
        usarThreadLeituraReal(PassosCaixaPadrao());
        // Carregado is set only after every step has succeeded; any exception leaves the state at
        // Falhou.
        std::lock_guard lock(guarda());
        estadoAtual() = Estado::Carregado;
    } catch (const std::exception& e) {
        qCritical().noquote() << "The station module could not start:" << e.what();
        std::lock_guard lock(guarda());
        estadoAtual() = Estado::Falhou;
    }
}

void Finalizar() {
    {
        // The state changes before the teardown, so an export arriving meanwhile is refused, and a
        // second LibExit throws.
        std::lock_guard lock(guarda());
        if (estadoAtual() == Estado::Finalizado) {
            throw std::runtime_error("LibExit: the module was already released.");
        }
        estadoAtual() = Estado::Finalizado;
    }
    // A station still open is closed first: its reading thread ends (the close waits for it
    // while serving the calls the thread hands over) before the objects it uses go away.
    if (TF_ProducaoAutomatizada* tela = F_ProducaoAutomatizada.data()) {
        // If closing destroys the window, the QPointer turns null and the delete does nothing.
        QPointer<TF_ProducaoAutomatizada> aberta(tela);
        aberta->close();
        delete aberta.data();
    }
    F_ProducaoAutomatizada = nullptr;
    ThreadLeitura = nullptr;
    definirFabricaThreadLeitura({});
    platform::system::clearUnhandledErrorHandler();
    platform::system::setErrorPresenter({});
    // Each reference is cleared before its delete, so code run by a destructor finds null, not a
    // dying object.
    TF_Erro* erro = F_Erro;
    F_Erro = nullptr;
    delete erro;
    TDataModule_Library* dados = DataModule_Library;
    DataModule_Library = nullptr;
    delete dados;
    removerDriverEmbutido();
    // A call a thread queued for the screen thread just before it ended (an answer to a
    // controller, the dialog of a failed cycle) must not outlive the module's code: the host
    // unloads the module next, and the call would be run or destroyed after that.
    platform::system::discardMainThreadCalls();
}

void Descarregar() {
    MensagensErro::Descarregar();
    if (estado() == Estado::Finalizado) {
        // Runs only after LibExit, when nothing built on the application remains; a host-provided
        // application leaves this pointer empty.
        aplicacaoPropria().reset();
    }
}

void DBSync(void* handle) {
    {
        std::lock_guard lock(guarda());
        // Carregado and Sincronizado are both accepted, so DBSync may lend a connection again. The
        // data module call runs outside the lock, and if it throws, the state stays unchanged.
        if (estadoAtual() == Estado::Finalizado || estadoAtual() == Estado::Falhou) {
            throw std::runtime_error(estadoAtual() == Estado::Finalizado
                                         ? "DBSync: the module was released by LibExit."
                                         : "DBSync: the module could not start (see the log).");
        }
    }
    DataModule_Library->DBSync(handle);
    std::lock_guard lock(guarda());
    estadoAtual() = Estado::Sincronizado;
}

void AbrirProducaoAutomatizada(bool modal) {
    exigirSincronizado("Ex_F_ProducaoAutomatizada");
    QPointer<TF_ProducaoAutomatizada> tela = new TF_ProducaoAutomatizada();
    F_ProducaoAutomatizada = tela;

    QDateTime servidor;
    try {
        servidor = DataHoraServidor();
    } catch (...) {
        // Without the server time, the window is deleted and the error passes on to the host.
        delete tela.data();
        throw;
    }
    // The server's clock has whole seconds, so the local clock is compared at that precision.
    QDateTime local = QDateTime::currentDateTime();
    // Drops the milliseconds: 10:15:30.742 becomes 10:15:30.
    local.setTime(QTime(local.time().hour(), local.time().minute(), local.time().second()));

    // A non-modal station is shown at once, without the clock check, and stays open after the
    // return.
    if (!modal) {
        tela->show();
        return;
    }
    // For example, server 08:00:00 and local 11:00:00 differ by 10800 s and the station is still
    // shown; one second more shows the warning instead.
    const qint64 diferenca = std::llabs(servidor.secsTo(local));
    constexpr qint64 kTresHoras = 3 * 3600;  // 0.125 of a day
    if (diferenca <= kTresHoras) {
        tela->setWindowModality(Qt::ApplicationModal);
        QEventLoop espera;
        // The loop ends when the window is destroyed; the QPointer is then null, so the final
        // delete does nothing.
        QObject::connect(tela.data(), &QObject::destroyed, &espera, &QEventLoop::quit);
        tela->show();
        espera.exec();
    } else {
        QMessageBox::warning(nullptr, QCoreApplication::translate("Modulo", "Aviso"),
                             QCoreApplication::translate("Modulo", kAvisoRelogio), QMessageBox::Ok);
    }
    delete tela.data();
}

}  // namespace Modulo
