#pragma once

#include <QWidget>

#include <functional>

// Helpers for the screens' tests; the QApplication itself is created once for the whole test
// program by a GoogleTest environment.
namespace testing_support {

// Runs `inspect` on the next modal window that opens (checking every few milliseconds, for up
// to five seconds) and then closes that window. Returns at once; the modal window's own loop
// runs the check.
void whenModalOpens(std::function<void(QWidget* modal)> inspect);

// Watches, while it lives, for any modal window: each one is counted and closed at once.
class ModalWatch {
public:
    ModalWatch();
    ~ModalWatch();
    int seen() const { return seen_; }

private:
    QObject* timer_ = nullptr;
    int seen_ = 0;
};

// Processes pending events, including deferred deletions.
void settle();

}  // namespace testing_support
