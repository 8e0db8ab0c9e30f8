#pragma once

#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/ValidacaoCaixa.h"

#include <QString>

// The production order and product resolution of a box, on the reading thread's statements:
// which order and item the box is booked against, the product's and item's data, the weight
// and piece ranges, dates, tares, destination flags, the closing of a finished item and the
// label layout.

// Finds the candidate orders (default order, else by priority), fills key 9 of
// KORVA.CLAUSULA_IN with them and opens Q_OrdemProducao. Sets ERROR_0006 when none applies.
void SelecionaOrdemProducao(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx,
                            const QString& codigo);
// The whole resolution for a box; nothing happens for an empty code or "0".
void CarregaDadosProduto(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx,
                         const QString& codigo);
// Closes the box's order item when its quantity has been produced.
void VerificaQuantidadeProduzida(TDadosCaixa& caixa, TConsultasLeitura& q);
// The label layout of the box: the item's, else the material's when active; 0 for none.
double LayoutEtiqueta(TDadosCaixa& caixa, TConsultasLeitura& q);

// The expiry date of a box from its product row (Q_DetalhesProduto) and `caixa.p_data`: the
// item's expiry date, else the production day plus the item's shelf days, else plus the
// product's. Reprocessing ("RE") and origin "T" never take the item's stored date. Null when
// no shelf life is known. The booking and the box label use this one rule.
platform::db::Value DataValidade(const TDadosCaixa& caixa, const platform::db::Query& produto,
                                 const QString& codigo);

// The server's date and time as a day count.
double AgoraServidor();
// The moment the production day `dia` starts: the day plus the company's start of day
// (hora_inicio_dia of Q_Parametros, midnight when it has none). The boxes of a production day
// are those created from this moment to the same time of the next day.
double InicioDiaProducao(double dia, const TConsultasLeitura& q);
// Opens the thread's copy of the company's production parameters unless it is open, and
// keeps the values the box needs.
void AbreParametros(TDadosCaixa& caixa, TConsultasLeitura& q, const TContextoValidacao& ctx,
                    bool reler);
