#include "platform/system/Boundary.h"

#include <QDebug>

#include <mutex>
#include <stdexcept>

namespace platform::system {

namespace {

std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}

UnhandledErrorHandler& currentHandler() {
    static UnhandledErrorHandler handler;
    return handler;
}

}  // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    std::lock_guard lock(handlerMutex());
    currentHandler() = std::move(handler);
}

void clearUnhandledErrorHandler() {
    setUnhandledErrorHandler({});
}

bool hasUnhandledErrorHandler() {
    std::lock_guard lock(handlerMutex());
    return static_cast<bool>(currentHandler());
}

void handleUnhandledError(const std::exception& error) {
    UnhandledErrorHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = currentHandler();
    }
    if (!handler) {
        qWarning().noquote() << "Unhandled error:" << QString::fromUtf8(error.what());
        return;
    }
    try {
        handler(error);
    } catch (const std::exception& failure) {
        qWarning().noquote() << "The error handler failed:" << QString::fromUtf8(failure.what());
    } catch (...) {
        qWarning() << "The error handler failed.";
    }
}

void handleUnhandledError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        handleUnhandledError(e);
    } catch (...) {
        handleUnhandledError(std::runtime_error("Erro desconhecido."));
    }
}

}  // namespace platform::system
