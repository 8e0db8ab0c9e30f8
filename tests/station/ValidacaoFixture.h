#pragma once

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "station/ConsultasLeitura.h"
#include "station/DadosCaixa.h"
#include "station/MensagensErro.h"
#include "station/ValidacaoCaixa.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>

inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}

// The reading a conveyor delivers: product code in 9 digits, pre-label id in 10, temperature
// and line-type codes, the piece count in three characters, "%", the weight in grams, "g".
inline QString leituraCaixa(const QString& produto, qint64 preEtiqueta, const QString& pecas,
                            const QString& gramas) {
    return QStringLiteral("%1%2R1%3%%4g")
        .arg(produto, 9, QLatin1Char('0'))
        .arg(preEtiqueta, 10, 10, QLatin1Char('0'))
        .arg(pecas, 3, QLatin1Char('0'))
        .arg(gramas);
}

// The demo plant on a real embedded server in a temporary folder, with the connection
// "Data_Base" attached, a server clock the test sets, and the reading thread's statements.
class ValidacaoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nome[] = "teste";
            static char* argv[] = {nome, nullptr};
            new QCoreApplication(argc, argv);
        }
        MensagensErro::Carregar();
        ASSERT_TRUE(pasta_.isValid());
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = pasta_.path();
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        opcoes.clock = [this] { return agora_; };
        opcoes.busyTimeoutMs = esperaBancoMs_;
        auto aberto = server::ErpServer::open(opcoes);
        ASSERT_TRUE(aberto.ok()) << aberto.error().toStdString();
        servidor_ = std::move(aberto).value();
        server::seedDemoPlant(servidor_->connection(), QStringLiteral("ESTACAO"));
        conexao_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao_->attach(servidor_->handle());
        auto consultas = CriaQuerys();
        ASSERT_TRUE(consultas.ok());
        consultas_ = std::move(consultas).value();
        contexto_.codigoEmpresa = server::kDemoCompany;
        contexto_.nomeTerminal = QStringLiteral("ESTACAO");
        contexto_.codigoSIF = &sif_;
        contexto_.gerarNumeroCaixa = [](const TDadosCaixa& caixa) {
            platform::db::Query q;
            q.setSql(QStringLiteral("select korva_pcp.sq_numero_caixa.nextval n from dual"));
            q.open();
            return QStringLiteral("%1%2")
                .arg(q.field(0).asInteger(), 8, 10, QLatin1Char('0'))
                .arg(caixa.vLinhaProducao, 3, 10, QLatin1Char('0'));
        };
        contexto_.geraEtiquetaCaixa = [this](TDadosCaixa&, TConsultasLeitura&,
                                             const QString& numero) { etiquetas_ << numero; };
        contexto_.aoRegistrarCaixa = [this](TDadosCaixa&) { ++registradas_; };
    }

    void TearDown() override {
        consultas_.reset();
        conexao_.reset();
        servidor_.reset();
    }

    // Validates and registers one box as the reading thread does at the start of a cycle.
    TDadosCaixa& processar(const QString& leitura, const QString& esteira = "Aplipack") {
        caixa_.limpar();
        caixa_.FRetorno = leitura;
        contexto_.vEsteira = esteira;
        ValidaERegistraCaixa(caixa_, *consultas_, contexto_);
        return caixa_;
    }

    void executar(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.execute();
    }

    // Runs statements separated by ';'.
    void executarTodos(const char* sqls) {
        for (const QString& sql : QString::fromUtf8(sqls).split(';', Qt::SkipEmptyParts)) {
            executar(sql);
        }
    }

    platform::db::Value valor(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.open();
        return q.field(0);
    }

    // The whole content of a table, ordered, as text.
    QString conteudo(const QString& tabela) {
        platform::db::Query q(*conexao_);
        q.setSql(QStringLiteral("select * from %1 order by 1").arg(tabela));
        q.open();
        QString texto;
        for (q.first(); !q.eof(); q.next()) {
            for (int c = 0; c < q.fieldCount(); ++c) {
                texto += q.field(c).asString() + QLatin1Char('|');
            }
            texto += QLatin1Char('\n');
        }
        return texto;
    }

    // What a box may change in the database, sequences aside.
    QString estado() {
        QString texto;
        for (const char* tabela : {"korva_pcp.lote_entrada", "korva_pcp.producao_automatica",
                                   "korva_pcp.item_tabela_pcp", "korva_pcp.pre_etiqueta",
                                   "korva_pcp.lote_separacao", "korva.clausula_in"}) {
            texto += conteudo(QString::fromLatin1(tabela));
        }
        return texto;
    }

    // The calendar day of the fixture's clock, the demo plant's production day after 06:00.
    double hoje() const {
        return platform::db::toDayCount(QDateTime(QDate(2026, 12, 15), QTime(0, 0))).days;
    }

    QDateTime agora_{QDate(2026, 12, 15), QTime(9, 30, 0)};
    // How long a statement waits for another writer before it fails (ORA-00054).
    int esperaBancoMs_ = 10000;
    QTemporaryDir pasta_;
    std::unique_ptr<server::ErpServer> servidor_;
    std::unique_ptr<platform::db::Connection> conexao_;
    std::unique_ptr<TConsultasLeitura> consultas_;
    TDadosCaixa caixa_;
    TContextoValidacao contexto_;
    std::atomic<int> sif_{0};
    QStringList etiquetas_;
    int registradas_ = 0;
};
