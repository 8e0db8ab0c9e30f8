// Validation and registration of one box on the embedded server, on the demo plant with 0,
// 100 thousand and 1 million rows of history (production rows, lot entries and pre-labels of
// past days and older orders). The history is written with plain SQL in one transaction.
#include "platform/db/Connection.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"
#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/ValidacaoCaixa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Pre-labels of today for the boxes the benchmark books, on the Aplipack line (contrafilé) and
// on the serial line (alcatra, whose destination groups boxes into separation lots).
constexpr qint64 kPrimeiraCaixa = 50000000;
constexpr int kCaixas = 1000;
constexpr qint64 kPrimeiraHistoria = 10000000;

// Runs one statement of the server's own SQL, whose schema-qualified names the server maps
// onto its storage.
void sql(sqlite3* db, const QString& texto) {
    server::SqlExec(db).execute(texto);
}

struct Planta {
    QTemporaryDir pasta;
    std::unique_ptr<server::ErpServer> servidor;
    std::unique_ptr<platform::db::Connection> conexao;
    std::unique_ptr<TConsultasLeitura> consultas;
    TContextoValidacao contexto;
    TDadosCaixa caixa;
    qint64 proxima = 0;
    double segundosHistoria = 0;

    explicit Planta(qint64 historia) {
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = pasta.path();
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        opcoes.clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 30)); };
        servidor = std::move(server::ErpServer::open(opcoes)).value();
        server::seedDemoPlant(servidor->connection(), QStringLiteral("BENCH"));
        sqlite3* db = servidor->handle();
        const double hoje =
            platform::db::toDayCount(QDateTime(QDate(2026, 12, 15), QTime(0, 0))).days;
        QElapsedTimer relogio;
        relogio.start();
        sql(db, QStringLiteral("BEGIN"));
        const QString serie = QStringLiteral(
                                  "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM "
                                  "c WHERE x < %1) ")
                                  .arg(historia - 1);
        if (historia > 0) {
            // History of a year on older orders: 500 orders of 4 items each.
            sql(db,
                QStringLiteral("INSERT INTO KORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, "
                               "ID_LINHA_PRODUCAO, CODIGO_EMPRESA, SEQUENCIAL_PRODUTO, "
                               "ID_TABELA_PCP, PESO_LIQUIDO, TARA, PECAS, DATA_CRIACAO, "
                               "USUARIO_CRIACAO, AMOSTRA, AMOSTRA_AUTOMATICA, "
                               "ID_LOTE_SEPARACAO, SEQUENCIA_ETIQUETA, ULTIMA_ETIQUETA_LOTE) ") +
                    serie +
                    QStringLiteral("SELECT %1 + x, 1 + x % 4, 1, 1 + x % 4, 1000 + x % 500, "
                                   "20, 0.5, 12, %2 - 1 - x % 365 + 0.3, 'OPERADOR', 'N', 0, "
                                   "CASE WHEN x % 10 = 0 THEN 1000000 + x % 365 END, x, 0 "
                                   "FROM c")
                        .arg(kPrimeiraHistoria)
                        .arg(hoje));
            sql(db, QStringLiteral("INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, "
                                   "NUMERO_CAIXA, DATA_PRODUCAO, SEQUENCIAL_PRODUTO, PESO, "
                                   "TIPO_MOVIMENTO, QUANTIDADE, PRODUCAO, ID_TABELA_PCP, "
                                   "ID_ITEM_TABELA_PCP, ID_LINHA_PRODUCAO, DATA_ETIQUETA) ") +
                        serie +
                        QStringLiteral("SELECT %1 + x, printf('%011d', %1 + x), %2 - 1 - x % "
                                       "365, 1 + x % 4, 20, 1, 12, 1, 1000 + x % 500, "
                                       "90000 + x % 2000, 1 + x % 4, %2 - 1 - x % 365 FROM c")
                            .arg(kPrimeiraHistoria)
                            .arg(hoje));
            sql(db, QStringLiteral("INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA "
                                   "(ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, ID_PRE_ETIQUETA, "
                                   "ID_LOTE_ENTRADA, ID_TABELA_PCP, DATA_PRODUCAO, DATA_CRIACAO, "
                                   "USUARIO_CRIACAO, MENSAGEM_ERRO, ORIGEM_AUTOMATICA) ") +
                        serie +
                        QStringLiteral("SELECT %1 + x, 1 + x % 4, %1 + x, %1 + x, 1000 + x % "
                                       "500, %2 - 1 - x % 365, %2 - 1 - x % 365 + 0.3, "
                                       "'OPERADOR', 'Gerado Lote Entrada', 1 FROM c")
                            .arg(kPrimeiraHistoria)
                            .arg(hoje));
        }
        // Today's pre-labels for the boxes to book.
        sql(db, QStringLiteral("INSERT INTO KORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, "
                               "ID_LINHA_PRODUCAO, CODIGO_EMPRESA, SEQUENCIAL_PRODUTO, "
                               "ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, AMOSTRA, "
                               "AMOSTRA_AUTOMATICA, ULTIMA_ETIQUETA_LOTE) "
                               "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c "
                               "WHERE x < %1) SELECT %2 + x, CASE WHEN x % 2 = 0 THEN 2 ELSE 4 "
                               "END, 1, CASE WHEN x % 2 = 0 THEN 1 ELSE 4 END, CASE WHEN x % 2 "
                               "= 0 THEN 102 ELSE 105 END, %3 + 0.2, 'OPERADOR', 'N', 0, 0 "
                               "FROM c")
                    .arg(2 * kCaixas - 1)
                    .arg(kPrimeiraCaixa)
                    .arg(hoje));
        // The orders never fill up, and the lots sample no box, so that every box is booked.
        sql(db, QStringLiteral("UPDATE KORVA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = "
                               "1000000000"));
        sql(db, QStringLiteral("UPDATE KORVA_PEC.DESTINO_ABATE SET UTILIZA_COLETA_LOTE = 0"));
        // Raw material enough for every box of the benchmark.
        sql(db, QStringLiteral("UPDATE KORVA_PCP.PESAGEM_DESOSSA SET QUANTIDADE_PECAS = 1000000"));
        sql(db, QStringLiteral("COMMIT"));
        segundosHistoria = relogio.elapsed() / 1000.0;

        conexao = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao->attach(db);
        consultas = std::move(CriaQuerys()).value();
        contexto.codigoEmpresa = server::kDemoCompany;
        contexto.nomeTerminal = QStringLiteral("BENCH");
    }

    ~Planta() {
        consultas.reset();
        conexao.reset();
    }

    // Books the next free box of the Aplipack line (par) or of the serial line (ímpar).
    void caixaSeguinte(bool comLote) {
        qint64 id = kPrimeiraCaixa + proxima * 2 + (comLote ? 1 : 0);
        ++proxima;
        if (proxima >= kCaixas) {
            throw std::runtime_error("the benchmark ran out of pre-labels");
        }
        caixa.limpar();
        caixa.FRetorno =
            QStringLiteral("%1%2R1012%%3g")
                .arg(comLote ? QStringLiteral("1004") : QStringLiteral("1001"), 9, QLatin1Char('0'))
                .arg(id, 10, 10, QLatin1Char('0'))
                .arg(comLote ? 20230 : 20000);
        contexto.vEsteira = comLote ? QString() : QStringLiteral("Aplipack");
        ValidaERegistraCaixa(caixa, *consultas, contexto);
        if (!caixa.vERRO.isEmpty()) {
            throw std::runtime_error(caixa.vERRO.toStdString());
        }
    }
};

// The data folders are let go of before the application object ends, since their server,
// connection and statements are Qt objects.
std::map<qint64, std::unique_ptr<Planta>> plantas;

Planta& planta(qint64 historia) {
    auto& p = plantas[historia];
    if (!p) {
        // One data folder at a time: the previous size's folder is let go of first.
        plantas.clear();
        auto nova = std::make_unique<Planta>(historia);
        std::fprintf(stderr, "history of %lld rows per table written in %.1f s\n",
                     static_cast<long long>(historia), nova->segundosHistoria);
        plantas[historia] = std::move(nova);
        return *plantas[historia];
    }
    return *p;
}

void BM_ValidaERegistraCaixa(benchmark::State& state) {
    Planta& p = planta(state.range(0));
    for (auto _ : state) {
        p.caixaSeguinte(false);
    }
    state.SetLabel("box without separation lot");
}

void BM_ValidaERegistraCaixaComLote(benchmark::State& state) {
    Planta& p = planta(state.range(0));
    for (auto _ : state) {
        p.caixaSeguinte(true);
    }
    state.SetLabel("box in a separation lot");
}

void tamanhos(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(100000)->Arg(1000000);
    b->Unit(benchmark::kMillisecond)->Iterations(300)->Repetitions(3);
}

}  // namespace

BENCHMARK(BM_ValidaERegistraCaixa)->Apply(tamanhos);
BENCHMARK(BM_ValidaERegistraCaixaComLote)->Apply(tamanhos);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    plantas.clear();
    return 0;
}
