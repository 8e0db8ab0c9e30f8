#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

// The module-wide handler of errors that reach the user interface. The module installs the
// error dialog's Translate here when the host lends its connection.
using ManipuladorErro = std::function<void(const std::exception&)>;

void definirManipuladorErro(ManipuladorErro manipulador);

// Hands `erro` to the installed handler. Without a handler, or when the handler fails itself
// (for example because the connection is gone and the error text cannot be translated), the
// text of that failure is shown in a plain warning box, so that the operator learns of it and
// the module keeps running.
void tratarErro(const std::exception& erro) noexcept;

// Runs `acao` and hands any failure to tratarErro: the boundary of an event handler, since no
// exception may cross the event loop.
template <typename Acao>
void executarProtegido(Acao&& acao) noexcept {
    try {
        std::forward<Acao>(acao)();
    } catch (const std::exception& erro) {
        tratarErro(erro);
    } catch (...) {
        tratarErro(std::runtime_error("Erro desconhecido."));
    }
}
