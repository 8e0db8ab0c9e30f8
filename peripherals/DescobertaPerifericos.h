#pragma once

#include "peripherals/Balanca.h"
#include "peripherals/ParametrizacaoPeriferico.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform::db {
class Query;
}

namespace peripherals {

// The connections of a station's scale ports, in the order of the station's list of ports:
// position i is the scale connection with index i.
using ListaBalancas = QList<QPointer<QObject>>;

// Builds the station's list of scale connections from the open-able statement of its scale
// ports (parameters CODIGO_EMPRESA and NOME_ESTACAO; rows INDICE, PORTA,
// ID_PARAMETRO_BALANCA_ITEM): for each row the item's parameters are loaded on their own; an
// item that communicates by "S" adds a serial port, by "I" a TCP client, anything else adds
// nothing (the following ports move up one place). The connections belong to `dono` and have
// no handlers. Database errors reach the caller.
ListaBalancas CriaListaBalanca(platform::db::Query& qListaBalanca, std::int32_t codigoEmpresa,
                               const QString& nomeEstacao, QObject* dono);

// The connection at `indice`; an index outside the list fails with the list's index error.
QObject* BalancaDaLista(const ListaBalancas& lista, int indice);

// Copies the reading settings of the record into the parser; the parser's sending form,
// indicator position and capture protocol are left as they are (frames are read positionally).
void SetarConfiguracaoBalancaGenerica(TBalanca& balanca, const TParametrizacaoPeriferico& p);

}  // namespace peripherals
