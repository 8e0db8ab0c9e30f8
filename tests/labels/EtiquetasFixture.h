/*
 * Shared gtest fixture for the label tests. SetUp opens an ErpServer on a fresh temporary data
 * folder with a fixed clock and seeds the demo plant. It then attaches a named Connection, runs
 * the two session setup blocks, starts the printer simulator and routes operator messages into a
 * locked vector. Helpers run SQL, change layouts and station settings, run a label job to its end,
 * and read back printer jobs, messages and expected files. TearDown resets the global label
 * settings and releases the printer, the connection and the server, in reverse order of creation.
 */
#pragma once

#include "labels/Etiqueta.h"
#include "labels/GeraEtiquetaTesteira.h"
#include "labels/LimitesLayout.h"
#include "labels/SaidaImpressora.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/DemoData.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "sim/PrinterSimulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>

// gtest uses this overload to print QString values in failure messages as quoted text.
inline void PrintTo(const QString& texto, std::ostream* os) {
    *os << '"' << texto.toStdString() << '"';
}

// A message the label side showed the operator.
struct MensagemMostrada {
    QString texto;
    // Size and sound flag exactly as the displayer received them; tests check values such as 20 or
    // 9 and whether sound was asked for.
    int tamanho = 0;
    bool som = false;
};

// The label side against a real data folder seeded with the demo plant for station ESTACAO01
// (server clock 14/03/2024 10:30), the connection "Data_Base" attached to it with company 1,
// the label printer simulator listening on loopback, and the operator's messages captured.
class EtiquetasTeste : public ::testing::Test {
protected:
    static constexpr const char* kEstacao = "ESTACAO01";

    void SetUp() override {
        // Set first so the label code sees station ESTACAO01; TearDown unsets it.
        qputenv("ClientName", kEstacao);
        ASSERT_TRUE(pasta_.isValid());
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = pasta_.path() + QStringLiteral("/dados");
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        // A fixed clock keeps dates taken from the server's current time the same on every run.
        opcoes.clock = [] { return QDateTime(QDate(2024, 3, 14), QTime(10, 30, 0)); };
        auto aberto = server::ErpServer::open(opcoes);
        ASSERT_TRUE(aberto.ok()) << aberto.error().toStdString();
        servidor_ = std::move(aberto).value();
        // The plant is seeded on the server's own connection before the named connection is
        // attached to its handle.
        server::seedDemoPlant(servidor_->connection(), QString::fromLatin1(kEstacao));
        conexao_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao_->attach(servidor_->handle());
        // As the data module's after-connect does: decimal comma, the demo company.
        executar(QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
        executar(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(1); END;"));

        sim::PrinterOptions opcoesImpressora;
        opcoesImpressora.pseudoTerminal = true;
        opcoesImpressora.idleMs = 100;
        auto impressora = sim::PrinterSimulator::start(opcoesImpressora);
        ASSERT_TRUE(impressora.ok()) << impressora.error().toStdString();
        impressora_ = std::move(impressora).value();

        // A zero pause keeps jobs short; the previous pause is kept and restored in TearDown, so
        // the setting does not carry into other tests.
        pausaAnterior_ = DefinirPausaAposImpressao(0);
        // The displayer may be called from job threads, so every push goes under mutex_, and
        // mensagens() copies the vector under the same lock.
        DefinirExibidorMensagemEtiqueta([this](const QString& texto, int tamanho, bool som) {
            std::lock_guard lock(mutex_);
            mensagens_.push_back({texto, tamanho, som});
        });
    }

    void TearDown() override {
        // Clears the layout bounds that a test may have set, and the displayer, pause and current
        // printer, so these global settings start over in each test.
        DefinirLimitesLayout(TLimitesLayout{0, 0, 0});
        DefinirExibidorMensagemEtiqueta({});
        DefinirPausaAposImpressao(pausaAnterior_);
        DefinirImpressoraAtual(QString());
        // Released in reverse order of creation: the printer, then the connection, then the server
        // that connection is attached to.
        impressora_.reset();
        conexao_.reset();
        servidor_.reset();
        qunsetenv("ClientName");
    }

    QString portaTcp() const {
        return QStringLiteral("socket://127.0.0.1:%1").arg(impressora_->port());
    }

    int executar(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        return q.execute();
    }
    // Opens a query and returns field 0 of the row it is on after open.
    platform::db::Value valor(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.open();
        return q.field(0);
    }

    // The station printer's resolution code ("1", "2", "3", ...).
    void definirResolucao(const QString& codigo) {
        platform::db::Query q(*conexao_);
        q.setSql(
            QStringLiteral("UPDATE KORVA_PCP.PARAMETRO_BALANCA SET "
                           "RESOLUCAO_IMPRESSORA_ZEBRA = :r WHERE ESTACAO = :e"));
        q.setString(QStringLiteral("r"), codigo);
        q.setString(QStringLiteral("e"), QString::fromLatin1(kEstacao));
        q.execute();
    }

    // A new layout of the test: a ZPL layout (`novo` 1) with one template for every resolution,
    // or an export layout.
    void inserirLayout(int id, const QString& sql, const QString& modelo, int novo = 1,
                       int ativo = 1) {
        // The same template goes into all three template columns, so whatever resolution the
        // station has, the same template is picked.
        platform::db::Query q(*conexao_);
        q.setSql(QStringLiteral(
            "INSERT INTO KORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, SQL, ATIVO, "
            "NOVO_LAYOUT, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI) "
            "VALUES (:id, :d, 'E', :s, :a, :n, :t, :t, :t)"));
        q.setFloat(QStringLiteral("id"), id);
        q.setString(QStringLiteral("d"), QStringLiteral("LAYOUT DE TESTE %1").arg(id));
        q.setString(QStringLiteral("s"), sql);
        q.setFloat(QStringLiteral("a"), ativo);
        q.setFloat(QStringLiteral("n"), novo);
        q.setString(QStringLiteral("t"), modelo);
        q.execute();
    }

    // Runs one label job to its end, as a creator does.
    void imprimir(const TEtiqueta& etq) {
        // CriarEtq starts the job and aguardarTermino blocks until it ends; only then are the
        // printed flag and box number copied for the test to check.
        auto gerador = CriarEtq(etq);
        ASSERT_TRUE(gerador.ok()) << gerador.error().toStdString();
        gerador.value()->aguardarTermino();
        EXPECT_TRUE(gerador.value()->FprocessoTerminado());
        ultimaImpressa_ = gerador.value()->etiquetaImpressa;
        ultimoNumero_ = gerador.value()->etiqueta.numeroCaixa;
    }

    std::vector<MensagemMostrada> mensagens() {
        std::lock_guard lock(mutex_);
        return mensagens_;
    }
    QList<QByteArray> trabalhos() const {
        QList<QByteArray> out;
        for (const auto& j : impressora_->jobs()) {
            out << j.data;
        }
        return out;
    }

    static QByteArray esperado(const QString& nome) {
        // Expected outputs are read from the source tree named by KORVA_SOURCE_DIR; a missing file
        // gives a marker naming it, so the comparison fails and shows which file was missing.
        QFile f(QString::fromLocal8Bit(qgetenv("KORVA_SOURCE_DIR")) +
                QStringLiteral("/tests/labels/esperado/") + nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll()
                                           : QByteArray("<missing " + nome.toUtf8() + ">");
    }

    QTemporaryDir pasta_;
    std::unique_ptr<server::ErpServer> servidor_;
    std::unique_ptr<platform::db::Connection> conexao_;
    std::unique_ptr<sim::PrinterSimulator> impressora_;
    std::mutex mutex_;
    std::vector<MensagemMostrada> mensagens_;
    int pausaAnterior_ = 800;
    bool ultimaImpressa_ = false;
    QString ultimoNumero_;
};
