#pragma once

#include "database/RotinasBanco.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "station/EditorData.h"
#include "station/Globais.h"
#include "station/ModeloProducao.h"
#include "station/TF_ProducaoAutomatizada.h"
#include "station/ThreadLeituraBase.h"
#include "tests/station/AppTeste.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// What a fake reading thread was asked to do, kept beyond the thread object's own life.
struct RegistroThread {
    int criadas = 0;
    int limpezas = 0;
    double idioma = -1;
    int desconexoes = 0;
    QStringList tagsEscritas;
    std::atomic<int> execucoes{0};
};

// A reading thread that runs until it is asked to stop, or until the test makes it fail; it
// records every call the screen makes.
class ThreadFalsa : public ThreadLeituraBase {
public:
    ThreadFalsa(QString esteira, std::shared_ptr<RegistroThread> registro,
                TF_ProducaoAutomatizada& tela)
        : esteira_(std::move(esteira)), registro_(std::move(registro)), tela_(&tela) {
        ++registro_->criadas;
    }
    ~ThreadFalsa() override {
        solicitarParada();
        wait();
    }

    QString vEsteira() const override { return esteira_; }
    void LimpaVariaveisLeitura() override { ++registro_->limpezas; }
    void setIdioma(double idioma) override { registro_->idioma = idioma; }
    void EscreveTagEscrita(const QString& valor) override { registro_->tagsEscritas << valor; }
    void DesconectarThread() override { ++registro_->desconexoes; }

    // Ends the run as after an unexpected error of the cycle.
    void falhar() {
        {
            std::lock_guard lock(mutex_);
            falhar_ = true;
        }
        sinal_.notify_all();
    }

protected:
    void run() override {
        ++registro_->execucoes;
        std::unique_lock lock(mutex_);
        sinal_.wait(lock, [this] { return isInterruptionRequested() || falhar_; });
        if (falhar_) {
            tela_->vErroThread = true;
        }
    }
    void aoSolicitarParada() override {
        { std::lock_guard lock(mutex_); }
        sinal_.notify_all();
    }

private:
    QString esteira_;
    std::shared_ptr<RegistroThread> registro_;
    TF_ProducaoAutomatizada* tela_;
    std::mutex mutex_;
    std::condition_variable sinal_;
    bool falhar_ = false;
};

// A real data folder in a temporary directory, seeded with the demo plant for this station and
// opened by the embedded server with a clock the test sets; the connection "Data_Base" attached
// to it; and the station screen.
class EstacaoTeste : public ::testing::Test {
protected:
    static constexpr const char* kEstacao = "ESTACAO01";
    // Lines of the demo plant.
    static constexpr double kLinhaAsuan = 1;
    static constexpr double kLinhaAplipack = 2;
    static constexpr double kLinhaSerial = 4;

    void SetUp() override {
        qputenv("ClientName", kEstacao);
        ASSERT_TRUE(pasta_.isValid());
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = pasta_.path() + QStringLiteral("/dados");
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        opcoes.clock = [this] {
            std::lock_guard guard(relogioMutex_);
            return agora_;
        };
        opcoes.busyTimeoutMs = esperaBancoMs_;
        auto aberto = server::ErpServer::open(opcoes);
        ASSERT_TRUE(aberto.ok()) << aberto.error().toStdString();
        servidor_ = std::move(aberto).value();
        server::seedDemoPlant(servidor_->connection(), QString::fromLatin1(kEstacao));
        conexao_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao_->attach(servidor_->handle());
        registro_ = std::make_shared<RegistroThread>();
    }

    void TearDown() override {
        definirFabricaThreadLeitura({});
        if (tela_) {
            delete tela_.data();
        }
        teste_estacao::assentar();
        conexao_.reset();
        servidor_.reset();
        qunsetenv("ClientName");
    }

    // Opens the station screen as the module does, and lets it show.
    TF_ProducaoAutomatizada& abrirTela() {
        tela_ = new TF_ProducaoAutomatizada;
        F_ProducaoAutomatizada = tela_;
        tela_->show();
        teste_estacao::assentar();
        return *tela_;
    }

    // Makes the start button create fake threads of the given supplier.
    void usarThreadsFalsas(const QString& esteira) {
        auto registro = registro_;
        definirFabricaThreadLeitura([registro, esteira](TF_ProducaoAutomatizada& tela)
                                        -> platform::Result<std::unique_ptr<ThreadLeituraBase>> {
            return std::unique_ptr<ThreadLeituraBase>(new ThreadFalsa(esteira, registro, tela));
        });
    }

    int executar(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        return q.execute();
    }

    double escalar(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.open();
        return q.field(0).asFloat();
    }

    QTemporaryDir pasta_;
    std::mutex relogioMutex_;
    QDateTime agora_{QDate(2024, 3, 14), QTime(10, 30, 0)};
    std::unique_ptr<server::ErpServer> servidor_;
    // How long a statement waits for another writer before it fails (ORA-00054).
    int esperaBancoMs_ = 10000;
    std::unique_ptr<platform::db::Connection> conexao_;
    std::shared_ptr<RegistroThread> registro_;
    QPointer<TF_ProducaoAutomatizada> tela_;
};
