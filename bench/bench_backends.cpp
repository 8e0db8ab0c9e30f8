// The booking's database work (a lookup, two inserts and a commit in one write transaction)
// through the client layer on both backends side by side: the embedded server on a data folder
// and PostgreSQL on a private loopback cluster the program starts, so that the two can be
// compared from one run. Reports the median and p99 per booking of each.
#include "../tests/server/pg/PgCluster.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/engine/Engine.h"
#include "server/pg/PgSession.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Statements the two servers both take as written: the DDL differs, the work does not.
const QString kLookup = QStringLiteral(
    "SELECT ID_PRE_ETIQUETA, ID_LINHA_PRODUCAO FROM KORVA_PCP.PRE_ETIQUETA "
    "WHERE ID_PRE_ETIQUETA = :id");
// Binds :lote, :id and :peso per booking. Only :lote changes between bookings, and it is the
// primary key, so it must be new each time.
const QString kInsertLot = QStringLiteral(
    "INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_PRE_ETIQUETA, PESO) "
    "VALUES (:lote, :id, :peso)");
// :lote fills both ID and ID_LOTE_ENTRADA. The production row therefore shares the lot row's key,
// and both inserts need the same unused value.
const QString kInsertProduction = QStringLiteral(
    "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID, ID_PRE_ETIQUETA, ID_LOTE_ENTRADA) "
    "VALUES (:lote, :id, :lote)");

// Runs a statement that returns no rows, with a new Query each call. It is used only for the setup
// DDL and the seed row.
void exec(platform::db::Connection& c, const QString& sql) {
    platform::db::Query q(c);
    q.setSql(sql);
    q.execute();
}

// One backend's client connection and the next key to book with. next starts at 1 and lives as
// long as `opened`, so repeated runs of a benchmark go on from the last key used.
struct Server {
    std::unique_ptr<platform::db::Connection> connection;
    double next = 1;
};

// What the benchmarks opened, let go of in main before the program's statics end (the client's
// registry of connections among them).
struct Opened {
    // Members are destroyed in reverse order. The two Server connections go first, then the
    // session and the engine they are attached to, and the data folder last.
    QTemporaryDir dir;
    std::unique_ptr<server::engine::EngineConnection> engine;
    std::shared_ptr<server::pg::PgSession> session;
    Server embedded;
    Server postgres;
};
// Built during static initialisation and read by both accessors. Benchmarks must therefore run
// before main resets it.
std::unique_ptr<Opened> opened = std::make_unique<Opened>();

// Opens the engine and creates the tables only on the first call. Later calls return the same
// connection, so the seed row is inserted once.
Server& embedded() {
    QTemporaryDir& dir = opened->dir;
    std::unique_ptr<server::engine::EngineConnection>& engine = opened->engine;
    Server& s = opened->embedded;
    if (!s.connection) {
        server::engine::OpenOptions options;
        options.dataFolder = dir.path();
        options.schemas = {QStringLiteral("KORVA_PCP")};
        options.user = QStringLiteral("BENCH");
        options.create = true;
        engine = std::move(server::engine::EngineConnection::open(options)).value();
        s.connection = std::make_unique<platform::db::Connection>(QStringLiteral("Embutido"));
        // The Connection works on the engine's handle, so `engine` must stay alive while
        // `s.connection` is in use.
        s.connection->attach(engine->handle());
        exec(*s.connection, QStringLiteral("CREATE TABLE KORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA "
                                           "NUMBER PRIMARY KEY, ID_LINHA_PRODUCAO NUMBER)"));
        exec(*s.connection, QStringLiteral("CREATE TABLE KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA "
                                           "NUMBER PRIMARY KEY, ID_PRE_ETIQUETA NUMBER, PESO "
                                           "NUMBER)"));
        exec(*s.connection, QStringLiteral("CREATE TABLE KORVA_PCP.PRODUCAO_AUTOMATICA (ID NUMBER "
                                           "PRIMARY KEY, ID_PRE_ETIQUETA NUMBER, ID_LOTE_ENTRADA "
                                           "NUMBER)"));
        // The row every lookup reads (id 1). The inserts also refer to id 1.
        exec(*s.connection, QStringLiteral("INSERT INTO KORVA_PCP.PRE_ETIQUETA VALUES (1, 2)"));
    }
    return s;
}

// Returns nullptr if the shared cluster did not start or the login failed. The connection then
// stays empty, so the next call tries again.
Server* postgres() {
    std::shared_ptr<server::pg::PgSession>& session = opened->session;
    Server& s = opened->postgres;
    if (!s.connection) {
        QString error;
        PgCluster* cluster = PgCluster::shared(&error);
        if (!cluster) {
            return nullptr;
        }
        server::pg::registerPgBackend();
        server::pg::PgLogin login;
        // A new database in the shared cluster, so the tables below are created in an empty one.
        login.serverName = cluster->uri(cluster->createDatabase());
        login.password = PgCluster::password();
        auto connected = server::pg::PgSession::connect(login);
        if (!connected) {
            return nullptr;
        }
        session = std::move(connected).value();
        s.connection = std::make_unique<platform::db::Connection>(QStringLiteral("Postgres"));
        s.connection->attach(session->handle());
        // The names are lower case because PostgreSQL folds the unquoted upper-case names in
        // kLookup and the inserts to lower case. With that, the shared statements find these
        // tables.
        exec(*s.connection, QStringLiteral("CREATE SCHEMA korva_pcp"));
        exec(*s.connection, QStringLiteral("CREATE TABLE korva_pcp.pre_etiqueta (id_pre_etiqueta "
                                           "numeric PRIMARY KEY, id_linha_producao numeric)"));
        exec(*s.connection, QStringLiteral("CREATE TABLE korva_pcp.lote_entrada (id_lote_entrada "
                                           "numeric PRIMARY KEY, id_pre_etiqueta numeric, peso "
                                           "numeric)"));
        exec(*s.connection, QStringLiteral("CREATE TABLE korva_pcp.producao_automatica (id "
                                           "numeric PRIMARY KEY, id_pre_etiqueta numeric, "
                                           "id_lote_entrada numeric)"));
        exec(*s.connection, QStringLiteral("INSERT INTO korva_pcp.pre_etiqueta VALUES (1, 2)"));
    }
    return &s;
}

void booking(benchmark::State& state, Server& s) {
    // The three statements are prepared once, outside the timed loop. Each iteration only binds
    // and runs them.
    platform::db::Query lookup(*s.connection), lot(*s.connection), production(*s.connection);
    lookup.setSql(kLookup);
    lot.setSql(kInsertLot);
    production.setSql(kInsertProduction);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The lookup, both inserts and the commit share one write transaction, and the whole span
        // is timed.
        platform::db::Transaction t(*s.connection);
        lookup.setFloat(QStringLiteral("id"), 1);
        lookup.open();
        lot.setFloat(QStringLiteral("lote"), s.next);
        lot.setFloat(QStringLiteral("id"), 1);
        lot.setFloat(QStringLiteral("peso"), 12.5);
        lot.execute();
        production.setFloat(QStringLiteral("lote"), s.next);
        production.setFloat(QStringLiteral("id"), 1);
        production.execute();
        t.commit();
        // Moved on only after the commit. With 3 bookings in a first run, the keys used are 1, 2
        // and 3, and a second run starts at 4.
        s.next += 1;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        // Example with 200 bookings: the median is at index 100, and p99 is at min(199, 198) =
        // 198. With a single booking, both use index 0.
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    }
}

void BM_BookingEmbedded(benchmark::State& state) {
    booking(state, embedded());
}

void BM_BookingPostgres(benchmark::State& state) {
    Server* s = postgres();
    if (!s) {
        // This run reports an error instead of a time, and the embedded benchmark still runs.
        state.SkipWithError("the private PostgreSQL cluster did not start");
        return;
    }
    booking(state, *s);
}

}  // namespace

BENCHMARK(BM_BookingEmbedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookingPostgres)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Frees the connections, session, engine and folder after the benchmarks end but before the
    // program's statics are destroyed.
    opened.reset();
    return 0;
}
