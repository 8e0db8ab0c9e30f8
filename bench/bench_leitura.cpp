// The reading thread of a running station on the demo plant: the processor time a station
// costs while no box arrives, and how soon a PLC's box, a controller's text or a reader's
// packet comes back from GetValue after it arrived. The station's screen runs under Qt's offscreen
// platform; the controllers are the simulators.
#include "peripherals/Avisos.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "sim/ConveyorSimulator.h"
#include "sim/PackerSimulator.h"
#include "sim/PlcSimulator.h"
#include "station/Globais.h"
#include "station/MensagensErro.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeitura.h"
#include "station/ValidacaoCaixa.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Relogio = std::chrono::steady_clock;

double cpuProcesso() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void servir(int ms) {
    QEventLoop espera;
    QTimer::singleShot(ms, &espera, &QEventLoop::quit);
    espera.exec();
}

// The demo plant in a temporary folder, the connection "Data_Base" and the station screen.
struct Estacao {
    QTemporaryDir pasta;
    std::unique_ptr<server::ErpServer> servidor;
    std::unique_ptr<platform::db::Connection> conexao;
    QPointer<TF_ProducaoAutomatizada> tela;
    std::mutex mutex;
    // When GetValue returned each reading (the validation step runs right after it).
    std::vector<Relogio::time_point> lidas;
    std::atomic<bool> terminarCaixa{false};

    explicit Estacao(double linha, const QString& ajuste, const QString& ajuste2 = {}) {
        qputenv("ClientName", "ESTACAO01");
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = pasta.path();
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        servidor = std::move(server::ErpServer::open(opcoes)).value();
        server::seedDemoPlant(servidor->connection(), QStringLiteral("ESTACAO01"));
        conexao = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao->attach(servidor->handle());
        MensagensErro::Carregar();
        peripherals::definirExibidorAvisos([](peripherals::TipoAviso, const QString&) {});
        for (const QString& sql : {ajuste, ajuste2}) {
            if (!sql.isEmpty()) {
                platform::db::Query q(*conexao);
                q.setSql(sql);
                q.execute();
            }
        }
        TPassosCaixa passos;
        passos.validarERegistrar = [this](TDadosCaixa& caixa, TConsultasLeitura&,
                                          TContextoValidacao& ctx) {
            {
                std::lock_guard lock(mutex);
                lidas.push_back(Relogio::now());
            }
            // A PLC shows the next box only once the station says it is ready again, as it does
            // after a booked box.
            if (terminarCaixa && ctx.aoRegistrarCaixa) {
                ctx.aoRegistrarCaixa(caixa);
            }
        };
        usarThreadLeituraReal(passos);
        tela = new TF_ProducaoAutomatizada;
        F_ProducaoAutomatizada = tela;
        tela->show();
        servir(50);
        tela->selecionarLinha(linha);
        tela->btnInicioClick();
        servir(100);
    }
    ~Estacao() {
        definirFabricaThreadLeitura({});
        delete tela.data();
        QCoreApplication::processEvents();
        conexao.reset();
        servidor.reset();
    }
    std::size_t quantidadeLidas() {
        std::lock_guard lock(mutex);
        return lidas.size();
    }
    Relogio::time_point lida(std::size_t i) {
        std::lock_guard lock(mutex);
        return lidas.at(i);
    }
    // Serves events until `n` readings were taken (at most two seconds).
    bool aguardarLidas(std::size_t n) {
        QElapsedTimer relogio;
        relogio.start();
        while (quantidadeLidas() < n && relogio.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return quantidadeLidas() >= n;
    }
};

quint16 portaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

void relatarLatencias(benchmark::State& state, std::vector<double> micros) {
    if (micros.empty()) {
        state.SkipWithError("no reading came back");
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p90_us"] = micros[micros.size() * 9 / 10];
    state.counters["max_us"] = micros.back();
}

// Serves the station's events for two seconds per iteration, after `espera` milliseconds of
// waiting, and reports the process's processor time per second of wall time over the last one.
void medirCpuOciosa(benchmark::State& state, int espera = 200) {
    servir(espera);
    double fracao = 0;
    for (auto _ : state) {
        const double cpu0 = cpuProcesso();
        const auto t0 = Relogio::now();
        servir(2000);
        const double parede = std::chrono::duration<double>(Relogio::now() - t0).count();
        fracao = (cpuProcesso() - cpu0) / parede;
    }
    state.counters["cpu_per_wall_percent"] = fracao * 100;
}

// Processor time of the whole process per second of wall time while the station waits for a
// box that never comes (goal: at most 1 % of one core).
void BM_EstacaoOciosaCpuPorSegundo(benchmark::State& state, double linha, bool esteira) {
    const quint16 porta = portaLivre();
    const QString ajuste = esteira
                               ? QStringLiteral(
                                     "update korva_pcp.linha_producao set port_automatizacao = %1 "
                                     "where id_linha_producao = 3")
                                     .arg(porta)
                               : QString();
    Estacao estacao(linha, ajuste);
    std::unique_ptr<sim::ConveyorSimulator> controlador;
    if (esteira) {
        controlador =
            std::move(sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta)).value();
    }
    medirCpuOciosa(state);
}

// The settings of an "Asuan" station: the OPC client library that ships, with its default tag
// map beside it. Removed again when the benchmark ends.
struct ConfiguracaoAsuan {
    QTemporaryDir pasta;
    ConfiguracaoAsuan() {
        const QString config = pasta.filePath(QStringLiteral("korva.ini"));
        {
            QSettings s(config, QSettings::IniFormat);
            s.setValue(QStringLiteral("opc/library"), QStringLiteral(KORVA_OPC_CLIENT));
        }
        qputenv("KORVA_SETTINGS", config.toLocal8Bit());
    }
    ~ConfiguracaoAsuan() { qunsetenv("KORVA_SETTINGS"); }
};

QString tagsDoPlc(const QString& servidor) {
    const sim::PlcOptions tags;
    return QStringLiteral(
               "update korva_pcp.parametro_balanca set plc_tag_server = '%1', "
               "plc_tag_identificador = '%2', plc_tag_read_item1 = '%3', "
               "plc_tag_write_item1 = '%4'")
        .arg(servidor, tags.identifierTag, tags.readTag, tags.writeTag);
}

// The same for an "Asuan" line, whose station reads the PLC's identifier tag over Modbus TCP at
// its polling pace while no box is ready. The PLC is "devsim plc" in a process of its own, so
// that only the station's processor time is counted.
void BM_EstacaoAsuanOciosaCpuPorSegundo(benchmark::State& state) {
    ConfiguracaoAsuan configuracao;
    QProcess plc;
    plc.start(QStringLiteral(KORVA_DEVSIM),
              {QStringLiteral("plc"), QStringLiteral("--port"), QStringLiteral("0")});
    if (!plc.waitForStarted(5000) || !plc.waitForReadyRead(5000)) {
        state.SkipWithError("devsim plc did not start");
        return;
    }
    const QString servidor = QString::fromLatin1(plc.readLine()).trimmed();
    {
        Estacao estacao(1, tagsDoPlc(servidor));
        // A line waiting for its next box: past the first seconds after the start (or after
        // a box), in which the station looks at the identifier tag more often.
        medirCpuOciosa(state, 3000);
    }
    plc.terminate();
    plc.waitForFinished(5000);
}

// From the PLC raising the identifier tag of a box to GetValue returning its reading, over
// Modbus TCP on loopback (goal: median at most 5 ms). With an argument, each box comes after
// the line has been quiet for that many milliseconds, when the station looks at the tag less
// often.
void BM_IdentificadorDoPlcAteGetValue(benchmark::State& state) {
    const int pausa = state.range(0);
    ConfiguracaoAsuan configuracao;
    auto plc = std::move(sim::PlcSimulator::start()).value();
    std::mutex mutex;
    std::vector<Relogio::time_point> apresentadas;
    plc->setEventListener([&](const sim::PlcEvent& e) {
        if (e.kind == sim::PlcEvent::Kind::Presented) {
            std::lock_guard lock(mutex);
            apresentadas.push_back(Relogio::now());
        }
    });
    Estacao estacao(1, tagsDoPlc(plc->serverName()));
    estacao.terminarCaixa = true;
    // The station has started once it gave the PLC its ready signal.
    QElapsedTimer inicio;
    inicio.start();
    while (plc->value(plc->options().writeTag) != QStringLiteral("1") && inicio.elapsed() < 10000) {
        servir(10);
    }
    std::vector<double> micros;
    int caixa = 0;
    for (auto _ : state) {
        const std::size_t antes = estacao.quantidadeLidas();
        const QString leitura = QStringLiteral("000001234%1R1012%12500g")
                                    .arg(300000 + (++caixa % 90000), 10, 10, QLatin1Char('0'));
        if (pausa > 0) {
            state.PauseTiming();
            servir(pausa);
            state.ResumeTiming();
        }
        // The box is raised as soon as the station is ready for it.
        plc->feed(leitura);
        if (!estacao.aguardarLidas(antes + 1)) {
            state.SkipWithError("the station took no reading");
            break;
        }
        std::lock_guard lock(mutex);
        if (apresentadas.size() != antes + 1) {
            state.SkipWithError("the PLC did not raise the box once");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(estacao.lida(antes) - apresentadas.back())
                .count());
    }
    relatarLatencias(state, micros);
}

// From a conveyor controller's text written on the socket to GetValue returning it.
void BM_TextoDaEsteiraAteGetValue(benchmark::State& state) {
    const quint16 porta = portaLivre();
    Estacao estacao(3, QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = "
                                      "%1 where id_linha_producao = 3")
                           .arg(porta));
    auto controlador =
        std::move(sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta)).value();
    servir(100);
    std::vector<double> micros;
    int caixa = 0;
    for (auto _ : state) {
        const std::size_t antes = estacao.quantidadeLidas();
        const QString texto = QStringLiteral("000001234%1R1012%12500g")
                                  .arg(300000 + (++caixa % 90000), 10, 10, QLatin1Char('0'));
        const auto enviado = Relogio::now();
        controlador->send(texto);
        if (!estacao.aguardarLidas(antes + 1)) {
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(estacao.lida(antes) - enviado).count());
    }
    relatarLatencias(state, micros);
}

// From a packing controller's text written on the socket to GetValue returning its reading
// (one pre-label lookup and the line's record on the way).
void BM_TextoDoEmpacotadorAteGetValue(benchmark::State& state) {
    auto empacotador =
        std::move(sim::PackerSimulator::start(sim::PackerOptions{"\r\n", 0})).value();
    Estacao estacao(2, QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = "
                                      "%1 where id_linha_producao = 2")
                           .arg(empacotador->port()));
    servir(100);
    std::vector<double> micros;
    int caixa = 0;
    for (auto _ : state) {
        const std::size_t antes = estacao.quantidadeLidas();
        ++caixa;
        const auto enviado = Relogio::now();
        empacotador->feedBox(QStringLiteral("P2%1").arg(1 + (caixa % 40), 5, 10, QLatin1Char('0')),
                             1234, 12, 12.5 + (caixa % 2));
        if (!estacao.aguardarLidas(antes + 1)) {
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(estacao.lida(antes) - enviado).count());
    }
    relatarLatencias(state, micros);
}

BENCHMARK_CAPTURE(BM_EstacaoOciosaCpuPorSegundo, esteira_torfresma, 3.0, true)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EstacaoOciosaCpuPorSegundo, empacotador_aplipack, 2.0, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstacaoAsuanOciosaCpuPorSegundo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentificadorDoPlcAteGetValue)->Arg(0)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdentificadorDoPlcAteGetValue)
    ->Arg(2500)
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextoDaEsteiraAteGetValue)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextoDoEmpacotadorAteGetValue)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
