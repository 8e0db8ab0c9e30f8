/*
 * Defines the two module-wide station references that the header declares; both start empty.
 */
#include "station/Globais.h"

QPointer<TF_ProducaoAutomatizada> F_ProducaoAutomatizada;
QPointer<ThreadLeituraBase> ThreadLeitura;
