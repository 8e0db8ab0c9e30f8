// The screen's side of the reading thread's life: a start that fails half way and a close
// that waits for the thread while the operator keeps pressing keys.

#include "tests/station/EstacaoFixture.h"

#include <QTest>

namespace {

// A thread whose reset fails, as when the screen's start step raises after creating it.
class ThreadQueFalhaAoLimpar : public ThreadFalsa {
public:
    using ThreadFalsa::ThreadFalsa;
    void LimpaVariaveisLeitura() override { throw std::runtime_error("falha ao preparar"); }
};

// A thread that finishes its box only when the test lets it, so a close has to wait for it.
class ThreadLenta : public ThreadLeituraBase {
public:
    ~ThreadLenta() override {
        liberar();
        wait();
    }
    QString vEsteira() const override { return QStringLiteral("Aplipack"); }
    void LimpaVariaveisLeitura() override {}
    void setIdioma(double) override {}
    void EscreveTagEscrita(const QString&) override {}
    void DesconectarThread() override {}
    void liberar() {
        {
            std::lock_guard lock(mutex_);
            livre_ = true;
        }
        sinal_.notify_all();
    }

protected:
    void run() override {
        std::unique_lock lock(mutex_);
        sinal_.wait(lock, [this] { return livre_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable sinal_;
    bool livre_ = false;
};

using TelaThreadVida = EstacaoTeste;

TEST_F(TelaThreadVida, InicioQueFalhaDepoisDeCriarAThreadDeixaATelaParadaESemThread) {
    auto registro = registro_;
    QPointer<ThreadLeituraBase> criada;
    definirFabricaThreadLeitura([&, registro](TF_ProducaoAutomatizada& tela)
                                    -> platform::Result<std::unique_ptr<ThreadLeituraBase>> {
        auto* t = new ThreadQueFalhaAoLimpar(QStringLiteral("Aplipack"), registro, tela);
        criada = t;
        return std::unique_ptr<ThreadLeituraBase>(t);
    });
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    EXPECT_THROW(tela.btnInicioClick(), std::runtime_error);
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_TRUE(tela.DBLookupComboBox1->isEnabled());
    EXPECT_TRUE(ThreadLeitura.isNull());
    // The thread was never started and has been freed.
    EXPECT_TRUE(criada.isNull());
    EXPECT_EQ(registro_->execucoes.load(), 0);
}

TEST_F(TelaThreadVida, TelaQueFechaNaoIniciaOutraThread) {
    int criadas = 0;
    definirFabricaThreadLeitura([&criadas](TF_ProducaoAutomatizada&)
                                    -> platform::Result<std::unique_ptr<ThreadLeituraBase>> {
        ++criadas;
        return std::unique_ptr<ThreadLeituraBase>(new ThreadLenta);
    });
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    tela.btnInicioClick();
    QPointer<ThreadLenta> antiga = static_cast<ThreadLenta*>(ThreadLeitura.data());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return antiga->isRunning(); }));

    // While the close waits for the thread, the operator presses F10 and clicks, and the
    // restart timer fires; then the thread ends.
    bool tentou = false;
    QTimer::singleShot(0, &tela, [&] {
        QTest::keyClick(&tela, Qt::Key_F10);
        tela.btnInicioClick();
        tela.TimerThreadTimer();
        tentou = true;
        antiga->liberar();
    });
    tela.close();
    teste_estacao::assentar();
    EXPECT_TRUE(tentou);
    EXPECT_TRUE(tela_.isNull());
    EXPECT_EQ(criadas, 1);
    EXPECT_TRUE(antiga.isNull());
}

}  // namespace
