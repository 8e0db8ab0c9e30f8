#pragma once

#include "labels/Etiqueta.h"
#include "platform/Result.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The label generator: a worker thread that prints one label job and ends. The creator fills
// a TEtiqueta, starts a generator with CriarEtq and waits for it with aguardarTermino() (which
// blocks on the job's end). The generator numbers the box when the job has no number, prints
// the label with the job's layout, and shows failures in the standard message box on the
// screen thread while it waits. It writes nothing about the box into the database.
class TGeraEtiquetaTesteira : public QThread {
    Q_OBJECT

public:
    // Use CriarEtq; the generator is built with its job already copied in.
    explicit TGeraEtiquetaTesteira(const TEtiqueta& etq);
    ~TGeraEtiquetaTesteira() override;

    // The generator's own copy of the job.
    TEtiqueta etiqueta;
    // Connection of all its statements: the job's dataBaseName trimmed, or "data_base".
    QString dataBaseNameThread;
    // The label was printed; set by ImprimirEtiqueta.
    bool etiquetaImpressa = false;
    // Direct-to-port mode of an export layout during one print.
    bool Impressaodll = false;
    // The message MostrarMensagem shows, its font size and whether the error sound plays.
    QString mensagemSincronizada;
    int tamanhoFonteMsg = 0;
    bool disparaSomErro = false;

    // When ImprimirEtiqueta returned (the end of the print); read by the creator after the
    // job's end, for timing.
    std::chrono::steady_clock::time_point fimImpressao;

    // Whether the job has finished (written last by the generator, with release order).
    bool FprocessoTerminado() const { return terminado_.load(std::memory_order_acquire); }
    // Blocks the calling thread until the job has finished.
    void aguardarTermino();

    // The next box number for the job's line (on dataBaseNameThread), or empty text.
    QString GerarNumeroCaixa();
    // Prints the job's label once with its layout; true when printed.
    bool ImprimirEtiqueta();
    // Shows mensagemSincronizada in the standard message box on the screen thread and returns
    // when the operator has closed it.
    void MostrarMensagem();

    // Sets the message fields and shows the message.
    void mostrar(const QString& texto, int tamanho, bool som);

    // The file roads of an export layout's print file: copied to the job's port (0 printed,
    // 1 failed) or queued on a printer, the module's current printer when `impressora` is empty
    // (0 queued, else the print system's error code). Failures are shown to the operator.
    int ImprimeArquivoPorta(const QString& arquivo, const QString& porta);
    int ImprimeArquivoSpooler(const QString& arquivo, const QString& impressora = QString());

protected:
    // Execute: the thread body.
    void run() override;

private:
    void marcarTerminado();

    std::atomic<bool> terminado_{false};
    std::mutex mutex_;
    std::condition_variable fim_;
};

// Creates a generator with a copy of the job and starts it; its body begins only after the copy
// is complete. The creator waits with aguardarTermino() and then releases the generator.
platform::Result<std::unique_ptr<TGeraEtiquetaTesteira>> CriarEtq(const TEtiqueta& etq);

// How messages of the label side reach the operator. The default shows the standard message
// box (ExibeMensagemPadrao) on the screen thread and waits for the operator; tests capture the
// messages instead. An empty function restores the default. Returns the one that was in place.
using ExibidorMensagemEtiqueta = std::function<void(const QString& texto, int tamanho, bool som)>;
ExibidorMensagemEtiqueta DefinirExibidorMensagemEtiqueta(ExibidorMensagemEtiqueta exibidor);

// The pause after a printed label, 800 ms, which gives the printer time before the next job.
// Benchmarks and tests may shorten it; returns the previous value. The environment variable
// KORVA_LABEL_PAUSE_MS sets the pause a process starts with.
int DefinirPausaAposImpressao(int milissegundos);
int PausaAposImpressao();
