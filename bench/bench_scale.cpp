// Throughput of the scale parser: frames parsed per second in each reading way, and frames cut
// from a TCP stream.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "peripherals/Balanca.h"

namespace {

using peripherals::TBalanca;

// Four frames for the positional reading: two equal frames starting with E, one starting with O
// instead of the stable character, and one with a comma inside the six characters read as the
// weight.
QStringList framesPosicionais() {
    return {QStringLiteral("E 012500 kg\r\n"), QStringLiteral("E 012500 kg\r\n"),
            QStringLiteral("O 012510 kg\r\n"), QStringLiteral("E 0125,0 kg\r\n")};
}

void BM_Posicional(benchmark::State& state) {
    TBalanca b;
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("E"));
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
    const QStringList frames = framesPosicionais();
    qsizetype i = 0;
    // Each iteration parses one frame and moves to the next. With four frames the index goes 0, 1,
    // 2, 3, 0, so the stable and unstable frames come in a fixed order.
    for (auto _ : state) {
        b.processarString(frames[i]);
        // DoNotOptimize keeps the weight as a used value, so the parse is not dropped as dead
        // work.
        benchmark::DoNotOptimize(b.Peso());
        i = (i + 1) % frames.size();
    }
    // One frame per iteration, so items per second is frames parsed per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Posicional);

void BM_Protocolo2(benchmark::State& state) {
    TBalanca b;
    b.setProtocoloCapturaPeso(2);
    b.setUtilizaEstabilizacaoBalanca(1);
    // The third frame holds a number with two dots, so every third call parses a value that is not
    // a plain decimal.
    const QStringList frames = {QStringLiteral("[12.500]"), QStringLiteral("[U12.510]"),
                                QStringLiteral("[12.5.0]")};
    qsizetype i = 0;
    for (auto _ : state) {
        b.processarString(frames[i]);
        benchmark::DoNotOptimize(b.Peso());
        i = (i + 1) % frames.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Protocolo2);

void BM_IndicadorPesagem(benchmark::State& state) {
    TBalanca b;
    b.setFormaEnvioPeso(1);
    b.setPosicaoInicioIndicadorPesagem(1);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    const QStringList frames = {QStringLiteral("0012 012500"), QStringLiteral("0012 012500"),
                                QStringLiteral("0013 013000")};
    qsizetype i = 0;
    for (auto _ : state) {
        b.processarString(frames[i]);
        benchmark::DoNotOptimize(b.Peso());
        i = (i + 1) % frames.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndicadorPesagem);

// A TCP scale's text arriving in pieces of 7 characters: frames of 25 characters after the
// start character are cut and parsed.
void BM_TcpCorteEProcessamento(benchmark::State& state) {
    TBalanca b;
    b.setCaracterInicioString(2);
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    // Each frame is 26 characters: the start character 2, then the text padded with spaces to 25.
    // Seven frames make a stream of 182 characters.
    const QString frame = QChar(2) + QStringLiteral("E 012500 kg").leftJustified(25, u' ');
    QString fluxo;
    for (int k = 0; k < 7; ++k) {
        fluxo += frame;
    }
    QStringList pedacos;
    // 182 / 7 gives 26 pieces. Since 26 is not a multiple of 7, most frames are split across
    // pieces. For example, the second frame starts at character 26, inside the fourth piece
    // (characters 21 to 27).
    for (qsizetype p = 0; p < fluxo.size(); p += 7) {
        pedacos << fluxo.mid(p, 7);
    }
    qint64 frames = 0;
    QString resultado;
    for (auto _ : state) {
        for (const QString& pedaco : pedacos) {
            // resultado is kept across pieces and iterations. A call counts as a newly cut frame
            // only if it leaves resultado non-empty and different from this copy.
            const QString antes = resultado;
            b.geraStringLeitura(pedaco, resultado);
            if (!resultado.isEmpty() && resultado != antes) {
                b.processarString(resultado);
                ++frames;
            }
        }
        benchmark::DoNotOptimize(b.Peso());
    }
    // Items are the frames counted over all iterations, not the iterations, since each iteration
    // feeds the whole stream.
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_TcpCorteEProcessamento);

}  // namespace

BENCHMARK_MAIN();
