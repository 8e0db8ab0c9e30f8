/*
 * Runs one label job on its own thread and holds the process-wide settings that jobs share. These
 * are the message shower, guarded by a mutex, and the pause after a print, an atomic. CriarEtq
 * builds a generator and starts it. run takes the print section unless the job spools, numbers the
 * box if needed, prints and pauses. It then releases the section and signals the end through
 * marcarTerminado, which aguardarTermino waits on. Failures inside run are caught there and shown
 * or logged.
 */
#include "labels/GeraEtiquetaTesteira.h"

#include "dialogs/TF_MensagemPadrao.h"
#include "labels/NumeroCaixa.h"
#include "labels/SecaoImpressao.h"
#include "labels/TextosEtiqueta.h"

#include <QDebug>
#include <QMutex>
#include <QtGlobal>

#include <exception>

namespace {

std::mutex& guardaExibidor() {
    static std::mutex m;
    return m;
}

ExibidorMensagemEtiqueta& exibidorAtual() {
    static ExibidorMensagemEtiqueta e;
    return e;
}

// 800 ms unless the environment variable KORVA_LABEL_PAUSE_MS names another pause: a program
// that loads the module (a line runner, a benchmark) cannot reach DefinirPausaAposImpressao.
int pausaInicial() {
    bool numero = false;
    const int ms = qEnvironmentVariableIntValue("KORVA_LABEL_PAUSE_MS", &numero);
    // A non-numeric or negative value falls back to 800; for example, 250 gives 250, while -5 or
    // abc gives 800.
    return numero && ms >= 0 ? ms : 800;
}

std::atomic<int>& pausa() {
    // The environment is read once, on first use, and DefinirPausaAposImpressao replaces the value
    // afterwards.
    static std::atomic<int> ms{pausaInicial()};
    return ms;
}

}  // namespace

ExibidorMensagemEtiqueta DefinirExibidorMensagemEtiqueta(ExibidorMensagemEtiqueta exibidor) {
    std::lock_guard lock(guardaExibidor());
    // The swap happens under the lock, so a concurrent MostrarMensagem copies either the old
    // shower or the new one, whole.
    ExibidorMensagemEtiqueta anterior = std::move(exibidorAtual());
    exibidorAtual() = std::move(exibidor);
    return anterior;
}

int DefinirPausaAposImpressao(int milissegundos) {
    // Negative pauses are stored as 0; for example, -100 stores 0 and returns the previous pause.
    return pausa().exchange(milissegundos < 0 ? 0 : milissegundos);
}

int PausaAposImpressao() {
    return pausa().load();
}

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq) : etiqueta(etq) {
    const QString nome = etq.dataBaseName.trimmed();
    // For example, "  erp  " becomes "erp", and a blank name becomes "data_base".
    dataBaseNameThread = nome.isEmpty() ? QStringLiteral("data_base") : nome;
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() {
    // The body may still be finishing its last statement after the flag was seen.
    wait();
}

void TGeraEtiquetaTesteira::aguardarTermino() {
    std::unique_lock lock(mutex_);
    // The predicate returns at once if the job has already ended and guards against spurious
    // wakeups.
    fim_.wait(lock, [this] { return terminado_.load(std::memory_order_acquire); });
}

void TGeraEtiquetaTesteira::marcarTerminado() {
    {
        std::lock_guard lock(mutex_);
        // The store happens under mutex_, so a waiter cannot test the flag and start waiting
        // between the store and the notify, which would lose the wake-up.
        terminado_.store(true, std::memory_order_release);
    }
    fim_.notify_all();
}

void TGeraEtiquetaTesteira::run() {
    QMutex* trava = nullptr;
    try {
        // Spooled jobs skip the shared print section, so only direct prints are serialized across
        // generators.
        if (!etiqueta.usaSpoolImpressora) {
            trava = &SecaoImpressaoEtiqueta();
            trava->lock();
        }
        terminado_.store(false, std::memory_order_release);
        if (etiqueta.numeroCaixa.isEmpty()) {
            etiqueta.numeroCaixa = GerarNumeroCaixa();
        }
        ImprimirEtiqueta();
        fimImpressao = std::chrono::steady_clock::now();
        // The pause runs only after a printed label and while the section is still held, so the
        // next direct print also waits for it.
        if (etiquetaImpressa) {
            msleep(static_cast<unsigned long>(PausaAposImpressao()));
        }
    } catch (const std::exception& e) {
        // A label that was not printed must not pass unnoticed: the operator sees why.
        try {
            mostrar(QString::fromUtf8(e.what()), 20, true);
        } catch (...) {
            qWarning().noquote() << "Label job failed:" << e.what();
        }
    } catch (...) {
        qWarning() << "Label job failed with an unknown error";
    }
    // The section is released after a print or a caught failure, before the end is signalled.
    if (trava != nullptr) {
        trava->unlock();
    }
    marcarTerminado();
}

QString TGeraEtiquetaTesteira::GerarNumeroCaixa() {
    return ::GerarNumeroCaixa(etiqueta.idLinhaProducao, dataBaseNameThread,
                              &etiqueta.codigoFabricaCodBar);
}

void TGeraEtiquetaTesteira::MostrarMensagem() {
    ExibidorMensagemEtiqueta exibidor;
    {
        std::lock_guard lock(guardaExibidor());
        exibidor = exibidorAtual();
    }
    if (exibidor) {
        // The shower is copied out and called without the lock, so a message box waiting for the
        // operator does not block DefinirExibidorMensagemEtiqueta.
        exibidor(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
    } else {
        // The box is shown on the screen thread while this thread waits for the operator.
        ExibeMensagemPadrao(mensagemSincronizada, tamanhoFonteMsg, disparaSomErro);
    }
}

void TGeraEtiquetaTesteira::mostrar(const QString& texto, int tamanho, bool som) {
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanho;
    disparaSomErro = som;
    MostrarMensagem();
}

platform::Result<std::unique_ptr<TGeraEtiquetaTesteira>> CriarEtq(const TEtiqueta& etq) {
    using R = platform::Result<std::unique_ptr<TGeraEtiquetaTesteira>>;
    try {
        auto gerador = std::make_unique<TGeraEtiquetaTesteira>(etq);
        gerador->start();
        // A thread that has already finished counts as started; only one that is neither running
        // nor finished is a failure.
        if (!gerador->isRunning() && !gerador->isFinished()) {
            return R::failure(QStringLiteral("The label generator thread could not start."));
        }
        return gerador;
    } catch (const std::exception& e) {
        return R::failure(QString::fromUtf8(e.what()));
    }
}
