#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace platform::system {

// Where the workstation's sounds go. The default output plays files through the desktop's
// sound player and beeps through the windowing system; tests install their own output to see
// what would have been heard.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Starts playing the file and returns whether playback could be started.
    virtual bool playFile(const QString& path) = 0;
    virtual void beep() = 0;
};

// Replaces the output used by every sound of the process; null restores the default output.
void setSoundOutput(std::shared_ptr<SoundOutput> output);

// The system beep belongs to the widget layer (QApplication::beep), which this library does
// not link; the screens' library installs it before it first sounds. The default output's beep
// calls it, and stays silent while none is installed.
void setSystemBeep(std::function<void()> beep);

enum class SoundPlayed { File, Beep };

// Plays the sound file when it exists and can be played, otherwise sounds the system beep.
// Never throws: a sound is a courtesy to the operator and must not stop the caller.
SoundPlayed playFileOrBeep(const QString& path);

// The sound file of error messages: the value set by setErrorSoundFile, else the setting
// "sound/error_file" of the host's settings file, else "Erro.wav" in the folder "work" at the
// root of the system drive.
QString errorSoundFile();
void setErrorSoundFile(const QString& path);

}  // namespace platform::system
