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
// its failure goes to the presenter.
void handleUnhandledError(const std::exception& error);
void handleUnhandledError(std::exception_ptr error);

template <typename F>
void atBoundary(F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (...) {
        handleUnhandledError(std::current_exception());
    }
}

}  // namespace platform::system
