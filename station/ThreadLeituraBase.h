#pragma once

#include "platform/Result.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TF_ProducaoAutomatizada;

// What the station screen asks of its reading thread. The reading thread derives from this
// class; the screen starts it, resets it, tells it to let go of its controller or peripherals
// and asks it to stop, and hears of its end through QThread::finished. A thread object is used
// for one run only and deletes itself after it has finished.
class ThreadLeituraBase : public QThread {
    Q_OBJECT

public:
    explicit ThreadLeituraBase(QObject* parent = nullptr);
    ~ThreadLeituraBase() override;

    // The conveyor supplier of the line the thread serves: "Asuan", "Aplipack", "Torfresma", or
    // anything else for a station with its own barcode reader and scale.
    virtual QString vEsteira() const = 0;
    // Clears the values of the box in hand and the screen's reader and scale fields.
    virtual void LimpaVariaveisLeitura() = 0;
    // The label language of the box; 0 means none.
    virtual void setIdioma(double idioma) = 0;
    // Writes a value to the controller's write tag (only an "Asuan" controller has one).
    virtual void EscreveTagEscrita(const QString& valor) = 0;
    // Closes the connections to the conveyor controller or the peripherals.
    virtual void DesconectarThread() = 0;

    // Whether start() has been called (the thread may have finished since).
    bool iniciada() const;
    void iniciar();
    // Asks the thread to stop after the box in hand; wakes it when it is waiting. The thread
    // asks itself in its clean-up, so a thread that has ended counts as asked.
    void solicitarParada();
    bool paradaSolicitada() const;

protected:
    // Called on the asking thread after the stop request has been set, so that the reading
    // thread's waits wake up and see it.
    virtual void aoSolicitarParada() {}

private:
    bool iniciada_ = false;  // only touched on the screen thread
    // Set once and kept: QThread forgets its interruption request when the run ends.
    std::atomic<bool> parada_{false};
};

// Creates the reading thread for a start of the station. The result holds the new thread, or
// no thread (then the station runs without one and every thread step is skipped), or an error:
// an empty error text means the start was abandoned after the operator had been told why; any
// other text is raised to the error dialog.
using FabricaThreadLeitura =
    std::function<platform::Result<std::unique_ptr<ThreadLeituraBase>>(TF_ProducaoAutomatizada&)>;

// Replaces the factory (an empty function restores the default, which yields no thread).
void definirFabricaThreadLeitura(FabricaThreadLeitura fabrica);
platform::Result<std::unique_ptr<ThreadLeituraBase>> criarThreadLeitura(
    TF_ProducaoAutomatizada& tela);
