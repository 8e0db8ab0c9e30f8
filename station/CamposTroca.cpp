/*
 * Keeps the shared fields and three bounded queues that the screen thread fills and the reading
 * thread consumes, all under one mutex with one condition variable. Each change to a field or
 * queue wakes every waiter after the lock is released, except esvaziar, which wakes no one. Each
 * wait loops on its condition, so a wake-up that finds nothing ready only leads to another look.
 */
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
    // Notifying after the lock is released lets a woken thread take the mutex at once instead of
    // blocking on it again.
    mudou_.notify_all();
}

void CamposTroca::limparSeIgual(Campo campo, const QString& texto) {
    {
        std::lock_guard lock(mutex_);
        // A field that holds another text is left alone, and no waiter is woken for it.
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
    // The deadline is fixed once, before the loop, so wake-ups that find nothing ready do not
    // extend it: with a 500 ms limit the wait ends about 500 ms after the call.
    const auto fim =
        std::chrono::steady_clock::now() + limite.value_or(std::chrono::milliseconds(0));
    for (;;) {
        // pronto is checked before parar, so fields that are ready win over a stop request seen at
        // the same moment.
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

bool CamposTroca::enfileirar(Fila fila, TextoRecebido texto) {
    bool aceito = true;
    {
        std::lock_guard lock(mutex_);
        EstadoFila& f = filas_[fila];
        // At kLimiteFila texts the new text is dropped, not an old one: the queue keeps the 64
        // oldest, and ultimoPerdido holds only the newest text lost.
        if (f.textos.size() >= static_cast<std::size_t>(kLimiteFila)) {
            ++f.perdidos;
            f.ultimoPerdido = texto.texto;
            aceito = false;
        } else {
            f.textos.push_back(std::move(texto));
        }
    }
    mudou_.notify_all();
    return aceito;
}

std::optional<CamposTroca::Retirada> CamposTroca::retirar(Fila fila,
                                                          const std::function<bool()>& parar) {
    std::unique_lock lock(mutex_);
    EstadoFila& f = filas_[fila];
    for (;;) {
        // A call that reports losses returns without a text; the queued texts then come out one
        // per call.
        if (!f.textos.empty() || f.perdidos > 0) {
            Retirada r;
            // A loss is reported at the next take, ahead of the texts still queued.
            if (f.perdidos > 0) {
                r.perdidos = f.perdidos;
                r.ultimoPerdido = f.ultimoPerdido;
                f.perdidos = 0;
                f.ultimoPerdido.clear();
            } else {
                r.texto = std::move(f.textos.front());
                f.textos.pop_front();
            }
            return r;
        }
        if (parar && parar()) {
            return std::nullopt;
        }
        mudou_.wait(lock);
    }
}

void CamposTroca::esvaziar(Fila fila) {
    std::lock_guard lock(mutex_);
    // Resets both the texts and the loss count, so a pending loss is no longer reported.
    filas_[fila] = EstadoFila();
}

qsizetype CamposTroca::tamanho(Fila fila) const {
    std::lock_guard lock(mutex_);
    // Counts queued texts only; a pending loss is not included.
    return static_cast<qsizetype>(filas_[fila].textos.size());
}
