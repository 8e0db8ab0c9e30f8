// The embedded server's own costs: translating a statement once, the Oracle built-ins that run
// for every row (NVL, DECODE, ||, /) against SQLite's native equivalents, and drawing a durable
// sequence value.
#include "server/dialect/Translator.h"
#include "server/engine/Engine.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

using server::engine::EngineConnection;

constexpr int kRows = 10000;

// Answers every lookup with false, so translation runs knowing no names.
class NoCatalog : public server::dialect::Catalog {
public:
    bool lookup(const QString&, Kind*) const override { return false; }
};

struct Server {
    QTemporaryDir dir;
    std::unique_ptr<EngineConnection> engine;

    Server() {
        server::engine::OpenOptions options;
        options.dataFolder = dir.path();
        options.schemas = {QStringLiteral("KORVA_PCP")};
        options.user = QStringLiteral("BENCH");
        options.create = true;
        engine = std::move(EngineConnection::open(options)).value();
        // The sequence that BM_NextVal draws from.
        engine->addSequence(QStringLiteral("KORVA_PCP.SQ_BENCH"));
        sqlite3* db = engine->handle();
        sqlite3_exec(db,
                     "CREATE TABLE \"KORVA_PCP.PRODUCAO\" (ID NUMBER PRIMARY KEY, LINHA NUMBER, "
                     "MENSAGEM VARCHAR2(200), PESO NUMBER);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO \"KORVA_PCP.PRODUCAO\" VALUES (?, ?, ?, ?)", -1, &ins,
                           nullptr);
        for (int i = 1; i <= kRows; ++i) {
            sqlite3_bind_int(ins, 1, i);
            // Every third row has a NULL LINHA, so NVL/COALESCE take both branches: i=3 gives NULL
            // and so 0, while i=4 gives 4.
            if (i % 3 == 0) {
                sqlite3_bind_null(ins, 2);
            } else {
                sqlite3_bind_int(ins, 2, i % 7);
            }
            sqlite3_bind_text(ins, 3, "Gerado Lote Entrada", -1, SQLITE_STATIC);
            // i=4 stores 0.5 and i=10000 stores 1250.
            sqlite3_bind_double(ins, 4, i * 0.125);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
};

// Lazily built shared fixture; each benchmark calls it before its timed loop.
Server& server() {
    static Server s;
    return s;
}

// Runs a statement over every row and reads one column, as a client reads a result.
void scan(benchmark::State& state, const char* sql) {
    sqlite3* db = server().engine->handle();
    sqlite3_stmt* stmt = nullptr;
    // A statement that does not prepare marks the benchmark as an error with SQLite's message, and
    // the benchmark returns before timing anything.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    for (auto _ : state) {
        sqlite3_int64 bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Reading the byte length of column 0 forces SQLite to compute the whole expression
            // for every row.
            bytes += sqlite3_column_bytes(stmt, 0);
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(stmt);
    // Items are iterations × 10000 rows, so the reported items per second are rows per second.
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TranslateStationQuery(benchmark::State& state) {
    NoCatalog catalog;
    const QString sql = QStringLiteral(
        "select pa.id_producao_automatica, to_char(pa.id_pre_etiqueta) id_pre_etiqueta, "
        "pa.id_linha_producao, pa.data_criacao, pa.mensagem_erro mensagem, le.data_etiqueta, "
        "nvl(le.id_tabela_pcp, pa.id_tabela_pcp) op, le.numero_caixa, "
        "le.peso + decode(pr.tara_producao, 0, le.tara_total, pr.tara_producao) peso "
        "from korva_pcp.producao_automatica pa "
        "join korva_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta "
        "left join korva_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada "
        "where trunc(pa.data_criacao) = :data_criacao and nvl(pa.id_linha_producao, 0) = "
        "decode(:id_linha_producao, 0, nvl(pa.id_linha_producao, 0), :id_linha_producao) "
        "order by pa.id_producao_automatica desc");
    for (auto _ : state) {
        // The whole statement is translated again each iteration, and the empty catalog leaves
        // every name unresolved.
        auto t = server::dialect::translate(sql, catalog);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_TranslateStationQuery);

void BM_NativeBaseline(benchmark::State& state) {
    // The expression shape BM_OracleBuiltins uses, written with SQLite's own COALESCE, CASE, ||
    // and /, so the two scans can be compared side by side.
    scan(state,
         "SELECT COALESCE(LINHA, 0) || CASE LINHA WHEN 1 THEN 'a' ELSE 'b' END || MENSAGEM "
         "|| (PESO / 2) FROM \"KORVA_PCP.PRODUCAO\"");
}
BENCHMARK(BM_NativeBaseline);

void BM_OracleBuiltins(benchmark::State& state) {
    // One call of each ORA_ function per row, over the same 10000 rows as the native baseline.
    scan(state,
         "SELECT ORA_CONCAT(ORA_NVL(LINHA, 0), ORA_DECODE(LINHA, 1, 'a', 'b'), MENSAGEM, "
         "ORA_DIV(ID, 2)) FROM \"KORVA_PCP.PRODUCAO\"");
}
BENCHMARK(BM_OracleBuiltins);

void BM_NextVal(benchmark::State& state) {
    sqlite3* db = server().engine->handle();
    sqlite3_stmt* stmt = nullptr;
    // Prepared once; each step draws one value from the sequence, and the reset lets the next
    // iteration draw again.
    sqlite3_prepare_v2(db, "SELECT ORA_NEXTVAL('KORVA_PCP.SQ_BENCH') FROM DUAL", -1, &stmt,
                       nullptr);
    for (auto _ : state) {
        sqlite3_step(stmt);
        benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}
BENCHMARK(BM_NextVal);

}  // namespace

BENCHMARK_MAIN();
