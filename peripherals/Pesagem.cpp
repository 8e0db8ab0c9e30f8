/*
 * Reads a scale's weight during a timed window. AguardarPeso sets `pesagemAtiva`, stores the
 * source's wait in `pausa_`, and on each pass gets a frame: cut from the TCP text, or the serial
 * packet trimmed by `aparar`. LeituraGenerica parses the frame through `balanca_` and returns the
 * weight as text, and the last text that the parser marked as read is kept. When the window ends,
 * the kept weight times 1000 plus "g" goes onto the identifier. Both fields are then cleared, so
 * LeituraGenerica gives empty text outside a window.
 */
#include "peripherals/Pesagem.h"

#include "peripherals/Avisos.h"
#include "peripherals/Texto.h"
#include "platform/system/NumberFormat.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>

namespace peripherals {

namespace {

// The characters of code 32 or below removed from both ends.
QString aparar(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    // Example: "\r\n 12.5 \r" becomes "12.5"; a text made only of such characters becomes empty.
    while (inicio < fim && texto.at(inicio).unicode() <= 32) {
        ++inicio;
    }
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32) {
        --fim;
    }
    return texto.mid(inicio, fim - inicio);
}

}  // namespace

QString Pesagem::LeituraGenerica(const QString& frame) {
    QString resultado;
    if (!pesagemAtiva) {
        return resultado;
    }
    try {
        // Reset first, so a pause that is abandoned or a parse that throws leaves 0 instead of the
        // previous frame's weight.
        Peso_Gravar = 0;
        if (parametros_.TempoEspera > 0) {
            const auto fim = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(parametros_.TempoEspera);
            if (pausa_) {
                // The pause wakes on a stop request; a stopping station weighs nothing more.
                while (std::chrono::steady_clock::now() < fim) {
                    if (!pausa_(fim)) {
                        return resultado;
                    }
                }
            } else {
                QThread::msleep(static_cast<unsigned long>(parametros_.TempoEspera));
            }
        }
        balanca_.processarString(frame);
        Peso_Gravar = balanca_.Peso();
        resultado = platform::system::floatToText(Peso_Gravar);
    } catch (const std::exception& erro) {
        exibirAviso(TipoAviso::Dialogo,
                    QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") +
                        QString::fromUtf8(erro.what()));
        resultado.clear();
    }
    return resultado;
}

Pesagem::Resultado Pesagem::AguardarPeso(QString& identificador, int limiteMs,
                                         const FonteBalanca& fonte,
                                         const std::function<void()>& aoAbrir) {
    pesagemAtiva = true;
    pausa_ = fonte.aguardar;
    if (aoAbrir) {
        aoAbrir();
    }
    using Relogio = std::chrono::steady_clock;
    const Relogio::time_point fim =
        Relogio::now() + std::chrono::milliseconds(std::max(limiteMs, 0));
    // Only "I" selects TCP; any other value reads the serial packet.
    const bool tcp = parametros_.balancaComunicacao == QLatin1String("I");
    if (tcp) {
        balanca_.limparRecebido();
    }
    // The frame last cut from the TCP text (kept and read again while no new one is complete)
    // and the last weight that a frame of this window gave.
    QString frameTcp;
    QString atual;
    bool abandonada = false;
    for (;;) {
        QString frame;
        if (tcp) {
            balanca_.setUltimaLeituraBalanca(QDateTime::currentDateTime());
            balanca_.geraStringLeitura(fonte.textoTcp ? fonte.textoTcp() : QString(), frameTcp);
            frame = frameTcp;
        } else {
            frame = aparar(fonte.textoSerial ? fonte.textoSerial() : QString());
        }
        if (!frame.isEmpty()) {
            const QString lido = LeituraGenerica(frame);
            // A frame the parser refused leaves `atual` at the last accepted weight of this
            // window, or empty.
            if (!lido.isEmpty() && balanca_.PesoLido()) {
                atual = lido;
            }
        }
        const Relogio::time_point agora = Relogio::now();
        if (agora >= fim) {
            break;
        }
        // The pass ends at the window's end or 20 ms from now, whichever is sooner: with 5 ms
        // left, the next pass is at `fim`.
        const Relogio::time_point proxima = std::min(fim, agora + kIntervaloPassagem);
        if (fonte.aguardar && !fonte.aguardar(proxima)) {
            abandonada = true;
            break;
        }
        if (!fonte.aguardar) {
            // Without a wait function the thread sleeps the same span, cut to whole milliseconds
            // (19.6 ms gives 19), and no stop can end it.
            QThread::msleep(static_cast<unsigned long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(proxima - agora).count()));
        }
    }
    Resultado resultado = Resultado::Abandonada;
    if (!abandonada) {
        // Text that does not convert gives 0, which counts as SemPeso. With a decimal comma,
        // "1,25" gives 1.25 and 1250 followed by "g" is appended.
        const double kg = atual.isEmpty() ? 0 : TextoParaNumero(atual, 0);
        if (std::isfinite(kg) && kg > 0) {
            identificador += platform::system::floatToText(kg * 1000) + QLatin1Char('g');
            resultado = Resultado::Pesado;
        } else {
            resultado = Resultado::SemPeso;
        }
    }
    pausa_ = nullptr;
    pesagemAtiva = false;
    return resultado;
}

}  // namespace peripherals
