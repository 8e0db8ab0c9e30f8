// Failures raised on a worker thread reach the handler on the main thread, where dialogs live;
// the worker waits for it unless it is asked to stop meanwhile.

#include "platform/system/Boundary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

class BoundaryThreads : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char nome[] = "test_boundary";
            static char* argv[] = {nome, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    void TearDown() override {
        platform::system::clearUnhandledErrorHandler();
        app_.reset();
    }

    // Serves the main thread's events until `pronto` holds (at most five seconds).
    static bool servirAte(const std::function<bool()>& pronto) {
        QElapsedTimer relogio;
        relogio.start();
        while (!pronto() && relogio.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return pronto();
    }

    std::unique_ptr<QCoreApplication> app_;
};

TEST_F(BoundaryThreads, FalhaDeUmaThreadETratadaNaThreadPrincipalEnquantoElaEspera) {
    std::atomic<QThread*> tratadaEm{nullptr};
    std::atomic<bool> tratada{false};
    std::string texto;
    platform::system::setUnhandledErrorHandler([&](const std::exception& e) {
        texto = e.what();
        tratadaEm = QThread::currentThread();
        tratada = true;
    });
    std::atomic<bool> voltou{false};
    std::atomic<bool> tratadaAntesDeVoltar{false};
    std::unique_ptr<QThread> trabalhador(QThread::create([&] {
        platform::system::atBoundary([] { throw std::runtime_error("falha no trabalhador"); });
        tratadaAntesDeVoltar = tratada.load();
        voltou = true;
    }));
    trabalhador->start();
    ASSERT_TRUE(servirAte([&] { return voltou.load(); }));
    trabalhador->wait();
    EXPECT_EQ(tratadaEm.load(), QThread::currentThread());
    EXPECT_EQ(texto, "falha no trabalhador");
    EXPECT_TRUE(tratadaAntesDeVoltar.load());
}

TEST_F(BoundaryThreads, TrabalhadorQueDevePararNaoEsperaAThreadPrincipal) {
    std::unique_ptr<QThread> trabalhador;
    std::atomic<bool> executou{false};
    std::atomic<bool> voltou{false};
    trabalhador.reset(QThread::create([&] {
        // The main thread serves no events until the worker is back: only the stop request
        // lets the worker go on.
        const bool rodou = platform::system::runOnMainThread(
            [&] { executou = true; }, true,
            [] { return QThread::currentThread()->isInterruptionRequested(); });
        EXPECT_FALSE(rodou);
        voltou = true;
    }));
    trabalhador->start();
    trabalhador->requestInterruption();
    EXPECT_TRUE(trabalhador->wait(5000));
    EXPECT_TRUE(voltou.load());
    // The call still runs later on the main thread.
    EXPECT_TRUE(servirAte([&] { return executou.load(); }));
}

// A module being released drops the calls its threads queued and the main thread has not run:
// what they hold goes at once, while the module's code is still there, and none of them runs
// later; a call queued afterwards runs as usual.
TEST_F(BoundaryThreads, ChamadasDescartadasLiberamOQueLevamENaoRodamDepois) {
    auto levado = std::make_shared<int>(0);
    std::atomic<int> rodadas{0};
    std::unique_ptr<QThread> trabalhador(QThread::create([&, levado] {
        platform::system::runOnMainThread([&rodadas, levado] { ++rodadas; }, false);
    }));
    trabalhador->start();
    ASSERT_TRUE(trabalhador->wait(5000));
    trabalhador.reset();
    EXPECT_EQ(levado.use_count(), 2);  // the queued call still holds it

    platform::system::discardMainThreadCalls();
    EXPECT_EQ(levado.use_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(rodadas.load(), 0);

    trabalhador.reset(QThread::create(
        [&] { platform::system::runOnMainThread([&rodadas] { ++rodadas; }, false); }));
    trabalhador->start();
    ASSERT_TRUE(trabalhador->wait(5000));
    EXPECT_TRUE(servirAte([&] { return rodadas.load() == 1; }));
}

}  // namespace
