// The commit of one booking-sized transaction (a box registered: its lot entry and its
// automatic-production row in KORVA_PCP, its separation lot's weight updated, a key row in
// KORVA): through the embedded server as the module sends it, and with the raw SQLite C API
// on the same database file. Beside them, the same writes on two attached files, one per
// schema, as the server stored its schemas before they moved into one file. Every variant
// runs in WAL mode with synchronous=FULL, so each commit waits for the disk.
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

struct Server {
    QTemporaryDir dir;
    std::unique_ptr<server::ErpServer> erp;
    std::unique_ptr<platform::db::Connection> connection;

    explicit Server(bool columnChecks = true) {
        server::ErpServerOptions options;
        options.dataFolder = dir.filePath(QStringLiteral("dados"));
        options.user = QStringLiteral("BENCH");
        erp = std::move(server::ErpServer::open(options)).value();
        // Connection names are unique in the process; the module's is taken by the first.
        connection = std::make_unique<platform::db::Connection>(
            columnChecks ? QStringLiteral("Data_Base") : QStringLiteral("Data_Base_Unchecked"));
        connection->attach(erp->handle());
        sqlite3_exec(
            erp->handle(),
            "INSERT INTO \"KORVA_PCP.LOTE_SEPARACAO\" (ID_LOTE_SEPARACAO, DATA_LOTE, "
            "SEQUENCIAL_PRODUTO, SEQUENCIA_LOTE, PESO_PRODUZIDO) VALUES (1, 46000, 1, 1, 0)",
            nullptr, nullptr, nullptr);
        if (!columnChecks) {
            // The tables as they were before their column types were checked on every write.
            std::vector<QByteArray> tables;
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(erp->handle(),
                               "SELECT DISTINCT tbl_name FROM main.sqlite_schema WHERE type = "
                               "'trigger' AND name LIKE 'ORA$TYPES$%'",
                               -1, &stmt, nullptr);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            }
            sqlite3_finalize(stmt);
            for (const QByteArray& table : tables) {
                const QByteArray drop = "SELECT ORA_COLUMN_CHECKS('" + table + "', 0)";
                sqlite3_exec(erp->handle(), drop.constData(), nullptr, nullptr, nullptr);
            }
        }
    }
};

Server& server() {
    static Server instance;
    return instance;
}

Server& uncheckedServer() {
    static Server instance(false);
    return instance;
}

double nextKey() {
    static double key = 0;
    return ++key;
}

// The booking as raw SQLite statements on `db`; `pcp` and `korva` name the tables.
struct RawBooking {
    sqlite3* db;
    sqlite3_stmt* statements[4] = {};

    RawBooking(sqlite3* db, const char* lot, const char* production, const char* separation,
               const char* key)
        : db(db) {
        const QByteArray sql[4] = {
            QByteArray("INSERT INTO ") + lot +
                " (ID_LOTE_ENTRADA, NUMERO_CAIXA, PESO, DATA_PRODUCAO) VALUES (?1, '00001234007', "
                "20.5, 46000.5)",
            QByteArray("INSERT INTO ") + production +
                " (ID_PRODUCAO_AUTOMATICA, ID_LOTE_ENTRADA, MENSAGEM_ERRO) VALUES (?1, ?1, "
                "'Gerado Lote Entrada')",
            QByteArray("UPDATE ") + separation +
                " SET PESO_PRODUZIDO = PESO_PRODUZIDO + 20.5 WHERE ID_LOTE_SEPARACAO = 1",
            QByteArray("INSERT INTO ") + key + " (CHAVE, NUMERO) VALUES (?1, 1)"};
        for (int i = 0; i < 4; ++i) {
            sqlite3_prepare_v2(db, sql[i].constData(), -1, &statements[i], nullptr);
        }
    }
    ~RawBooking() {
        for (sqlite3_stmt* s : statements) {
            sqlite3_finalize(s);
        }
    }
    void run(double id) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (sqlite3_stmt* s : statements) {
            if (sqlite3_bind_parameter_count(s) > 0) {
                sqlite3_bind_double(s, 1, id);
            }
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// The disk's speed changes with everything else the machine writes, so every variant times
// its own commits interleaved one by one with the raw commits it is compared with.
struct Booking {
    platform::db::Query block;
    RawBooking raw;

    explicit Booking(Server& on = server())
        : block(*on.connection),
          raw(on.erp->handle(), "\"KORVA_PCP.LOTE_ENTRADA\"", "\"KORVA_PCP.PRODUCAO_AUTOMATICA\"",
              "\"KORVA_PCP.LOTE_SEPARACAO\"", "\"KORVA.CLAUSULA_IN\"") {
        block.setSql(QStringLiteral(
            "BEGIN "
            "INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, PESO, "
            "DATA_PRODUCAO) VALUES (:ID, '00001234007', 20.5, :DATA); "
            "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LOTE_ENTRADA, "
            "MENSAGEM_ERRO) VALUES (:ID, :ID, 'Gerado Lote Entrada'); "
            "UPDATE KORVA_PCP.LOTE_SEPARACAO SET PESO_PRODUZIDO = PESO_PRODUZIDO + 20.5 "
            "WHERE ID_LOTE_SEPARACAO = 1; "
            "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (:ID, 1); "
            "END;"));
    }
    void throughServer() {
        block.setFloat(QStringLiteral("ID"), nextKey());
        block.setFloat(QStringLiteral("DATA"), 46000.5);
        block.execute();
    }
    void rawSqlite() { raw.run(nextKey()); }
};

template <typename Timed, typename Other>
void interleaved(benchmark::State& state, Timed timed, Other other) {
    for (auto _ : state) {
        other();
        const auto start = std::chrono::steady_clock::now();
        timed();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_BookingThroughServerOneFile(benchmark::State& state) {
    Booking booking;
    interleaved(
        state, [&] { booking.throughServer(); }, [&] { booking.rawSqlite(); });
}
BENCHMARK(BM_BookingThroughServerOneFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The cost of the column type checks: the same booking on a folder whose tables have none,
// interleaved with the booking on a folder whose tables have them.
void BM_BookingThroughServerWithoutColumnChecks(benchmark::State& state) {
    Booking checked;
    Booking unchecked(uncheckedServer());
    interleaved(
        state, [&] { unchecked.throughServer(); }, [&] { checked.throughServer(); });
}
BENCHMARK(BM_BookingThroughServerWithoutColumnChecks)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_BookingRawSqliteOneFile(benchmark::State& state) {
    Booking booking;
    interleaved(
        state, [&] { booking.rawSqlite(); }, [&] { booking.throughServer(); });
}
BENCHMARK(BM_BookingRawSqliteOneFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The former storage: one file per schema, attached to one connection; a commit that touches
// two files commits each of them. Interleaved with raw commits on the one file.
void BM_BookingRawSqliteFilePerSchema(benchmark::State& state) {
    QTemporaryDir dir;
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    const QByteArray setup =
        "ATTACH '" + dir.filePath(QStringLiteral("KORVA_PCP.db")).toUtf8() +
        "' AS KORVA_PCP; ATTACH '" + dir.filePath(QStringLiteral("KORVA.db")).toUtf8() +
        "' AS KORVA;"
        "PRAGMA KORVA_PCP.journal_mode=WAL; PRAGMA KORVA.journal_mode=WAL;"
        "PRAGMA KORVA_PCP.synchronous=FULL; PRAGMA KORVA.synchronous=FULL;"
        "CREATE TABLE KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA NUMBER NOT NULL PRIMARY KEY, "
        "NUMERO_CAIXA VARCHAR2(30), PESO NUMBER, DATA_PRODUCAO DATE);"
        "CREATE TABLE KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA NUMBER NOT NULL "
        "PRIMARY KEY, ID_LOTE_ENTRADA NUMBER, MENSAGEM_ERRO VARCHAR2(4000));"
        "CREATE TABLE KORVA_PCP.LOTE_SEPARACAO (ID_LOTE_SEPARACAO NUMBER NOT NULL PRIMARY KEY, "
        "PESO_PRODUZIDO NUMBER);"
        "INSERT INTO KORVA_PCP.LOTE_SEPARACAO VALUES (1, 0);"
        "CREATE TABLE KORVA.CLAUSULA_IN (CHAVE NUMBER NOT NULL, NUMERO NUMBER);"
        "CREATE INDEX KORVA.IX_CLAUSULA_IN_CHAVE ON CLAUSULA_IN (CHAVE, NUMERO);";
    sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr);
    {
        Booking oneFile;
        RawBooking booking(db, "KORVA_PCP.LOTE_ENTRADA", "KORVA_PCP.PRODUCAO_AUTOMATICA",
                           "KORVA_PCP.LOTE_SEPARACAO", "KORVA.CLAUSULA_IN");
        double id = 0;
        interleaved(
            state, [&] { booking.run(++id); }, [&] { oneFile.rawSqlite(); });
    }
    sqlite3_close(db);
}
BENCHMARK(BM_BookingRawSqliteFilePerSchema)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
