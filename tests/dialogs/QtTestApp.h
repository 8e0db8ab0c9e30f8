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

// Processes pending events, including deferred deletions.
void settle();

}  // namespace testing_support
