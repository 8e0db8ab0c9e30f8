#pragma once

#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"

// The separation-lot and sampling rules of a box whose order's destination asks for them:
// finds or opens the box's lot, updates the lot's weight, numbers the box within the lot,
// decides whether the box is taken as a sample, and records all this on the box's pre-label.
// May set ERROR_0018, ERROR_0020 (after which the lot and pre-label changes stay written),
// ERROR_0021 or ERROR_0022 (after which nothing is written).
void AplicaLoteSeparacao(TDadosCaixa& caixa, TConsultasLeitura& q);
