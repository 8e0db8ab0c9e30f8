#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Tells about a wait while it lasts: from `primeiro` after its creation on, and then every
// `intervalo`, another thread calls `aviso` until the object goes. A statement that waits for
// another writer blocks its own thread, so the operator learns of the wait through this one
// instead of only after the wait. `aviso` must be safe to call from another thread.
class VigiaEspera {
public:
    explicit VigiaEspera(std::function<void()> aviso,
                         std::chrono::milliseconds primeiro = std::chrono::milliseconds(1000),
                         std::chrono::milliseconds intervalo = std::chrono::milliseconds(1000));
    ~VigiaEspera();
    VigiaEspera(const VigiaEspera&) = delete;
    VigiaEspera& operator=(const VigiaEspera&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable fim_;
    bool terminado_ = false;
    std::thread vigia_;
};
