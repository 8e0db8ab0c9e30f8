#pragma once

#include <QString>

#include <cstdint>

#include "peripherals/ParametrizacaoPeriferico.h"

namespace peripherals {

// Loads the peripheral parameters of a station (company and station name) for one scale item,
// or for the station's default item when `itemBalanca` is 0, from the connection "Data_Base".
// Without a matching row the record keeps its defaults and Parametrizado stays false. Database
// errors reach the caller.
TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(std::int32_t codigoEmpresa,
                                                           const QString& nomeEstacao,
                                                           std::int32_t itemBalanca);

// The statement CarregarParametrizacaoPeriferico runs: parameters NOME_ESTACAO, CODIGO_EMPRESA
// and ITEM_BALANCA; with `itemEspecifico` false it selects the default item.
QString sqlParametrizacaoPeriferico(bool itemEspecifico);

// The station screen's variant of the same statement: default item only, without the columns
// taken from the scale model and without the ITEM_BALANCA parameter.
QString sqlParametrosProducao();

}  // namespace peripherals
