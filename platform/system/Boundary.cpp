#include "platform/system/Boundary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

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

bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// A worker thread that was asked to stop does not wait for the main thread any longer.
bool currentThreadAskedToStop() {
    QThread* thread = QThread::currentThread();
    return thread != nullptr && thread->isInterruptionRequested();
}

// The calls runOnMainThread queues are addressed to this object, which lives on the main
// thread, rather than to the application object: the application outlives a module that is
// unloaded, and a call still queued when the module goes would be destroyed by code that is no
// longer there. Deleting the object drops what is queued for it.
std::mutex& receiverMutex() {
    static std::mutex m;
    return m;
}

QObject*& receiverSlot() {
    static QObject* receiver = nullptr;
    return receiver;
}

}  // namespace

bool runOnMainThread(std::function<void()> body, bool wait, const std::function<bool()>& cancel) {
    if (onMainThread()) {
        atBoundary(body);
        return true;
    }
    struct Estado {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
    };
    auto estado = std::make_shared<Estado>();
    {
        // The object is made on this thread and pushed to the main one, the only way Qt lets
        // a thread give an object away; the lock keeps a discard from deleting it meanwhile.
        std::lock_guard lock(receiverMutex());
        QObject*& receiver = receiverSlot();
        if (receiver == nullptr) {
            receiver = new QObject;
            receiver->moveToThread(QCoreApplication::instance()->thread());
        }
        QMetaObject::invokeMethod(
            receiver,
            [estado, body = std::move(body)] {
                atBoundary(body);
                {
                    std::lock_guard lock(estado->mutex);
                    estado->ran = true;
                }
                estado->done.notify_all();
            },
            Qt::QueuedConnection);
    }
    if (!wait) {
        return false;
    }
    std::unique_lock lock(estado->mutex);
    while (!estado->ran) {
        if (cancel && cancel()) {
            return false;
        }
        estado->done.wait_for(lock, std::chrono::milliseconds(100));
    }
    return true;
}

void discardMainThreadCalls() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(receiverMutex());
        receiver = std::exchange(receiverSlot(), nullptr);
    }
    if (receiver == nullptr) {
        return;
    }
    if (onMainThread()) {
        delete receiver;
    } else {
        receiver->deleteLater();
    }
}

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
    if (!onMainThread()) {
        // The exception object belongs to the raising thread's catch; the main thread gets its
        // own reference to the one in flight, or a copy of the text when none is.
        std::exception_ptr emVoo = std::current_exception();
        if (!emVoo) {
            emVoo = std::make_exception_ptr(std::runtime_error(error.what()));
        }
        handleUnhandledError(emVoo);
        return;
    }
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
    if (!onMainThread()) {
        runOnMainThread([error] { handleUnhandledError(error); }, true, currentThreadAskedToStop);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        handleUnhandledError(e);
    } catch (...) {
        handleUnhandledError(std::runtime_error("Erro desconhecido."));
    }
}

}  // namespace platform::system
