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

ErrorPresenter& currentPresenter() {
    static ErrorPresenter presenter;
    return presenter;
}

void present(const QString& text) {
    ErrorPresenter presenter;
    {
        std::lock_guard lock(handlerMutex());
        presenter = currentPresenter();
    }
    if (!presenter) {
        qWarning().noquote() << "Unhandled error:" << text;
        return;
    }
    try {
        presenter(text);
    } catch (...) {
        qWarning().noquote() << "Unhandled error:" << text;
    }
}

}  // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
    std::lock_guard lock(handlerMutex());
    currentHandler() = std::move(handler);
}

void clearUnhandledErrorHandler() {
    setUnhandledErrorHandler({});
}

void setErrorPresenter(ErrorPresenter presenter) {
    std::lock_guard lock(handlerMutex());
    currentPresenter() = std::move(presenter);
}

void handleUnhandledError(const std::exception& error) {
    UnhandledErrorHandler handler;
    {
        std::lock_guard lock(handlerMutex());
        handler = currentHandler();
    }
    if (!handler) {
        present(QString::fromUtf8(error.what()));
        return;
    }
    try {
        handler(error);
    } catch (const std::exception& failure) {
        present(QString::fromUtf8(failure.what()));
    } catch (...) {
        present(QStringLiteral("Erro desconhecido."));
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
