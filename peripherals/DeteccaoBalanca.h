#pragma once

#include <QSerialPort>
#include <QString>

#include "peripherals/ParametrizacaoPeriferico.h"

namespace peripherals {

// Text from which a scale's serial port can be recognised: the port gets the name and is
// opened, then read for up to 31 short waits of 4 ms until something arrives. Empty when the
// port cannot be opened or stays silent. The port is left open under that name.
QString LerAmostraPorta(QSerialPort* porta, const QString& nome);

// When the record asks for it (detectar_porta_serial 1), finds the port on which the scale is
// sending: first the port's current name, then "COM1" to "COM20". A port found among those
// names that differs from the configured one is stored for the scale item; a scale silent
// everywhere is reported to the operator. Database errors reach the caller.
void DetectarPortaBalanca(TParametrizacaoPeriferico parametros, QSerialPort* porta);

// Stores `nome` as the serial port of the record's scale item in the database (connection
// "Data_Base"); a blank name stores nothing.
void GravarPortaSerialBalanca(const TParametrizacaoPeriferico& parametros, const QString& nome);

}  // namespace peripherals
