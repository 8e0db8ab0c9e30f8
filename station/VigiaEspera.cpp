/*
 * Runs a helper thread that calls `aviso` after `primeiro` and then every `intervalo`; the
 * destructor sets `terminado_` under the mutex, wakes the thread and joins it.
 */
#include "station/VigiaEspera.h"

VigiaEspera::VigiaEspera(std::function<void()> aviso, std::chrono::milliseconds primeiro,
                         std::chrono::milliseconds intervalo) {
    vigia_ = std::thread([this, aviso = std::move(aviso), primeiro, intervalo] {
        std::unique_lock lock(mutex_);
        auto proximo = std::chrono::steady_clock::now() + primeiro;
        // Deadlines advance from the previous deadline, so a slow `aviso` does not shift the
        // schedule, and the mutex is released while `aviso` runs.
        while (!fim_.wait_until(lock, proximo, [this] { return terminado_; })) {
            lock.unlock();
            aviso();
            lock.lock();
            proximo += intervalo;
        }
    });
}

VigiaEspera::~VigiaEspera() {
    {
        std::lock_guard lock(mutex_);
        terminado_ = true;
    }
    fim_.notify_all();
    vigia_.join();
}
