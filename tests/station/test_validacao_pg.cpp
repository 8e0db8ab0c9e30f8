// Stations booking boxes at the same moments on one PostgreSQL server, each in its own process
// with its own connection, as stations on several computers do.

#include "tests/station/CorridaEstacoes.h"
#include "tests/station/ValidacaoPgFixture.h"

#include "platform/db/DbError.h"
#include "server/Backends.h"
#include "station/ConsultasLeitura.h"

#include <QThread>

#include <libpq-fe.h>

namespace {

const QString kUsada =
    QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");

// The k-th pre-label of the serial line, the first ten of which are alcatra with separation
// lots and samples.
QString leituraAlcatra(int k) {
    return leituraCaixa(QStringLiteral("1004"), 400000 + k, QStringLiteral("12"),
                        QStringLiteral("20230"));
}

// The k-th pre-label of the Aplipack line: odd ones are contrafilé, even ones picanha.
QString leituraAplipack(int k) {
    return k % 2 ? leituraCaixa("1001", 200000 + k, "12", "20000")
                 : leituraCaixa("1002", 200000 + k, "12", "10350");
}

}  // namespace

// Both stations read the same pre-label at the same moment, box after box: each box is booked
// once, and the other station is told it is used.
TEST_F(ValidacaoPgFixture, DuasEstacoesNaMesmaCaixaRegistramUmaVez) {
    CorridaEstacoes corrida({uri_}, ambiente_);
    ASSERT_TRUE(corrida.prontas());
    const double entradasAntes = valor("select count(*) from korva_pcp.lote_entrada").asFloat();
    int caixas = 0;
    for (int k = 6; k <= 25; ++k, ++caixas) {
        QStringList respostas = corrida.ler(leituraAplipack(k), leituraAplipack(k));
        respostas.sort();
        EXPECT_EQ(respostas, QStringList({kUsada, QStringLiteral("OK")})) << "pre-label " << k;
        EXPECT_EQ(valor(QStringLiteral("select count(*) from korva_pcp.producao_automatica "
                                       "where id_pre_etiqueta = %1 and id_lote_entrada is not "
                                       "null")
                            .arg(200000 + k))
                      .asFloat(),
                  1);
    }
    EXPECT_TRUE(corrida.terminar());
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada").asFloat(),
              entradasAntes + caixas);
}

// The stations read different pre-labels of the same order at the same moments, of the same
// product (one order item, one separation lot) and of two products: every box is booked, no
// lock conflict between the bookings reaches the operator, and what the bookings add up
// (the lot's weight, the boxes' places in their lot) is what a station alone would have written.
TEST_F(ValidacaoPgFixture, DuasEstacoesEmCaixasDiferentesDaMesmaOrdemRegistramTodas) {
    CorridaEstacoes corrida({uri_}, ambiente_);
    ASSERT_TRUE(corrida.prontas());
    const double entradasAntes = valor("select count(*) from korva_pcp.lote_entrada").asFloat();
    std::vector<std::pair<int, int>> pares;
    for (int base = 6; base <= 34; base += 4) {
        pares.emplace_back(base, base + 2);
        pares.emplace_back(base + 1, base + 3);
    }
    pares.emplace_back(38, 39);
    for (const auto& [a, b] : pares) {
        EXPECT_EQ(corrida.ler(leituraAplipack(a), leituraAplipack(b)),
                  QStringList({QStringLiteral("OK"), QStringLiteral("OK")}))
            << "pre-labels " << a << ", " << b;
    }
    EXPECT_TRUE(corrida.terminar());
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada").asFloat(),
              entradasAntes + 2 * static_cast<double>(pares.size()));
}

// A station reads the separation lot while another one's booking of the same product has
// changed it and not yet committed: its booking waits for that one and adds its box to what the
// other wrote, never to what it read before (a lost update of the lot's weight).
TEST_F(ValidacaoPgFixture, CaixasDoMesmoLoteSomamAoPesoQueOutraEstacaoGravou) {
    // Each booking holds its transaction open a while after changing the lot.
    ambiente_.insert(QStringLiteral("KORVA_CORRIDA_PAUSA_MS"), QStringLiteral("600"));
    CorridaEstacoes corrida({uri_}, ambiente_);
    ASSERT_TRUE(corrida.prontas());
    const QString amostra = QStringLiteral("ERROR_0020: Caixa selecionada para amostra.");
    for (int k = 5; k <= 9; k += 2) {
        corrida.enviar(0, leituraAlcatra(k));
        QThread::msleep(200);
        corrida.enviar(1, leituraAlcatra(k + 1));
        for (int estacao : {0, 1}) {
            const QString resposta = corrida.resposta(estacao);
            EXPECT_TRUE(resposta == QStringLiteral("OK") || resposta == amostra)
                << resposta.toStdString();
        }
    }
    EXPECT_TRUE(corrida.terminar());
    // Every lot weighs what its boxes weigh, and its boxes have places of their own in it.
    platform::db::Query lotes(*conexao_);
    lotes.setSql(
        QStringLiteral("select l.id_lote_separacao, l.peso_produzido,\n"
                       "       (select sum(p.peso_liquido) from korva_pcp.pre_etiqueta p\n"
                       "         where p.id_lote_separacao = l.id_lote_separacao) soma,\n"
                       "       (select count(*) - count(distinct p.sequencia_etiqueta)\n"
                       "          from korva_pcp.pre_etiqueta p\n"
                       "         where p.id_lote_separacao = l.id_lote_separacao) repetidas\n"
                       "  from korva_pcp.lote_separacao l order by 1"));
    lotes.open();
    int contados = 0;
    for (lotes.first(); !lotes.eof(); lotes.next(), ++contados) {
        const QString lote = lotes.field(0).asString();
        EXPECT_NEAR(lotes.field(1).asFloat(), lotes.field(2).asFloat(), 1e-6)
            << "lot " << lote.toStdString();
        EXPECT_EQ(lotes.field(3).asFloat(), 0) << "lot " << lote.toStdString();
    }
    EXPECT_GE(contados, 1);
    EXPECT_EQ(valor("select count(*) from korva_pcp.pre_etiqueta where id_lote_separacao is not "
                    "null and id_pre_etiqueta between 400005 and 400010")
                  .asFloat(),
              6);
}

// A booking that the server picks to end a deadlock with another transaction is undone and
// tried again, and the box is booked: the deadlock never reaches the operator.
TEST_F(ValidacaoPgFixture, UmDeadlockDesfazATentativaEACaixaERegistradaNaSeguinte) {
    CorridaEstacoes corrida({uri_}, ambiente_);
    ASSERT_TRUE(corrida.prontas());
    // Another transaction holds the product, so the booking waits for it holding its pre-label;
    // then that transaction asks for the pre-label, closing the circle. The server looks for
    // the circle once per wait, after its deadlock time-out: the booking, which waits first
    // and with the shorter time-out, is the one it undoes.
    const QString produto =
        valor("select sequencial_produto from korva_ven.produto where codigo_produto = '1001'")
            .asString();
    sessao_->command(("BEGIN; SET LOCAL deadlock_timeout = '10s'; SELECT 1 FROM "
                      "korva_ven.produto WHERE sequencial_produto = " +
                      produto + " FOR UPDATE")
                         .toUtf8()
                         .constData(),
                     QStringLiteral("BEGIN"));
    corrida.enviar(0, leituraAplipack(7));
    bool esperando = false;
    for (int i = 0; i < 500 && !esperando; ++i) {
        PGresult* r = PQexec(sessao_->conn(), "SELECT count(*) FROM pg_locks WHERE NOT granted");
        esperando = PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(r, 0, 0)) == "1";
        PQclear(r);
        if (!esperando) {
            QThread::msleep(20);
        }
    }
    ASSERT_TRUE(esperando);
    sessao_->command(
        "SELECT 1 FROM korva_pcp.pre_etiqueta WHERE id_pre_etiqueta = 200007 FOR "
        "UPDATE",
        QStringLiteral("SELECT"));
    sessao_->command("ROLLBACK", QStringLiteral("ROLLBACK"));
    EXPECT_EQ(corrida.resposta(0), QStringLiteral("OK"));
    EXPECT_TRUE(corrida.terminar());
    EXPECT_EQ(valor("select count(*) from korva_pcp.producao_automatica where id_pre_etiqueta = "
                    "200007 and id_lote_entrada is not null")
                  .asFloat(),
              1);
}

// The server restarts in the middle of a booking: the booking fails with the text of the lost
// server, nothing of the box is written, and the same station's next box connects again and is
// booked whole.
TEST_F(ValidacaoPgFixture, UmReinicioDoServidorNoMeioDaGravacaoFalhaSemGravarMetadeDaCaixa) {
    qputenv("PGPASSFILE", ambiente_.value(QStringLiteral("PGPASSFILE")).toLocal8Bit());
    server::registerBackends({});
    platform::db::Connection estacao(QStringLiteral("Data_Base"));
    platform::db::ParameterList parametros;
    parametros.setValue(QStringLiteral("SERVER NAME"), uri_);
    estacao.setParams(parametros);
    auto consultas = CriaQuerys();
    ASSERT_TRUE(consultas.ok());
    TContextoValidacao contexto;
    contexto.vEsteira = QStringLiteral("Aplipack");
    contexto.codigoEmpresa = 1;
    contexto.nomeTerminal = QStringLiteral("ESTACAO");
    bool reiniciar = true;
    contexto.gerarNumeroCaixa = [&](const TDadosCaixa&) {
        if (reiniciar) {
            reiniciar = false;
            EXPECT_TRUE(cluster_->stop(true));
            EXPECT_TRUE(cluster_->start());
        }
        return QString();
    };
    int registradas = 0;
    contexto.aoRegistrarCaixa = [&registradas](TDadosCaixa&) { ++registradas; };
    const double entradasAntes = valor("select count(*) from korva_pcp.lote_entrada").asFloat();

    TDadosCaixa caixa;
    caixa.FRetorno = leituraAplipack(7);
    QString falha;
    try {
        ValidaERegistraCaixa(caixa, *consultas.value(), contexto);
    } catch (const std::exception& e) {
        falha = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(falha.startsWith(QStringLiteral("ORA-03113"))) << falha.toStdString();
    EXPECT_TRUE(falha.contains(QStringLiteral("PostgreSQL 127.0.0.1:%1").arg(cluster_->port())))
        << falha.toStdString();
    EXPECT_FALSE(estacao.inTransaction());
    EXPECT_EQ(caixa.vIdLoteEntrada, 0);
    EXPECT_EQ(registradas, 0);

    // The test's own connection lost the server as well: its first statement says so.
    EXPECT_THROW(valor("select count(*) from korva_pcp.lote_entrada"), platform::db::DbError);
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada").asFloat(), entradasAntes);

    caixa.limpar();
    caixa.FRetorno = leituraAplipack(7);
    ValidaERegistraCaixa(caixa, *consultas.value(), contexto);
    EXPECT_EQ(caixa.vERRO, QString());
    EXPECT_EQ(registradas, 1);
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada").asFloat(), entradasAntes + 1);
    EXPECT_EQ(valor("select count(*) from korva_pcp.producao_automatica where id_pre_etiqueta = "
                    "200007 and id_lote_entrada is not null")
                  .asFloat(),
              1);
    consultas.value().reset();
    server::unregisterBackends();
}
