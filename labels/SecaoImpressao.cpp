#include "labels/SecaoImpressao.h"

#include <atomic>
#include <new>

namespace {

// The lock padded to a cache line of its own, so that the threads that take it do not share
// the line with unrelated data.
struct alignas(64) TravaAlinhada {
    QMutex trava;
};

QMutex& travaPropria() {
    static TravaAlinhada t;
    return t.trava;
}

std::atomic<QMutex*>& travaDefinida() {
    static std::atomic<QMutex*> t{nullptr};
    return t;
}

}  // namespace

void DefinirSecaoImpressaoEtiqueta(QMutex* trava) {
    travaDefinida().store(trava, std::memory_order_release);
}

QMutex& SecaoImpressaoEtiqueta() {
    QMutex* t = travaDefinida().load(std::memory_order_acquire);
    return t != nullptr ? *t : travaPropria();
}
