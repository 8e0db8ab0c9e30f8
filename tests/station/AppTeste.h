#pragma once

#include <QWidget>

#include <functional>
#include <ostream>

// Texts appear as text in the tests' failure messages.
inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}

// The application object of the station's screen tests (created once per test program) and
// small helpers for driving screens under the offscreen platform.
namespace teste_estacao {

// Runs pending events, deferred deletions included.
void assentar();

// Runs the event loop until `condicao` holds or `limiteMs` has passed; returns the condition.
bool aguardarAte(const std::function<bool()>& condicao, int limiteMs = 5000);

// Runs `inspecionar` on the next modal window that opens (within five seconds) and closes it.
// Returns at once; the check runs inside the modal window's own loop.
void quandoModalAbrir(std::function<void(QWidget* modal)> inspecionar);

}  // namespace teste_estacao
