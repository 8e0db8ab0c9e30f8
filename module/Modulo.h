#pragma once

#include <QMutex>

class TF_Erro;
class TDataModule_Library;

// The module-wide objects: created when the library is loaded, owned by the module until
// LibExit. The station screen and the reading thread have their own module-wide references
// (F_ProducaoAutomatizada, ThreadLeitura) beside the screen.
extern TF_Erro* F_Erro;
extern TDataModule_Library* DataModule_Library;

namespace Modulo {

// Where the module stands in the calling order the host must follow.
enum class Estado {
    Carregado,     // shared objects exist, no connection lent yet
    Sincronizado,  // DBSync has attached the host's connection
    Finalizado,    // LibExit ran; only loading the library again helps
    Falhou,        // the start-up could not create the shared objects
};

// Start-up, run once when the library is loaded: the error dialog and the data module, the
// short date format "dd/mm/yyyy", the station's error texts and the label printer lock.
void Iniciar();
// LibExit: frees the error dialog and then the data module, clearing each reference first.
void Finalizar();
// Runs when the library is unloaded: empties the error texts and releases the application
// object the module made, if it made one and LibExit ran.
void Descarregar();

Estado estado();

// The lock that a label job printing to a port holds for the whole job.
QMutex* TravaImpressora();

// The exports' work; each raises a std::exception on failure.
void DBSync(void* handle);
void AbrirProducaoAutomatizada(bool modal);

// The text of the warning shown instead of the station when the clocks differ too much.
inline constexpr const char* kAvisoRelogio =
    "Data/hora do servidor é muito diferente do computador local.";

}  // namespace Modulo
