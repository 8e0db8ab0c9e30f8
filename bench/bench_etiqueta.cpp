// Label composition and the label job's end as its creator sees it, on the demo plant's box
// label (ZPL, 203 dpi) printed to /dev/null.
//
// - BM_PreencherModeloZPL: filling the template with one row of the layout's statement, the
//   composition apart from the statements (goal: under 2 ms per label).
// - BM_ImprimirEtiquetaZPL: the whole composition with its statements (resolution, layout,
//   the label's data, the stamp) and the send, for comparison.
// - BM_FimDoTrabalho: from the end of the print to the creator's wake-up, with the 800 ms pause
//   after a printed label (goal: the pause plus at most 5 ms).
#include "labels/Etiqueta.h"
#include "labels/GeraEtiquetaTesteira.h"
#include "labels/ParametrosEtiqueta.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/DemoData.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Planta {
    QTemporaryDir dir;
    std::unique_ptr<server::ErpServer> servidor;
    std::unique_ptr<platform::db::Connection> conexao;

    Planta() {
        qputenv("ClientName", "ESTACAO01");
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = dir.path() + QStringLiteral("/dados");
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        servidor = std::move(server::ErpServer::open(opcoes)).value();
        server::seedDemoPlant(servidor->connection(), QStringLiteral("ESTACAO01"));
        conexao = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao->attach(servidor->handle());
        for (const char* sql : {"BEGIN KORVA.SET_NLS_PARAMETERS; END;",
                                "BEGIN KORVA.PKG_KORVA.SET_EMPRESA(1); END;"}) {
            platform::db::Query q(*conexao);
            q.setSql(QString::fromLatin1(sql));
            q.execute();
        }
        // Messages would open a box; a benchmark run must never meet one.
        DefinirExibidorMensagemEtiqueta([](const QString& texto, int, bool) {
            qFatal("Label message during the benchmark: %s", qPrintable(texto));
        });
    }
    QString primeiraCaixa() const {
        platform::db::Query q(*conexao);
        q.setSql(QStringLiteral("SELECT MIN(NUMERO_CAIXA) FROM KORVA_PCP.LOTE_ENTRADA"));
        q.open();
        return q.field(0).asString();
    }
};

Planta& planta() {
    static Planta p;
    return p;
}

TEtiqueta etiquetaCaixa() {
    TEtiqueta etq;
    etq.numeroCaixa = planta().primeiraCaixa();
    etq.idLinhaProducao = 1;
    etq.idLayoutImpressao = server::demo::kLayoutCaixaZpl;
    etq.portaImpressora = QStringLiteral("/dev/null");
    return etq;
}

void BM_PreencherModeloZPL(benchmark::State& state) {
    platform::db::Query layout(*planta().conexao);
    layout.setSql(
        QStringLiteral("SELECT SQL, LAYOUT_ETIQUETA FROM KORVA_VEN.LAYOUT_EXP WHERE "
                       "ID_LAYOUT_EXP = 1"));
    layout.open();
    const QString modelo = layout.field(QStringLiteral("LAYOUT_ETIQUETA")).asString();
    platform::db::Query dados(*planta().conexao);
    dados.setSql(layout.field(QStringLiteral("SQL")).asString());
    dados.setString(QStringLiteral("NUMERO_CAIXA"), planta().primeiraCaixa());
    dados.open();
    for (auto _ : state) {
        bool unicode = false;
        benchmark::DoNotOptimize(PreencherModeloZPL(modelo, dados, unicode));
    }
}
BENCHMARK(BM_PreencherModeloZPL)->Unit(benchmark::kMicrosecond);

void BM_ImprimirEtiquetaZPL(benchmark::State& state) {
    const TEtiqueta etq = etiquetaCaixa();
    for (auto _ : state) {
        TParametrosEtiquetaList lista;
        MontarParametrosZPL(etq, {QStringLiteral("NUMERO_CAIXA")}, lista);
        benchmark::DoNotOptimize(lista.ImprimirEtiquetaZPL(etq.portaImpressora, 1));
    }
}
BENCHMARK(BM_ImprimirEtiquetaZPL)->Unit(benchmark::kMillisecond);

void BM_FimDoTrabalho(benchmark::State& state) {
    DefinirPausaAposImpressao(static_cast<int>(state.range(0)));
    const TEtiqueta etq = etiquetaCaixa();
    for (auto _ : state) {
        auto gerador = std::move(CriarEtq(etq)).value();
        gerador->aguardarTermino();
        const auto visto = std::chrono::steady_clock::now();
        state.SetIterationTime(
            std::chrono::duration<double>(visto - gerador->fimImpressao).count());
        if (!gerador->etiquetaImpressa) {
            state.SkipWithError("the label was not printed");
            break;
        }
    }
    DefinirPausaAposImpressao(800);
}
BENCHMARK(BM_FimDoTrabalho)
    ->Arg(800)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
