// One-row indexed lookups through the database layer and through the raw SQLite C API, side
// by side on the same embedded data folder, so their ratio can be read off one run.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/engine/Engine.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace {

// Fills the table and bounds the key cycle: key = key % kRows + 1 runs 1, 2, …, 10000 and then
// wraps to 1, so every lookup names a row that exists.
constexpr int kRows = 10000;

// Shared fixture for both benchmarks: one engine in a temporary folder, plus a database-layer
// connection attached to that engine's own sqlite3 handle, so the raw and layered lookups read the
// same table.
struct Plant {
    QTemporaryDir dir;
    std::unique_ptr<server::engine::EngineConnection> engine;
    std::unique_ptr<platform::db::Connection> connection;

    Plant() {
        server::engine::OpenOptions options;
        options.dataFolder = dir.path();
        options.schemas = {QStringLiteral("KORVA_PCP")};
        options.user = QStringLiteral("BENCH");
        options.create = true;
        engine = std::move(server::engine::EngineConnection::open(options)).value();
        // The Query in BM_LookupThroughQuery is built from this same name, "Data_Base".
        connection = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        connection->attach(engine->handle());
        sqlite3* db = engine->handle();
        // The dotted name is quoted, so SQLite sees one identifier; the raw query below quotes it
        // the same way. The trailing BEGIN opens the transaction that the COMMIT after the loop
        // closes, so the 10000 inserts are written once.
        sqlite3_exec(db,
                     "CREATE TABLE \"KORVA_PCP.PRE_ETIQUETA\" (ID_PRE_ETIQUETA NUMBER PRIMARY KEY, "
                     "ID_LINHA_PRODUCAO NUMBER, ID_ALFA VARCHAR2(30));"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO \"KORVA_PCP.PRE_ETIQUETA\" VALUES (?, ?, ?)", -1, &ins,
                           nullptr);
        for (int i = 1; i <= kRows; ++i) {
            sqlite3_bind_int(ins, 1, i);
            // The second column cycles through 0..6, which gives the timed loops a value to add
            // up.
            sqlite3_bind_int(ins, 2, i % 7);
            sqlite3_bind_text(ins, 3, "A", -1, SQLITE_STATIC);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
};

// Function-local static: built on the first call and shared afterwards. Each benchmark calls it
// before its timed loop, so the setup cost stays out of the measurement.
Plant& plant() {
    static Plant instance;
    return instance;
}

void BM_LookupRawSqlite(benchmark::State& state) {
    sqlite3* db = plant().engine->handle();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID_LINHA_PRODUCAO FROM \"KORVA_PCP.PRE_ETIQUETA\" "
                       "WHERE ID_PRE_ETIQUETA = ?",
                       -1, &stmt, nullptr);
    int key = 0;
    double sum = 0;
    for (auto _ : state) {
        key = key % kRows + 1;
        // The key is bound as a double, the same as setFloat in the layered benchmark, so both
        // paths compare the same kind of value against the NUMBER key.
        sqlite3_bind_double(stmt, 1, key);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            sum += sqlite3_column_double(stmt, 0);
        }
        // Reset makes the statement ready to run again; the next iteration's bind overwrites the
        // parameter.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LookupRawSqlite);

void BM_LookupThroughQuery(benchmark::State& state) {
    // Called only so that the fixture exists and "Data_Base" is attached before the Query is
    // created.
    plant();
    platform::db::Query q(QStringLiteral("Data_Base"));
    q.setSql(
        QStringLiteral("SELECT ID_LINHA_PRODUCAO FROM KORVA_PCP.PRE_ETIQUETA "
                       "WHERE ID_PRE_ETIQUETA = :ID_PRE_ETIQUETA"));
    int key = 0;
    double sum = 0;
    for (auto _ : state) {
        key = key % kRows + 1;
        q.setFloat(QStringLiteral("ID_PRE_ETIQUETA"), key + 0.0);
        q.open();
        sum += q.field(QStringLiteral("ID_LINHA_PRODUCAO")).asFloat();
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LookupThroughQuery);

}  // namespace

BENCHMARK_MAIN();
