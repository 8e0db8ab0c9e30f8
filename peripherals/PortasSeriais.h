#pragma once

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTcpSocket>

#include "peripherals/ParametrizacaoPeriferico.h"

namespace platform::serial {
class PacketFramer;
}

namespace peripherals {

// Name of the settings file that keeps the last serial port closed while connected.
inline const QString ArquivoPortaIni = QStringLiteral("PORT.INI");

// Settings mapped from the parameter record onto a serial port (the port stays closed).
// The scale accepts more baud rates than the reader; a rate outside the list, or data bits
// outside 5 to 8, leave the port's own value.
void aplicarBaudBalanca(QSerialPort& porta, std::int32_t baud);
void aplicarBaudLeitor(QSerialPort& porta, std::int32_t baud);
void aplicarBitsDados(QSerialPort& porta, std::int32_t bits);
// 1 is one stop bit, 1.5 one and a half, anything else two.
void aplicarBitsParada(QSerialPort& porta, double bits);
void aplicarParidade(QSerialPort& porta, TParidadePeriferico paridade);
void aplicarControleFluxo(QSerialPort& porta, TControleFluxo controle);

// Configures the scale's connection, a serial port or a TCP client, from the record and opens
// it. True only when a serial port was opened. Problems are shown as warnings.
bool ConfigurarPortaBalanca(QObject* componente, TParametrizacaoPeriferico parametros);

// Configures the barcode reader's serial port, attaches the packet framer with the reader's
// start and stop texts, and opens it. True when it was opened.
bool ConfigurarPortaLeitor(QObject* componente, platform::serial::PacketFramer* framer,
                           TParametrizacaoPeriferico parametros);

// Closes a serial port (storing its settings in "PORT.INI" first when it was open), a TCP
// client or a TCP server. Other objects are left alone; nothing here fails.
void FecharPeriferico(QObject* componente);

// Stores a serial port's settings as an INI file `arquivo` in `pasta` (the work folder when
// blank). Errors are ignored, as are objects that are no serial port.
void GravarConfiguracaoPorta(QObject* componente, const QString& pasta, const QString& arquivo);

// Whether the serial device of that name exists and can be opened now.
bool PortaSerialExiste(const QString& nome);

// Starts connecting a TCP client to host and port, and remembers them for the warning of
// AguardarConexaoSocket (a client does not know its peer's port before it is connected).
void conectarSocket(QTcpSocket& cliente, const QString& host, quint16 porta);

// Gives a TCP client 600 ms to become connected while the event loop runs; warns the operator
// with the host and port it was connecting to and returns false when it did not.
bool AguardarConexaoSocket(QTcpSocket* cliente);

}  // namespace peripherals
