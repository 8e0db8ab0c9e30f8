// Drawing a label as a picture: the demo plant's box label as the station composes it for a
// 203 dpi printer (its layout filled for one box), drawn at the printer's resolution.
//
// - BM_DesenharEtiqueta: parsing, text, lines and the barcode at 203, 300 and 600 dpi (goal at
//   203 dpi: median under 20 ms).
// - BM_DesenharEGravarPng: the same at 203 dpi and written as a PNG file, as the demo's
//   printer does for every label.
#include "platform/zpl/ZplFiles.h"
#include "platform/zpl/ZplRenderer.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The demo box label (layout 1, 203 dpi template) filled for one booked box.
const char* const kEtiquetaDemo =
    "^XA\n"
    "^CI28\n"
    "^PW812\n"
    "^FO20,20^GB772,0,3^FS\n"
    "^FO30,35^A0N,30,30^FDFRIGORÍFICO DEMONSTRAÇÃO LTDA^FS\n"
    "^FO30,70^A0N,22,22^FDSIF 1234 - Linha ASUAN 01^FS\n"
    "^FO30,110^A0N,40,40^FDPICANHA BOVINA RESFRIADA^FS\n"
    "^FO30,160^A0N,28,28^FDProduto: 000001001   Pecas: 12^FS\n"
    "^FO30,200^A0N,28,28^FDPeso liquido: 18,250 kg   Peso bruto: 19,000 kg^FS\n"
    "^FO30,240^A0N,28,28^FDProducao: 14/03/2024   Validade: 13/04/2024^FS\n"
    "^FO30,280^A0N,28,28^FDOP: 101^FS\n"
    "^FO30,330^BY2^BCN,90,Y,N,N^FD0001234500701^FS\n"
    "^XZ\n";

void BM_DesenharEtiqueta(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    const QByteArray zpl(kEtiquetaDemo);
    for (auto _ : state) {
        auto labels = platform::zpl::renderZpl(zpl, dpi);
        if (labels.size() != 1 || !labels.front().refused.isEmpty()) {
            state.SkipWithError("the demo label did not draw cleanly");
            break;
        }
        benchmark::DoNotOptimize(labels.front().image.constBits());
    }
}
BENCHMARK(BM_DesenharEtiqueta)->Arg(203)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_DesenharEGravarPng(benchmark::State& state) {
    const QByteArray zpl(kEtiquetaDemo);
    QTemporaryDir pasta;
    const QString png = pasta.filePath(QStringLiteral("job.png"));
    for (auto _ : state) {
        const auto saved = platform::zpl::savePictures(zpl, 203, png);
        if (saved.paths.size() != 1) {
            state.SkipWithError("the picture was not written");
            break;
        }
    }
}
BENCHMARK(BM_DesenharEGravarPng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
