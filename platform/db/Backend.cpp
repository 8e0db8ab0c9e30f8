#include "platform/db/Backend.h"

#include "platform/db/DbError.h"

#include <mutex>
#include <utility>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::db {

namespace {

// Registration order decides between backends that both claim a name, so both registries keep
// their entries in order.
struct Registries {
    std::mutex mutex;
    std::vector<std::pair<QString, Backend>> backends;
    std::vector<std::pair<QString, HandleAdopter>> adopters;
};

Registries& registries() {
    static Registries instance;
    return instance;
}

template <typename T>
void put(std::vector<std::pair<QString, T>>& list, const QString& name, T entry) {
    const QString key = name.toLower();
    for (auto& [existing, value] : list) {
        if (existing == key) {
            value = std::move(entry);
            return;
        }
    }
    list.emplace_back(key, std::move(entry));
}

}  // namespace

void SessionBackend::reconnect() {
    throw DbError(QStringLiteral("The connection to %1 cannot be made again.").arg(serverName()));
}

void registerBackend(const QString& name, Backend backend) {
    auto& r = registries();
    std::lock_guard lock(r.mutex);
    put(r.backends, name, std::move(backend));
}

void unregisterBackend(const QString& name) {
    auto& r = registries();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.backends, [&](const auto& entry) { return entry.first == name.toLower(); });
}

platform::Result<std::shared_ptr<SessionBackend>> openBackendSession(const ParameterList& params) {
    using R = platform::Result<std::shared_ptr<SessionBackend>>;
    const QString server = params.value(QStringLiteral("SERVER NAME")).trimmed();
    Backend chosen;
    {
        auto& r = registries();
        std::lock_guard lock(r.mutex);
        for (const auto& [name, backend] : r.backends) {
            if (backend.serves && backend.serves(server)) {
                chosen = backend;
                break;
            }
        }
    }
    if (!chosen.open) {
        return R::failure(
            QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier specified"));
    }
    return chosen.open(params);
}

void registerHandleAdopter(const QString& name, HandleAdopter adopter) {
    auto& r = registries();
    std::lock_guard lock(r.mutex);
    put(r.adopters, name, std::move(adopter));
}

std::shared_ptr<SessionBackend> adoptHandle(void* handle) {
    if (!handle) {
        throw DbError(QStringLiteral("Invalid database handle: none was given."));
    }
    std::vector<HandleAdopter> adopters;
    {
        auto& r = registries();
        std::lock_guard lock(r.mutex);
        for (const auto& entry : r.adopters) {
            adopters.push_back(entry.second);
        }
    }
    for (const auto& adopt : adopters) {
        if (auto session = adopt(handle)) {
            return session;
        }
    }
    throw DbError(QStringLiteral("Invalid database handle."));
}

bool readForeignMemory(const void* address, void* out, std::size_t size) {
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    // The kernel reads the memory for the pipe and reports EFAULT for unmapped memory instead
    // of faulting the process. The raw system call, not the C library's write: memory checkers
    // watch the latter and would report the very probe that keeps a bad handle from being read.
    const auto written = static_cast<ssize_t>(syscall(SYS_write, fds[1], address, size));
    const bool ok = written == static_cast<ssize_t>(size) &&
                    read(fds[0], out, size) == static_cast<ssize_t>(size);
    close(fds[0]);
    close(fds[1]);
    return ok;
}

}  // namespace platform::db
