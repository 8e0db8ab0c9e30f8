/*
 * Drives the screen's start/stop button with reading threads made by usarThreadsFalsas or by a
 * factory set through definirFabricaThreadLeitura, and checks the outcome through registro_, which
 * counts creations, cleanups, runs, disconnects and tag writes. btnInicioClick toggles: the first
 * click creates and starts the thread held in ThreadLeitura, and the second asks it to stop.
 * QPointer copies of ThreadLeitura turn null when the thread frees itself, which is how the tests
 * wait for its end. The cases cover the Asuan timer restart, a thread ending in error, closing the
 * screen, and a factory that fails.
 */
#include "tests/station/EstacaoFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using TelaComThread = EstacaoTeste;

TEST_F(TelaComThread, IniciarCriaEIniciaAThreadEPararDesconectaEPedeParada) {
    usarThreadsFalsas(QStringLiteral("Aplipack"));
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    // Set to true beforehand, so the check after starting shows that the start clears it.
    tela.vErroThread = true;

    tela.btnInicioClick();
    // The first click creates exactly one thread.
    ASSERT_EQ(registro_->criadas, 1);
    // QPointer becomes null when the thread object is destroyed, so it can outlive the thread and
    // still be tested safely.
    QPointer<ThreadLeituraBase> thread = ThreadLeitura;
    ASSERT_FALSE(thread.isNull());
    // The thread is a child of the screen.
    EXPECT_EQ(thread->parent(), &tela);
    EXPECT_TRUE(thread->iniciada());
    EXPECT_EQ(registro_->limpezas, 1);
    EXPECT_EQ(registro_->idioma, 0);
    EXPECT_FALSE(tela.vErroThread.load());
    // execucoes is written by the thread itself, so the test waits for it instead of checking
    // right after the click.
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return registro_->execucoes.load() == 1; }));
    // Only an "Asuan" line restarts its cycle by the timer.
    EXPECT_FALSE(tela.TimerThread->isActive());

    // The second click is the stop: one disconnect and no tag write on this line, while the Asuan
    // test below expects "0" to be written.
    tela.btnInicioClick();
    EXPECT_EQ(registro_->desconexoes, 1);
    EXPECT_TRUE(registro_->tagsEscritas.isEmpty());
    // The thread ends on its own after the request and frees itself; its end sets "Parado".
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return thread.isNull(); }));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_TRUE(ThreadLeitura.isNull());
}

TEST_F(TelaComThread, LinhaAsuanLigaOTemporizadorEEscreveZeroAoParar) {
    usarThreadsFalsas(QStringLiteral("Asuan"));
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAsuan));

    tela.btnInicioClick();
    EXPECT_TRUE(tela.TimerThread->isActive());
    // 1500000 ms is 25 minutes.
    EXPECT_EQ(tela.TimerThread->interval(), 1500000);

    tela.btnInicioClick();
    EXPECT_FALSE(tela.TimerThread->isActive());
    EXPECT_EQ(registro_->tagsEscritas, QStringList({"0"}));
    EXPECT_EQ(registro_->desconexoes, 1);
}

TEST_F(TelaComThread, TemporizadorReiniciaOCicloComNovaThreadEMantemATelaRodando) {
    usarThreadsFalsas(QStringLiteral("Asuan"));
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAsuan));
    tela.btnInicioClick();
    QPointer<ThreadLeituraBase> primeira = ThreadLeitura;
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return registro_->execucoes.load() == 1; }));

    // Invoking the "timeout" signal fires the restart immediately, without waiting out the
    // interval.
    ASSERT_TRUE(QMetaObject::invokeMethod(tela.TimerThread, "timeout"));
    // The restart builds a second thread and disconnects the first once; the first has either
    // already gone or has its stop requested.
    EXPECT_EQ(registro_->criadas, 2);
    QPointer<ThreadLeituraBase> segunda = ThreadLeitura;
    EXPECT_NE(segunda.data(), primeira.data());
    EXPECT_EQ(registro_->desconexoes, 1);
    EXPECT_TRUE(primeira.isNull() || primeira->paradaSolicitada());
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return primeira.isNull(); }));
    // The end of the replaced thread does not mark the running station as stopped.
    EXPECT_TRUE(tela.emExecucao());
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Aguardando a pesagem..."));
    EXPECT_TRUE(tela.TimerThread->isActive());
    EXPECT_FALSE(segunda->paradaSolicitada());
}

TEST_F(TelaComThread, ThreadQueTerminaComErroDeixaATelaParada) {
    usarThreadsFalsas(QStringLiteral("Torfresma"));
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    tela.btnInicioClick();
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return registro_->execucoes.load() == 1; }));
    QPointer<ThreadLeituraBase> thread = ThreadLeitura;

    // The cast holds because usarThreadsFalsas supplied the thread; falhar makes the fake end with
    // an error.
    static_cast<ThreadFalsa*>(thread.data())->falhar();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return thread.isNull(); }));
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_EQ(tela.btnInicio->text(), QStringLiteral("Iniciar"));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_TRUE(tela.DBLookupComboBox1->isEnabled());
    // The thread had asked nothing of the screen's stop: it ended by itself.
    EXPECT_EQ(registro_->desconexoes, 0);
}

TEST_F(TelaComThread, FecharPedeParadaEEsperaAThreadTerminar) {
    usarThreadsFalsas(QStringLiteral("Aplipack"));
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    tela.btnInicioClick();
    QPointer<ThreadLeituraBase> thread = ThreadLeitura;
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return registro_->execucoes.load() == 1; }));

    tela.close();
    // Closing only asks the thread to stop; it does not disconnect it.
    EXPECT_EQ(registro_->desconexoes, 0);
    EXPECT_TRUE(ThreadLeitura.isNull());
    teste_estacao::assentar();
    // After events run, the fixture's pointer to the screen is null, showing that closing deleted
    // the screen, and the thread is gone too.
    EXPECT_TRUE(tela_.isNull());
    EXPECT_TRUE(thread.isNull());
}

TEST_F(TelaComThread, InicioAbandonadoDeixaATelaParada) {
    // A factory failure with an empty message leaves the screen stopped without throwing; a
    // failure with text is thrown from the click as std::runtime_error, and the screen stays
    // stopped in both cases.
    definirFabricaThreadLeitura([](TF_ProducaoAutomatizada&) {
        return platform::Result<std::unique_ptr<ThreadLeituraBase>>::failure(QString());
    });
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaSerial));
    tela.btnInicioClick();
    EXPECT_FALSE(tela.emExecucao());
    EXPECT_TRUE(tela.DBLookupComboBox1->isEnabled());

    definirFabricaThreadLeitura([](TF_ProducaoAutomatizada&) {
        return platform::Result<std::unique_ptr<ThreadLeituraBase>>::failure(
            QStringLiteral("falha ao preparar a leitura"));
    });
    EXPECT_THROW(tela.btnInicioClick(), std::runtime_error);
    EXPECT_FALSE(tela.emExecucao());
}

}  // namespace
