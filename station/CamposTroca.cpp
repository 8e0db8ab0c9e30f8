#include "station/CamposTroca.h"

QString CamposTroca::ler(Campo campo) const {
    std::lock_guard lock(mutex_);
    return valores_[campo];
}

void CamposTroca::gravar(Campo campo, const QString& texto) {
    {
        std::lock_guard lock(mutex_);
        valores_[campo] = texto;
    }
    mudou_.notify_all();
}

void CamposTroca::limparSeIgual(Campo campo, const QString& texto) {
    {
        std::lock_guard lock(mutex_);
        if (valores_[campo] != texto) {
            return;
        }
        valores_[campo].clear();
    }
    mudou_.notify_all();
}

CamposTroca::Valores CamposTroca::instantaneo() const {
    std::lock_guard lock(mutex_);
    return valores_;
}

std::optional<CamposTroca::Valores> CamposTroca::aguardar(
    const std::function<bool(const Valores&)>& pronto, const std::function<bool()>& parar,
    std::optional<std::chrono::milliseconds> limite) {
    std::unique_lock lock(mutex_);
    const auto fim =
        std::chrono::steady_clock::now() + limite.value_or(std::chrono::milliseconds(0));
    for (;;) {
        if (pronto(valores_)) {
            return valores_;
        }
        if (parar && parar()) {
            return std::nullopt;
        }
        if (!limite) {
            mudou_.wait(lock);
        } else if (mudou_.wait_until(lock, fim) == std::cv_status::timeout) {
            // One last look: a write may have come together with the deadline.
            if (pronto(valores_)) {
                return valores_;
            }
            return std::nullopt;
        }
    }
}

void CamposTroca::despertar() {
    {
        // Taking the lock orders this wake-up after any waiter's look at its stop condition, so
        // a stop request set before this call is never missed.
        std::lock_guard lock(mutex_);
    }
    mudou_.notify_all();
}
