// The three functions the host ERP calls, with C linkage under their exact names. Failures
// leave them as C++ exceptions derived from std::exception, which the host catches.
#include "module/Modulo.h"

#include <QtGlobal>

extern "C" {

Q_DECL_EXPORT void DBSync(void* /*a*/, void* handle, void* /*c*/) {
    Modulo::DBSync(handle);
}

Q_DECL_EXPORT void Ex_F_ProducaoAutomatizada(void* /*a*/, bool modal) {
    Modulo::AbrirProducaoAutomatizada(modal);
}

Q_DECL_EXPORT void LibExit() {
    Modulo::Finalizar();
}

}  // extern "C"

namespace {

// The start-up runs when the library is loaded, before the host calls any export.
__attribute__((constructor)) void aoCarregar() {
    Modulo::Iniciar();
}

__attribute__((destructor)) void aoDescarregar() {
    Modulo::Descarregar();
}

}  // namespace
