/*
 * One QApplication is created for the whole test program through a googletest global environment
 * and destroyed after the last test. The helpers drive the event loop by hand: assentar flushes
 * posted events and deferred deletions, aguardarAte polls a condition, and quandoModalAbrir polls
 * every 10 ms for a modal window.
 */
#include "tests/station/AppTeste.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AmbienteQt : public ::testing::Environment {
public:
    void SetUp() override {
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char nome[] = "test_station_tela";
        static char* argv[] = {nome, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, so the application exists before any test runs;
// googletest takes ownership of the environment.
const auto* const ambiente = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

void sondar(std::function<void(QWidget*)> inspecionar, std::shared_ptr<QElapsedTimer> relogio) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
        inspecionar(modal);
        // The inspection may already have closed the window.
        if (modal->isVisible()) {
            modal->close();
        }
        return;
    }
    if (relogio->elapsed() > 5000) {
        ADD_FAILURE() << "nenhuma janela modal abriu";
        return;
    }
    QTimer::singleShot(
        10, [inspecionar = std::move(inspecionar), relogio] { sondar(inspecionar, relogio); });
}

}  // namespace

namespace teste_estacao {

void assentar() {
    // Deferred deletions are sent both before and after processing, so objects that events delete
    // in between are removed too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool aguardarAte(const std::function<bool()>& condicao, int limiteMs) {
    QElapsedTimer relogio;
    relogio.start();
    while (!condicao()) {
        if (relogio.elapsed() > limiteMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The short sleep keeps the loop from spinning when nothing is pending.
        QThread::msleep(1);
    }
    return true;
}

void quandoModalAbrir(std::function<void(QWidget* modal)> inspecionar) {
    auto relogio = std::make_shared<QElapsedTimer>();
    relogio->start();
    QTimer::singleShot(
        10, [inspecionar = std::move(inspecionar), relogio] { sondar(inspecionar, relogio); });
}

}  // namespace teste_estacao
