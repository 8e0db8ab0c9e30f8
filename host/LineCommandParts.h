#pragma once

// What the line runner needs besides its loop: the station module loaded as the ERP loads it,
// a scale that writes frames in the layout of the station's own scale parameters, dialogs
// closed as they open, and waits served by the screen thread's event loop.

#include "platform/Result.h"
#include "sim/PseudoTerminal.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform::db {
class Connection;
}

namespace host::line {

// The layout of a scale frame, from the station's scale parameters (positions from 1).
struct ScaleLayout {
    int weightPosition = 1;
    int weightWidth = 6;
    int decimals = 3;
    int stablePosition = 0;  // 0: no stability character
    QChar stableChar = u'E';
    int startCode = 2;  // 0: none
    int endCode = 13;   // 0: none
};

// The frame of a weight: the weight field right-aligned with zeros and implied decimals, the
// stability character, blanks elsewhere, between the start and end characters.
QByteArray scaleFrame(const ScaleLayout& layout, double kilograms);

// A scale on a pseudo-terminal writing a frame of its weight every `intervalMs`, on the thread
// that creates it.
class ParameterScale : public QObject {
public:
    static platform::Result<std::unique_ptr<ParameterScale>> open(ScaleLayout layout,
                                                                  int intervalMs = 50);
    const QString& devicePath() const { return terminal_->slavePath(); }
    // False when the weight does not fit the field.
    bool setWeight(double kilograms);

private:
    ParameterScale(std::unique_ptr<sim::PseudoTerminal> terminal, ScaleLayout layout,
                   int intervalMs);
    void tick();

    std::unique_ptr<sim::PseudoTerminal> terminal_;
    ScaleLayout layout_;
    double kilograms_ = 0;
    QTimer timer_;
};

// Closes every modal dialog that opens while it lives, keeping its text: a run without an
// operator must not hang on a message box.
class DialogCloser : public QObject {
public:
    DialogCloser();
    const QStringList& texts() const { return texts_; }

private:
    void sweep();
    QTimer timer_;
    QStringList texts_;
};

// Serves the event loop until `done` holds (true) or `timeoutMs` passed (false), looking every
// `stepMs`.
bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 2);

}  // namespace host::line
