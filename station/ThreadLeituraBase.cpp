#include "station/ThreadLeituraBase.h"

#include <mutex>

ThreadLeituraBase::ThreadLeituraBase(QObject* parent) : QThread(parent) {
    // The thread object frees itself once its run is over, on the thread that owns it.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

ThreadLeituraBase::~ThreadLeituraBase() {
    // Whoever deletes a running thread object (the screen that owns it, at the latest) has
    // waited for it; this wait only covers the moment between its end and QThread's own report.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
}

bool ThreadLeituraBase::iniciada() const {
    return iniciada_;
}

void ThreadLeituraBase::iniciar() {
    iniciada_ = true;
    start();
}

void ThreadLeituraBase::solicitarParada() {
    parada_ = true;
    requestInterruption();
    aoSolicitarParada();
}

bool ThreadLeituraBase::paradaSolicitada() const {
    return parada_ || isInterruptionRequested() || isFinished();
}

namespace {

std::mutex& fabricaMutex() {
    static std::mutex m;
    return m;
}

FabricaThreadLeitura& fabricaAtual() {
    static FabricaThreadLeitura fabrica;
    return fabrica;
}

}  // namespace

void definirFabricaThreadLeitura(FabricaThreadLeitura fabrica) {
    std::lock_guard lock(fabricaMutex());
    fabricaAtual() = std::move(fabrica);
}

platform::Result<std::unique_ptr<ThreadLeituraBase>> criarThreadLeitura(
    TF_ProducaoAutomatizada& tela) {
    FabricaThreadLeitura fabrica;
    {
        std::lock_guard lock(fabricaMutex());
        fabrica = fabricaAtual();
    }
    if (!fabrica) {
        return std::unique_ptr<ThreadLeituraBase>();
    }
    return fabrica(tela);
}
