// The whole cycle of a box on each kind of line, run by the line runner (erp-host line) on the
// demo plant with the line's simulators in this process: the station's own time per box, how
// it grows with a million rows of history, the processor time of an idle station, and the
// resident memory over a long run. Each figure is printed with its goal.
//
// The label job's 800 ms pause after a label is set to 0 ms and the serial line's weighing
// window to 200 ms (the demo's is 3000 ms) so that a thousand boxes take minutes instead of
// hours; both are waits the station imposes on purpose and are subtracted from each box's time
// anyway. The counts can be lowered for a quick look: KORVA_BENCH_BOXES (default 1000),
// KORVA_BENCH_MEMORY_BOXES (10000), KORVA_BENCH_HISTORY_ROWS (1000000), KORVA_BENCH_IDLE_MS
// (10000).
#include "host/LineCommand.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"
#include "server/StorageMaintenance.h"
#include "station/ModeloProducao.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kLabelPauseMs = 0;
constexpr int kWeighingMs = 200;

int setting(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v >= 0 ? v : fallback;
}

int boxes() {
    return setting("KORVA_BENCH_BOXES", 1000);
}

const char* const kKinds[] = {"", "PLC (Asuan)", "packer (Aplipack)", "conveyor (Torfresma)",
                              "reader and scale"};

void say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A data folder with the demo plant whose orders do not run out during a long run.
struct Plant {
    QTemporaryDir dir;
    QString folder;

    Plant() : folder(dir.filePath(QStringLiteral("dados"))) {
        server::ErpServerOptions o;
        o.dataFolder = folder;
        o.user = QString::fromLatin1(server::kDemoOperator);
        auto opened = server::ErpServer::open(o);
        if (!opened) {
            throw std::runtime_error(opened.error().toStdString());
        }
        server::seedDemoPlant(opened.value()->connection(), QStringLiteral("BENCH"));
        server::SqlExec(opened.value()->handle())
            .execute(QStringLiteral(
                "UPDATE KORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 1000000000"));
    }

    // Rows of history from the past year, in the tables each box reads: pre-labels, entry
    // lots and the station's outcome rows, of past orders. Raw inserts in one transaction.
    void addHistory(int rows) {
        {
            server::ErpServerOptions o;
            o.dataFolder = folder;
            o.user = QString::fromLatin1(server::kDemoOperator);
            auto opened = server::ErpServer::open(o);
            if (!opened) {
                throw std::runtime_error(opened.error().toStdString());
            }
            const server::SqlExec sql(opened.value()->handle());
            const double today = std::floor(
                sql.scalar(QStringLiteral(
                               "SELECT max(DATA_CRIACAO) FROM KORVA_PCP.PRODUCAO_AUTOMATICA"))
                    .asFloat());
            const QString counter =
                QStringLiteral(
                    "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                    "WHERE n < ") +
                QString::number(rows) + QStringLiteral(") ");
            const QString day = QStringLiteral("(") + QString::number(today, 'f', 0) +
                                QStringLiteral(" - 1 - (n % 365))");
            server::inTransaction(sql, true, [&] {
                sql.execute(
                    counter +
                    QStringLiteral("INSERT INTO KORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, "
                                   "ID_LINHA_PRODUCAO, CODIGO_EMPRESA, SEQUENCIAL_PRODUTO, "
                                   "ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, AMOSTRA, "
                                   "AMOSTRA_AUTOMATICA, ULTIMA_ETIQUETA_LOTE, PESO_LIQUIDO, TARA, "
                                   "PECAS) SELECT 20000000 + n, 'H' || n, 1 + n % 4, 1, 1 + n % 4, "
                                   "200000 + n / 500, ") +
                    day + QStringLiteral(", 'OPERADOR', 'N', 0, 0, 20, 0.62, 12 FROM c"));
                sql.execute(
                    counter +
                    QStringLiteral("INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, "
                                   "NUMERO_CAIXA, DATA_PRODUCAO, SEQUENCIAL_PRODUTO, PESO, "
                                   "TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, QUANTIDADE, TARA_TOTAL, "
                                   "PRODUCAO, CODIGO_ALMOXARIFADO, DATA_ETIQUETA, USUARIO_CRIACAO, "
                                   "ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_LINHA_PRODUCAO, ESTORNO) "
                                   "SELECT 2000000 + n, printf('%08d%03d', n, 1 + n % 4), ") +
                    day + QStringLiteral(", 1 + n % 4, 20, 1, 'PRD', 12, 0.62, 1, 10, ") + day +
                    QStringLiteral(", 'OPERADOR', 200000 + n / 500, 2000000 + n / 500, "
                                   "1 + n % 4, 0 FROM c"));
                sql.execute(
                    counter +
                    QStringLiteral(
                        "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, "
                        "ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, ID_TABELA_PCP, "
                        "DATA_PRODUCAO, DATA_CRIACAO, USUARIO_CRIACAO, STRING_PLC, MENSAGEM_ERRO, "
                        "ORIGEM_AUTOMATICA) SELECT 2000000 + n, 1 + n % 4, 20000000 + n, "
                        "CASE WHEN n % 10 = 0 THEN NULL ELSE 2000000 + n END, 200000 + n / 500, ") +
                    day + QStringLiteral(", ") + day +
                    QStringLiteral(
                        " + 0.25 + (n % 1000) / 2000.0, 'OPERADOR', "
                        "printf('%09d%010dR1012%%20620g', 1001 + n % 4, 20000000 + n), "
                        "CASE WHEN n % 10 = 0 THEN 'ERROR_0008: Peso abaixo do permitido' "
                        "ELSE 'Gerado Lote Entrada' END, 1 FROM c"));
            });
        }
        // The sequences go on above the history's ids, as an installation's would.
        auto repaired = server::repairSequences(folder);
        if (!repaired) {
            throw std::runtime_error(repaired.error().toStdString());
        }
    }
};

platform::Result<host::LineRunSummary> run(const QString& folder, int line, int count,
                                           int idleMs = 0, host::LineRunHooks hooks = {},
                                           bool keepRecords = true) {
    host::LineRunOptions o;
    o.keepRecords = keepRecords;
    o.folder = folder;
    o.station = QStringLiteral("BENCH");
    o.line = line;
    o.boxes = count;
    o.freePorts = true;
    o.printerPort = 0;
    o.labelPauseMs = kLabelPauseMs;
    o.weighingMs = kWeighingMs;
    o.idleMs = idleMs;
    o.stream.mix = sim::BoxMix::onlyGood();
    o.stream.printPreLabels = true;
    QString log;
    QTextStream out(&log);
    auto summary = host::runLine(o, out, hooks);
    out.flush();
    // The runner's account of a box that did not come out as expected.
    for (const QString& line : log.split(u'\n')) {
        if (line.startsWith(QStringLiteral("box "))) {
            say(QStringLiteral("  ") + line);
        }
    }
    return summary;
}

std::vector<double> overheads(const host::LineRunSummary& s) {
    std::vector<double> v;
    for (const host::BoxResult& b : s.boxes) {
        v.push_back(b.overheadMs);
    }
    return v;
}

bool check(benchmark::State& state, const platform::Result<host::LineRunSummary>& s) {
    if (!s) {
        state.SkipWithError(s.error().toStdString().c_str());
        return false;
    }
    if (s.value().unexpected != 0) {
        say(QStringLiteral("  (%1 boxes did not come out as expected)").arg(s.value().unexpected));
        int shown = 0;
        for (const host::BoxResult& b : s.value().boxes) {
            if (!b.asExpected && shown++ < 3) {
                say(QStringLiteral("    box %1: %2").arg(b.box.describe(), b.message));
            }
        }
    }
    for (const QString& d : s.value().dialogs) {
        say(QStringLiteral("  dialog closed: ") + d);
    }
    return true;
}

// Per-box overhead on each kind of line: wall time per box minus the imposed waits.
void BM_SobrecargaPorCaixa(benchmark::State& state) {
    const int line = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Plant plant;
        const auto s = run(plant.folder, line, boxes());
        if (!check(state, s)) {
            return;
        }
        const auto v = overheads(s.value());
        const double median = host::percentile(v, 0.5);
        const double p99 = host::percentile(v, 0.99);
        state.counters["median_ms"] = median;
        state.counters["p99_ms"] = p99;
        state.counters["boxes"] = static_cast<double>(v.size());
        say(QStringLiteral("per-box overhead, %1, %2 boxes: median %3 ms (goal <= 15), p99 %4 ms "
                           "(goal <= 50) [label pause %5 ms, weighing window %6 ms]")
                .arg(QString::fromLatin1(kKinds[line]))
                .arg(v.size())
                .arg(median, 0, 'f', 1)
                .arg(p99, 0, 'f', 1)
                .arg(kLabelPauseMs)
                .arg(line == 4 ? kWeighingMs : 0));
    }
}
BENCHMARK(BM_SobrecargaPorCaixa)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kSecond);

// The same boxes on a plant with no history and with a million rows of it.
void BM_Historico(benchmark::State& state) {
    static double withoutHistory = 0;
    const int rows = state.range(0) == 0 ? 0 : setting("KORVA_BENCH_HISTORY_ROWS", 1000000);
    for (auto _ : state) {
        Plant plant;
        if (rows > 0) {
            QElapsedTimer t;
            t.start();
            plant.addHistory(rows);
            say(QStringLiteral("history: %1 rows in each of PRE_ETIQUETA, LOTE_ENTRADA and "
                               "PRODUCAO_AUTOMATICA written in %2 s")
                    .arg(rows)
                    .arg(t.elapsed() / 1000.0, 0, 'f', 1));
        }
        const auto s = run(plant.folder, 1, boxes());
        if (!check(state, s)) {
            return;
        }
        const auto v = overheads(s.value());
        const double median = host::percentile(v, 0.5);
        state.counters["median_ms"] = median;
        state.counters["p99_ms"] = host::percentile(v, 0.99);
        if (rows == 0) {
            withoutHistory = median;
            say(QStringLiteral("history 0 rows, PLC line: median %1 ms per box")
                    .arg(median, 0, 'f', 1));
        } else {
            const double growth = withoutHistory > 0 ? median / withoutHistory : 0;
            state.counters["growth"] = growth;
            say(QStringLiteral("history %1 rows, PLC line: median %2 ms per box, growth %3x "
                               "(goal <= 1.5x)")
                    .arg(rows)
                    .arg(median, 0, 'f', 1)
                    .arg(growth, 0, 'f', 2));
        }
    }
}
BENCHMARK(BM_Historico)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// A started station with no box arriving: processor time per second of wall time (the
// in-process simulators included; the serial line's scale writes a frame every 50 ms).
void BM_Ocioso(benchmark::State& state) {
    const int line = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Plant plant;
        const auto s = run(plant.folder, line, 0, setting("KORVA_BENCH_IDLE_MS", 10000));
        if (!check(state, s)) {
            return;
        }
        const double percent = s.value().idleCpuShare * 100;
        state.counters["cpu_percent"] = percent;
        say(QStringLiteral("idle, %1: %2% of a core (goal <= 1%)")
                .arg(QString::fromLatin1(kKinds[line]))
                .arg(percent, 0, 'f', 2));
    }
}
BENCHMARK(BM_Ocioso)->DenseRange(1, 4)->Iterations(1)->Unit(benchmark::kSecond);

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                                   (1024.0 * 1024.0)
                             : 0;
}

// The allocator's figures, over all its arenas: what is in use and what it holds from the
// system (in use or kept free for later), so that a growth of resident memory can be told
// apart into memory kept and memory freed but not given back.
// SQLite's share of what is in use (its page caches, which fill up to their bound as the
// database grows, and its prepared statements) is told apart as well.
struct Heap {
    double inUseMb = 0;
    double heldMb = 0;
    double sqliteMb = 0;
};

Heap heap() {
    const struct mallinfo2 m = mallinfo2();
    constexpr double kMb = 1024.0 * 1024.0;
    return {static_cast<double>(m.uordblks + m.hblkhd) / kMb,
            static_cast<double>(m.arena + m.hblkhd) / kMb,
            static_cast<double>(sqlite3_memory_used()) / kMb};
}

// What the station's grid holds: the day's rows, which the operator sees by design and which
// therefore grow with every box of the day. A row costs its compact record plus the texts that
// are its own (pre-label and box number; descriptions and messages recur and are kept once).
struct GridHolding {
    int rows = 0;
    double rowsMb = 0;
};

GridHolding gridHolding(QWidget& screen) {
    GridHolding h;
    const auto* view = screen.findChild<QTableView*>();
    const QAbstractItemModel* model = view ? view->model() : nullptr;
    if (model == nullptr) {
        return h;
    }
    h.rows = model->rowCount();
    double bytes = 0;
    for (int r = 0; r < h.rows; ++r) {
        bytes += sizeof(ModeloProducao::Linha);
        for (int c : {ModeloProducao::Serial, ModeloProducao::Numero}) {
            const qsizetype chars = model->index(r, c).data().toString().size();
            // Qt's text header and the allocator's rounding, beside the characters.
            bytes += chars > 0 ? 32.0 + 2.0 * static_cast<double>(chars) : 0;
        }
    }
    h.rowsMb = bytes / (1024.0 * 1024.0);
    return h;
}

// Per-box overhead of a stretch of the run: median and 99th percentile.
struct Stretch {
    double median = 0;
    double p99 = 0;
};

Stretch stretch(const std::vector<double>& overheads, size_t from, size_t to) {
    std::vector<double> v;
    for (size_t i = from; i < to && i < overheads.size(); ++i) {
        v.push_back(overheads[i]);
    }
    return {host::percentile(v, 0.5), host::percentile(v, 0.99)};
}

// Resident memory after 100 boxes and after 10,000 on one line. The run keeps no per-box records
// (the runner's results, the PLC simulator's handshake steps) and the printer simulator only
// counts its jobs, so what grows is the station's own; the day's rows in the station's grid,
// which grow by design, are reported beside the figure. The benchmark keeps one number a box.
void BM_Memoria(benchmark::State& state) {
    const int total = std::max(setting("KORVA_BENCH_MEMORY_BOXES", 10000), 101);
    for (auto _ : state) {
        Plant plant;
        double after100 = 0;
        Heap heap100;
        Heap heapEnd;
        host::LineRunHooks hooks;
        int seen = 0;
        double atEnd = 0;
        GridHolding grid;
        std::vector<double> overheads;
        overheads.reserve(static_cast<size_t>(total));
        // The pace: wall time per box from box 100 to the last, waits included.
        QElapsedTimer pace;
        double paceMs = 0;
        hooks.afterBox = [&](const host::BoxResult& box) {
            overheads.push_back(box.overheadMs);
            ++seen;
            if (seen == 100) {
                after100 = residentMb();
                heap100 = heap();
                pace.start();
            }
            if (seen == total) {
                paceMs = static_cast<double>(pace.elapsed()) / (total - 100);
                atEnd = residentMb();
                heapEnd = heap();
            }
        };
        hooks.afterStream = [&](QWidget& screen) { grid = gridHolding(screen); };
        const auto s = run(plant.folder, 1, total, 0, hooks, false);
        if (!check(state, s)) {
            return;
        }
        const double perRowBytes = grid.rows > 0 ? grid.rowsMb * 1024 * 1024 / grid.rows : 0;
        const double beyondRows = atEnd - after100 - grid.rowsMb;
        state.counters["rss100_mb"] = after100;
        state.counters["rss_end_mb"] = atEnd;
        state.counters["grid_rows"] = grid.rows;
        state.counters["beyond_rows_mb"] = beyondRows;
        say(QStringLiteral("memory, PLC line: resident %1 MB after 100 boxes, %2 MB after %3 "
                           "boxes, growth %4 MB; the grid's %5 rows take %6 MB (%7 bytes a row); "
                           "growth beyond the rows %8 MB (goal < 5 MB)")
                .arg(after100, 0, 'f', 1)
                .arg(atEnd, 0, 'f', 1)
                .arg(total)
                .arg(atEnd - after100, 0, 'f', 1)
                .arg(grid.rows)
                .arg(grid.rowsMb, 0, 'f', 1)
                .arg(perRowBytes, 0, 'f', 0)
                .arg(beyondRows, 0, 'f', 1));
        say(QStringLiteral("  allocator: in use %1 MB after 100 boxes, %2 MB at the end (growth %3 "
                           "MB); held from the system %4 MB, then %5 MB (growth %6 MB)")
                .arg(heap100.inUseMb, 0, 'f', 1)
                .arg(heapEnd.inUseMb, 0, 'f', 1)
                .arg(heapEnd.inUseMb - heap100.inUseMb, 0, 'f', 1)
                .arg(heap100.heldMb, 0, 'f', 1)
                .arg(heapEnd.heldMb, 0, 'f', 1)
                .arg(heapEnd.heldMb - heap100.heldMb, 0, 'f', 1));
        say(QStringLiteral("  of which SQLite: %1 MB after 100 boxes, %2 MB at the end (growth %3 "
                           "MB); pace %4 ms a box")
                .arg(heap100.sqliteMb, 0, 'f', 1)
                .arg(heapEnd.sqliteMb, 0, 'f', 1)
                .arg(heapEnd.sqliteMb - heap100.sqliteMb, 0, 'f', 1)
                .arg(paceMs, 0, 'f', 1));
        state.counters["sqlite_growth_mb"] = heapEnd.sqliteMb - heap100.sqliteMb;
        state.counters["pace_ms"] = paceMs;
        state.counters["heap_in_use_growth_mb"] = heapEnd.inUseMb - heap100.inUseMb;
        state.counters["heap_held_growth_mb"] = heapEnd.heldMb - heap100.heldMb;
        say(QStringLiteral("  %1 labels counted, not kept").arg(s.value().labels));
        // The station's time per box near the day's start and at its end, where the grid holds
        // all of the day's rows.
        const Stretch early = stretch(overheads, 50, 150);
        const Stretch late = stretch(overheads, overheads.size() > 100 ? overheads.size() - 100 : 0,
                                     overheads.size());
        const double ratio = early.median > 0 ? late.median / early.median : 0;
        state.counters["late_to_early"] = ratio;
        say(QStringLiteral("per-box overhead, PLC line: boxes 50-150 median %1 ms, p99 %2 ms; "
                           "last 100 of %3 median %4 ms, p99 %5 ms; ratio %6x (goal <= 1.2x)")
                .arg(early.median, 0, 'f', 1)
                .arg(early.p99, 0, 'f', 1)
                .arg(total)
                .arg(late.median, 0, 'f', 1)
                .arg(late.p99, 0, 'f', 1)
                .arg(ratio, 0, 'f', 2));
    }
}
BENCHMARK(BM_Memoria)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    say(QStringLiteral("cycle benchmarks: label pause %1 ms (the station's is 800 ms), serial "
                       "weighing window %2 ms (the demo line's is 3000 ms); both subtracted "
                       "from each box's time")
            .arg(kLabelPauseMs)
            .arg(kWeighingMs));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
