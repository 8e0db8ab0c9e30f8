// The cycle of a box on each kind of line on both ERP servers in one run: the embedded server in
// a data folder and the ERP installed on a private PostgreSQL cluster on loopback, each with the
// demo plant, the station run by the line runner (erp-host line) with the line's simulators in
// this process. Prints the station's own time per box (median and p99, the imposed waits taken
// off) side by side with the goal, and the time of a booking's commit on each server.
//
// As in the cycle benchmark, the label pause is 0 ms and the serial line's weighing window
// 200 ms. The counts can be lowered for a quick look: KORVA_BENCH_BOXES (default 300),
// KORVA_BENCH_COMMITS (500).
#include "../tests/e2e/ClusterLogins.h"
#include "host/LineCommand.h"
#include "platform/db/Connection.h"
#include "platform/system/Secrets.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/pginstall/PgDemoCopy.h"
#include "server/pginstall/PgInstall.h"
#include "sim/ErpLink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kLabelPauseMs = 0;
constexpr int kWeighingMs = 200;
constexpr const char* kStation = "BENCH";

int setting(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

const char* const kKinds[] = {"", "PLC (Asuan)", "packer (Aplipack)", "conveyor (Torfresma)",
                              "reader and scale"};

void say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// The demo plant on both servers, with orders that do not run out during a long run.
struct Plants {
    QTemporaryDir dir;
    sim::ErpPlace folder;
    sim::ErpPlace server;

    Plants() {
        QString error;
        PgCluster* cluster = PgCluster::shared(&error);
        if (cluster == nullptr || !dir.isValid() ||
            !useClusterPasswordFile(*cluster, dir.filePath(QStringLiteral("pgpass")))) {
            throw std::runtime_error("no PostgreSQL cluster: " + error.toStdString());
        }
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
        const QString database = cluster->createDatabase();
        server::pg::registerPgBackend();
        server::pg::PgLogin login;
        login.serverName = cluster->uri(database);
        auto owner = server::pg::PgSession::connect(login);
        if (!owner) {
            throw std::runtime_error(owner.error().toStdString());
        }
        server::pginstall::InstallOptions install;
        install.rolePassword = platform::system::rolePassword();
        install.fill = [](server::pg::PgSession& s) {
            server::pginstall::copyDemoPlant(s, QString::fromLatin1(kStation));
        };
        if (auto installed = server::pginstall::installErp(*owner.value(), install); !installed) {
            throw std::runtime_error(installed.error().toStdString());
        }
        createOperatorLogin(*owner.value());
        server.serverUri =
            QStringLiteral("postgresql://127.0.0.1:%1/%2").arg(cluster->port()).arg(database);
        folder.folder = dir.filePath(QStringLiteral("dados"));
        auto embedded =
            sim::ErpLink::open({folder, QString::fromLatin1(server::kDemoOperator), true});
        if (!embedded) {
            throw std::runtime_error(embedded.error().toStdString());
        }
        server::seedDemoPlant(embedded.value()->embedded()->connection(),
                              QString::fromLatin1(kStation));
        for (const sim::ErpPlace& place : {folder, server}) {
            auto link = sim::ErpLink::open({place, QString::fromLatin1(server::kDemoOperator)});
            if (!link) {
                throw std::runtime_error(link.error().toStdString());
            }
            link.value()->execute(QStringLiteral(
                "UPDATE KORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1000000000"));
        }
    }
};

Plants& plants() {
    static Plants p;
    return p;
}

struct Figures {
    double median = 0;
    double p99 = 0;
    size_t count = 0;
    QString slowest;  // the three slowest boxes by their place in the run, to tell a cold start
                      // from a tail spread over the run
};

Figures figuresOf(const std::vector<double>& v) {
    std::vector<size_t> order(v.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const size_t shownCount = std::min<size_t>(3, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shownCount),
                      order.end(), [&v](size_t a, size_t b) { return v[a] > v[b]; });
    QStringList slowest;
    for (size_t i = 0; i < shownCount; ++i) {
        slowest << QStringLiteral("#%1 %2 ms").arg(order[i] + 1).arg(v[order[i]], 0, 'f', 1);
    }
    return {host::percentile(v, 0.5), host::percentile(v, 0.99), v.size(),
            slowest.join(QStringLiteral(", "))};
}

platform::Result<Figures> perBox(const sim::ErpPlace& place, int line) {
    host::LineRunOptions o;
    o.folder = place.folder;
    o.serverUri = place.serverUri;
    o.station = QString::fromLatin1(kStation);
    o.line = line;
    o.boxes = setting("KORVA_BENCH_BOXES", 300);
    o.freePorts = true;
    o.printerPort = 0;
    o.labelPauseMs = kLabelPauseMs;
    o.weighingMs = kWeighingMs;
    o.stream.mix = sim::BoxMix::onlyGood();
    o.stream.printPreLabels = true;
    QString log;
    QTextStream out(&log);
    auto summary = host::runLine(o, out);
    if (!summary) {
        return platform::Result<Figures>::failure(summary.error());
    }
    if (summary.value().unexpected != 0) {
        say(QStringLiteral("  (%1 boxes did not come out as expected)")
                .arg(summary.value().unexpected));
    }
    std::vector<double> overheads;
    for (const host::BoxResult& b : summary.value().boxes) {
        overheads.push_back(b.overheadMs);
    }
    return figuresOf(overheads);
}

QString shown(const Figures& f) {
    return QStringLiteral("median %1 ms, p99 %2 ms (slowest: %3)")
        .arg(f.median, 0, 'f', 1)
        .arg(f.p99, 0, 'f', 1)
        .arg(f.slowest);
}

// Per-box overhead on each kind of line, both servers side by side.
void BM_SobrecargaPorServidor(benchmark::State& state) {
    const int line = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto embedded = perBox(plants().folder, line);
        const auto postgres = perBox(plants().server, line);
        if (!embedded || !postgres) {
            state.SkipWithError(
                (!embedded ? embedded.error() : postgres.error()).toStdString().c_str());
            return;
        }
        state.counters["embedded_median_ms"] = embedded.value().median;
        state.counters["embedded_p99_ms"] = embedded.value().p99;
        state.counters["postgres_median_ms"] = postgres.value().median;
        state.counters["postgres_p99_ms"] = postgres.value().p99;
        say(QStringLiteral("per-box overhead, %1, %2 boxes (goal: median <= 15 ms, p99 <= 50 ms): "
                           "embedded %3; PostgreSQL %4")
                .arg(QString::fromLatin1(kKinds[line]))
                .arg(postgres.value().count)
                .arg(shown(embedded.value()), shown(postgres.value())));
    }
}
BENCHMARK(BM_SobrecargaPorServidor)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kSecond);

// A booking's write transaction as the cycle makes it: a lot entry id drawn from its sequence,
// the outcome row written, the commit. The time of the commit alone, on each server.
Figures commits(const sim::ErpPlace& place) {
    auto opened = sim::ErpLink::open({place, QString::fromLatin1(server::kDemoOperator)});
    if (!opened) {
        throw std::runtime_error(opened.error().toStdString());
    }
    const sim::ErpLink& link = *opened.value();
    platform::db::Connection& connection = link.connection();
    std::vector<double> times;
    const int count = setting("KORVA_BENCH_COMMITS", 500);
    for (int n = 0; n < count; ++n) {
        connection.startTransaction();
        link.execute(QStringLiteral(
            "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
            "DATA_PRODUCAO, DATA_CRIACAO, USUARIO_CRIACAO, MENSAGEM_ERRO) "
            "VALUES (KORVA_PCP.SQ_PRODUCAO_AUTOMATICA.NEXTVAL, 99, TRUNC(SYSDATE), SYSDATE, "
            "USER, 'Gerado Lote Entrada')"));
        QElapsedTimer clock;
        clock.start();
        connection.commit();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    link.execute(
        QStringLiteral("DELETE FROM KORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_LINHA_PRODUCAO = 99"));
    return figuresOf(times);
}

void BM_CommitDaReserva(benchmark::State& state) {
    for (auto _ : state) {
        try {
            const Figures embedded = commits(plants().folder);
            const Figures postgres = commits(plants().server);
            state.counters["embedded_median_ms"] = embedded.median;
            state.counters["postgres_median_ms"] = postgres.median;
            say(QStringLiteral("booking commit, %1 commits: embedded %2; PostgreSQL %3")
                    .arg(postgres.count)
                    .arg(shown(embedded), shown(postgres)));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}
BENCHMARK(BM_CommitDaReserva)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
