/*
 * Creates one QApplication for the whole test program through a GoogleTest environment, and
 * provides timer-driven helpers for modal windows. whenModalOpens schedules poll, which retries
 * every 10 ms until a visible modal window appears or 5 seconds pass. ModalWatch closes and counts
 * every modal window for as long as it lives, and settle flushes pending events.
 */
#include "tests/dialogs/QtTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, because QApplication keeps using argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "test_dialogs";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

void poll(std::function<void(QWidget*)> inspect, std::shared_ptr<QElapsedTimer> clock) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal->isVisible()) {
        inspect(modal);
        // The inspection may already have closed the window, for example by clicking one of its
        // buttons.
        if (modal->isVisible()) {
            modal->close();
        }
        return;
    }
    if (clock->elapsed() > 5000) {
        ADD_FAILURE() << "no modal window opened";
        return;
    }
    // The lambda carries the callback and the shared clock into each retry, so the 5-second limit
    // counts from the first schedule.
    QTimer::singleShot(10, [inspect = std::move(inspect), clock] { poll(inspect, clock); });
}

}  // namespace

namespace testing_support {

void whenModalOpens(std::function<void(QWidget* modal)> inspect) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QTimer::singleShot(10, [inspect = std::move(inspect), clock] { poll(inspect, clock); });
}

ModalWatch::ModalWatch() {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [this] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++seen_;
            modal->close();
        }
    });
    timer->start();
    timer_ = timer;
}

ModalWatch::~ModalWatch() {
    delete timer_;
}

void settle() {
    // Objects queued with deleteLater are deleted first, then all other pending events are
    // processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

}  // namespace testing_support
