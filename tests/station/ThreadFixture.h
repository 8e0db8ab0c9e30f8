#pragma once

#include "peripherals/Avisos.h"
#include "station/MensagensErro.h"
#include "station/ThreadLeitura.h"
#include "station/ValidacaoCaixa.h"
#include "tests/station/EstacaoFixture.h"

#include <QSettings>

#include <mutex>
#include <utility>
#include <vector>

// A station screen on the demo plant whose start creates real reading threads. The validation
// of a box is a step of the test that records the reading and ends the box as a registered one
// does (answer, waiting status, grid), so each kind of line can be driven to its readings and
// failure rows. Warnings are captured; the work folder and the settings file are private.
class ThreadTeste : public EstacaoTeste {
protected:
    void SetUp() override {
        EstacaoTeste::SetUp();
        MensagensErro::Carregar();
        ASSERT_TRUE(privada_.isValid());
        qputenv("TMPDIR", privada_.path().toLocal8Bit());
        qputenv("KORVA_SETTINGS", arquivoConfiguracao().toLocal8Bit());
        for (int n = 1; n <= 20; ++n) {
            qunsetenv(QStringLiteral("KORVA_SERIAL_COM%1").arg(n).toLatin1().constData());
        }
        anterior_ = peripherals::definirExibidorAvisos(
            [this](peripherals::TipoAviso, const QString& texto) {
                std::lock_guard lock(mutex_);
                avisos_ << texto;
            });
        idInicial_ = escalar(QStringLiteral(
            "select nvl(max(id_producao_automatica), 0) from korva_pcp.producao_automatica"));
        passos_.validarERegistrar = [this](TDadosCaixa& caixa, TConsultasLeitura&,
                                           TContextoValidacao& ctx) {
            {
                std::lock_guard lock(mutex_);
                leituras_ << caixa.FRetorno;
            }
            if (ctx.aoRegistrarCaixa) {
                ctx.aoRegistrarCaixa(caixa);
            }
        };
    }

    void TearDown() override {
        if (tela_) {
            delete tela_.data();
        }
        teste_estacao::assentar();
        peripherals::definirExibidorAvisos(std::move(anterior_));
        EstacaoTeste::TearDown();
        qunsetenv("TMPDIR");
        qunsetenv("KORVA_SETTINGS");
    }

    QString arquivoConfiguracao() const { return privada_.filePath(QStringLiteral("korva.ini")); }

    void configurar(const QString& chave, const QString& valor) {
        QSettings s(arquivoConfiguracao(), QSettings::IniFormat);
        s.setValue(chave, valor);
    }

    // Opens the screen with real reading threads and chooses the line.
    TF_ProducaoAutomatizada& abrirComLinha(double linha) {
        usarThreadLeituraReal(passos_);
        TF_ProducaoAutomatizada& tela = abrirTela();
        EXPECT_TRUE(tela.selecionarLinha(linha));
        return tela;
    }

    // The messages of the rows written since the test began, oldest first.
    QStringList mensagensNovas() {
        platform::db::Query q(*conexao_);
        q.setSql(
            QStringLiteral("select mensagem_erro from korva_pcp.producao_automatica "
                           "where id_producao_automatica > :id "
                           "order by id_producao_automatica"));
        q.setFloat(QStringLiteral("id"), idInicial_);
        q.open();
        QStringList mensagens;
        for (q.first(); !q.eof(); q.next()) {
            mensagens << q.field(0).asString();
        }
        return mensagens;
    }

    // One column of the newest row written since the test began.
    platform::db::Value campoUltimaLinha(const QString& coluna) {
        platform::db::Query q(*conexao_);
        q.setSql(QStringLiteral("select ") + coluna +
                 QStringLiteral(" from korva_pcp.producao_automatica where "
                                "id_producao_automatica = (select max(id_producao_automatica) "
                                "from korva_pcp.producao_automatica)"));
        q.open();
        return q.field(0);
    }

    bool aguardarMensagens(int quantidade, int limiteMs = 5000) {
        return teste_estacao::aguardarAte([&] { return mensagensNovas().size() >= quantidade; },
                                          limiteMs);
    }

    QStringList leituras() {
        std::lock_guard lock(mutex_);
        return leituras_;
    }
    QStringList avisos() {
        std::lock_guard lock(mutex_);
        return avisos_;
    }

    TThreadLeitura* threadAtual() { return qobject_cast<TThreadLeitura*>(ThreadLeitura.data()); }

    QTemporaryDir privada_;
    TPassosCaixa passos_;
    double idInicial_ = 0;
    std::mutex mutex_;
    QStringList leituras_;
    QStringList avisos_;
    peripherals::ExibidorAvisos anterior_;
};
