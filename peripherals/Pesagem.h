#pragma once

#include "peripherals/Balanca.h"
#include "peripherals/ParametrizacaoPeriferico.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

namespace peripherals {

// Where a weighing window finds the scale's texts: the last packet of a serial scale and the
// last text of a TCP scale, as the screen's handlers stored them, and a wait that returns when
// either may have changed, when `ate` has come, or (returning false) when the weighing must be
// abandoned because the station is stopping.
struct FonteBalanca {
    std::function<QString()> textoSerial;
    std::function<QString()> textoTcp;
    std::function<bool(std::chrono::steady_clock::time_point ate)> aguardar;
};

// The weighing of one box: the window during which the scale's texts are read, and the reading
// of one frame through the parser. Used by one reading thread; only `pesagemAtiva` may be
// changed from another thread (a stop closes the window's reading).
class Pesagem {
public:
    Pesagem(TBalanca& balanca, const TParametrizacaoPeriferico& parametros)
        : balanca_(balanca), parametros_(parametros) {}

    // True only inside a weighing window.
    std::atomic<bool> pesagemAtiva{false};
    // The weight of the last frame read, in the scale's unit.
    double Peso_Gravar = 0;

    // The weight of one frame as decimal text in the number format in force, or empty text
    // outside a window. Pauses TempoEspera ms before parsing (inside a window the pause ends at
    // once when the weighing is abandoned, and then gives empty text). A failure is shown to
    // the operator ("Erro na Rotina de Pesagem Genérica. Erro:") and gives empty text.
    QString LeituraGenerica(const QString& frame);

    enum class Resultado {
        Pesado,      // `identificador` now ends with the weight in grams and "g"
        SemPeso,     // no weight read during the whole window (silent scale, only frames it
                     // refused, or no finite weight above 0)
        Abandonada,  // the station is stopping; nothing was weighed
    };

    // Opens the weighing window of `limiteMs` milliseconds (measured on a steady clock, so
    // midnight or a clock change does not matter), passes over the scale's latest text whenever
    // it changes and at least every kIntervaloPassagem while it does not, and afterwards appends
    // the last weight in grams and "g" to `identificador`. Only weights read from frames of this
    // window count: the parser's previous weight (a refused frame's) and TCP text received
    // before the window never weigh a box. `aoAbrir` runs once the window is
    // open (the screen is told). The window always runs its full time, unless abandoned.
    Resultado AguardarPeso(QString& identificador, int limiteMs, const FonteBalanca& fonte,
                           const std::function<void()>& aoAbrir = {});

    // How often a window passes over an unchanged text: a scale that sends only when its weight
    // changes still gets its reading repeated, which its stability check counts.
    static constexpr std::chrono::milliseconds kIntervaloPassagem{20};

private:
    // Inside a window: the wait that a stop ends (LeituraGenerica's pause uses it).
    std::function<bool(std::chrono::steady_clock::time_point)> pausa_;
    TBalanca& balanca_;
    const TParametrizacaoPeriferico& parametros_;
};

}  // namespace peripherals
