#include "platform/system/Sound.h"

#include "platform/system/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <mutex>

namespace platform::system {

namespace {

// Plays files with the first sound player program found on the path; the file name travels
// as a program argument, never through a shell.
class DesktopSoundOutput final : public SoundOutput {
public:
    bool playFile(const QString& path) override {
        static const QStringList players = {QStringLiteral("paplay"), QStringLiteral("pw-play"),
                                            QStringLiteral("aplay")};
        for (const QString& player : players) {
            const QString program = QStandardPaths::findExecutable(player);
            if (!program.isEmpty()) {
                return QProcess::startDetached(program, {path});
            }
        }
        return false;
    }

    void beep() override;
};

struct SoundState {
    std::mutex mutex;
    std::shared_ptr<SoundOutput> output;
    std::function<void()> systemBeep;
    QString errorFile;
    bool errorFileSet = false;
};

SoundState& state() {
    static SoundState s;
    return s;
}

void DesktopSoundOutput::beep() {
    std::function<void()> systemBeep;
    {
        SoundState& s = state();
        std::lock_guard lock(s.mutex);
        systemBeep = s.systemBeep;
    }
    if (systemBeep) {
        systemBeep();
    }
}

std::shared_ptr<SoundOutput> currentOutput() {
    SoundState& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.output) {
        s.output = std::make_shared<DesktopSoundOutput>();
    }
    return s.output;
}

}  // namespace

void setSoundOutput(std::shared_ptr<SoundOutput> output) {
    SoundState& s = state();
    std::lock_guard lock(s.mutex);
    s.output = std::move(output);
}

void setSystemBeep(std::function<void()> beep) {
    SoundState& s = state();
    std::lock_guard lock(s.mutex);
    s.systemBeep = std::move(beep);
}

SoundPlayed playFileOrBeep(const QString& path) {
    const std::shared_ptr<SoundOutput> output = currentOutput();
    try {
        if (!path.isEmpty() && QFileInfo(path).isFile() && output->playFile(path)) {
            return SoundPlayed::File;
        }
    } catch (...) {
        // A player that fails is no reason to stay silent: the beep below still sounds.
    }
    try {
        output->beep();
    } catch (...) {
        // Nothing more can be done to make a sound; the caller goes on regardless.
    }
    return SoundPlayed::Beep;
}

QString errorSoundFile() {
    SoundState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.errorFileSet) {
        return s.errorFile;
    }
    return settingValue(QStringLiteral("sound/error_file"),
                        QDir::rootPath() + QStringLiteral("work/Erro.wav"));
}

void setErrorSoundFile(const QString& path) {
    SoundState& s = state();
    std::lock_guard lock(s.mutex);
    s.errorFile = path;
    s.errorFileSet = true;
}

}  // namespace platform::system
