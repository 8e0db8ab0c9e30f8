#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace platform::system {

// Exceptions must never cross Qt's event loop. Every handler that the event loop enters
// (slots, event overrides, timers) runs its body through `atBoundary`, which hands anything
// thrown to the module's handler of unhandled errors (the error dialog, once the host lent
// its connection).
using UnhandledErrorHandler = std::function<void(const std::exception&)>;

void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void clearUnhandledErrorHandler();

// Shows an error's text plainly to the operator. It serves while no handler is installed and
// when the handler fails itself (for example because the connection it needs is gone): that
// failure, not the first error, is what the operator then sees. Without a presenter the text
// is written to the log.
using ErrorPresenter = std::function<void(const QString& text)>;
void setErrorPresenter(ErrorPresenter presenter);

// Hands one error to the installed handler. A handler that fails itself is not re-entered:
// its failure goes to the presenter. Raised on another thread than the main one, the error is
// handed to the main thread (the handler opens a dialog) and the raising thread waits until it
// has been shown, unless that thread is asked to stop meanwhile.
void handleUnhandledError(const std::exception& error);
void handleUnhandledError(std::exception_ptr error);

// Runs `body` on the application's main thread, where every widget lives. Called there, it runs
// at once. Called from another thread it is queued to the main thread; with `wait` the caller
// blocks until it has run, or until `cancel` (looked at every 100 ms) returns true, which lets a
// worker that was asked to stop go on while the main thread is itself waiting for it. Anything
// `body` throws goes to the handler of unhandled errors on the main thread. Returns whether the
// body has run by the time the call returns. Without an application object it runs at once.
bool runOnMainThread(std::function<void()> body, bool wait,
                     const std::function<bool()>& cancel = {});

// Drops every call runOnMainThread has queued and the main thread has not run yet, destroying
// what they hold at once. A module calls it on the main thread when it is released, after its
// threads have ended, so that nothing it queued outlives its code. A worker still waiting for a
// dropped call waits until its `cancel` says so.
void discardMainThreadCalls();

template <typename F>
void atBoundary(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        handleUnhandledError(std::current_exception());
    }
}

}  // namespace platform::system
