#pragma once

#include "platform/system/Sound.h"

#include <QStringList>

#include <memory>

namespace testing_support {

// Records what would have been heard instead of playing it; installed for one test.
class SoundRecorder : public platform::system::SoundOutput {
public:
    bool playFile(const QString& path) override {
        files << path;
        return playable;
    }
    void beep() override { ++beeps; }

    QStringList files;
    int beeps = 0;
    bool playable = true;
};

struct RecordedSound {
    RecordedSound() : recorder(std::make_shared<SoundRecorder>()) {
        platform::system::setSoundOutput(recorder);
    }
    ~RecordedSound() { platform::system::setSoundOutput(nullptr); }
    std::shared_ptr<SoundRecorder> recorder;
};

}  // namespace testing_support
