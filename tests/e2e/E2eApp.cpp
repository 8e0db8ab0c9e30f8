#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The station's screens need a screen application; Qt's offscreen platform gives one without
// a display.
class ScreenApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_e2e";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new ScreenApplicationEnvironment);

}  // namespace
