/*
 * Maps the text of parity and flow-control columns to the enums. Both compare after toUpper, so
 * "par" and "Par" both match "PAR".
 */
#include "peripherals/ParametrizacaoPeriferico.h"

namespace peripherals {

TParidadePeriferico paridadeDeTexto(const QString& texto) {
    const QString t = texto.toUpper();
    if (t == QStringLiteral("NENHUM")) {
        return TParidadePeriferico::ppNenhum;
    }
    if (t == QStringLiteral("PAR")) {
        return TParidadePeriferico::ppPar;
    }
    // The accent is part of the match. "ímpar" upper-cases to "ÍMPAR", but "IMPAR" falls through
    // to space parity.
    if (t == QStringLiteral("ÍMPAR")) {
        return TParidadePeriferico::ppImpar;
    }
    if (t == QStringLiteral("MARCA")) {
        return TParidadePeriferico::ppMarca;
    }
    return TParidadePeriferico::ppEspaco;
}

TControleFluxo controleFluxoDeTexto(const QString& texto) {
    const QString t = texto.toUpper();
    if (t == QStringLiteral("HARDWARE")) {
        return TControleFluxo::cfHardware;
    }
    if (t == QStringLiteral("SOFTWARE")) {
        return TControleFluxo::cfSoftware;
    }
    return TControleFluxo::cfNenhum;
}

}  // namespace peripherals
