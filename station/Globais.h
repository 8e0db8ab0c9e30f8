#pragma once

#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeituraBase.h"

#include <QPointer>

// The module-wide references to the station: the screen most recently opened and the reading
// thread most recently started. Both empty themselves when their object goes away; the module
// clears them when it is unloaded. Read and written on the screen thread only.
extern QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
extern QPointer<ThreadLeituraBase> ThreadLeitura;
