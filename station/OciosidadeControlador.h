#pragma once

class QTcpSocket;

// How long a conveyor controller's connection may stay silent before the station closes it,
// in milliseconds: the host's setting "station/controller_idle_ms", 300,000 (five minutes, far
// above the gap between two boxes of a slow line) when unset; 0 or less never closes one. A
// controller that restarted without closing its old connection leaves it open for ever
// otherwise, and each such connection keeps a socket and its buffers.
int limiteOciosidadeControladorMs();

// Closes `cliente` once it has neither sent nor been answered anything for `limiteMs`, and logs
// it with the peer's address; any text received or answer written starts the wait again, so a
// controller that is sending is never closed. `limiteMs` of 0 or less watches nothing.
void vigiarOciosidade(QTcpSocket* cliente, int limiteMs);
