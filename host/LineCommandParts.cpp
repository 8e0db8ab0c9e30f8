/*
 * Provides three helpers for the line runner: a simulated serial scale that writes weight frames
 * to a pseudo-terminal on a timer, a sweeper that dismisses modal dialogs and keeps their text,
 * and a wait that serves the event loop until a condition holds. ParameterScale can only be
 * created through open, which refuses layouts that scaleFrame could not render; setWeight changes
 * the weight that the next timer frame carries. Both classes run on QTimers, so their slots fire
 * while waitFor serves the loop of the thread they live on.
 */
#include "host/LineCommandParts.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <dlfcn.h>

#include <cmath>

namespace host::line {

// With the header defaults (weight at position 1, six digits, three decimals, no stability
// character), 12.5 kg gives 12500 units and the digits "012500". The frame is then the start code
// 2 byte, "012500" and the end code 13 byte.
QByteArray scaleFrame(const ScaleLayout& layout, double kilograms) {
    const auto units =
        static_cast<qint64>(std::llround(kilograms * std::pow(10.0, layout.decimals)));
    const QString digits =
        QStringLiteral("%1").arg(units, layout.weightWidth, 10, QLatin1Char('0'));
    // The text reaches the end of the weight field or the stability position, whichever is later;
    // a weight at 2 with width 6 and stability at 9 gives 9 characters.
    const int end = std::max(layout.weightPosition + layout.weightWidth - 1, layout.stablePosition);
    QString text(end, u' ');
    // right() keeps only the last weightWidth digits if the count is wider than the field;
    // setWeight refuses weights that would need that.
    text.replace(layout.weightPosition - 1, layout.weightWidth, digits.right(layout.weightWidth));
    if (layout.stablePosition > 0) {
        text[layout.stablePosition - 1] = layout.stableChar;
    }
    QByteArray frame;
    // Only positive codes are written, since 0 means no start or end character.
    if (layout.startCode > 0) {
        frame.append(static_cast<char>(layout.startCode));
    }
    frame.append(text.toLatin1());
    if (layout.endCode > 0) {
        frame.append(static_cast<char>(layout.endCode));
    }
    return frame;
}

platform::Result<std::unique_ptr<ParameterScale>> ParameterScale::open(ScaleLayout layout,
                                                                       int intervalMs) {
    using R = platform::Result<std::unique_ptr<ParameterScale>>;
    // Refuses a weight field narrower than 1 or wider than 18 digits (an 18-digit count still fits
    // a qint64), decimals outside 0 to 9, and a stability position inside the weight field, where
    // it would overwrite a digit.
    if (layout.weightPosition < 1 || layout.weightWidth < 1 || layout.weightWidth > 18 ||
        layout.decimals < 0 || layout.decimals > 9 || layout.stablePosition < 0 ||
        (layout.stablePosition >= layout.weightPosition &&
         layout.stablePosition < layout.weightPosition + layout.weightWidth)) {
        return R::failure(QStringLiteral("the station's scale parameters describe no frame"));
    }
    auto terminal = sim::PseudoTerminal::open();
    if (!terminal) {
        return R::failure(terminal.error());
    }
    return std::unique_ptr<ParameterScale>(
        new ParameterScale(std::move(terminal).value(), layout, intervalMs));
}

ParameterScale::ParameterScale(std::unique_ptr<sim::PseudoTerminal> terminal, ScaleLayout layout,
                               int intervalMs)
    : terminal_(std::move(terminal)), layout_(layout) {
    // The interval is at least 1 ms even if 0 or a negative value is passed.
    timer_.setInterval(std::max(intervalMs, 1));
    connect(&timer_, &QTimer::timeout, this, &ParameterScale::tick);
    timer_.start();
}

bool ParameterScale::setWeight(double kilograms) {
    // With width 6 and three decimals, 999.9994 kg rounds to 999999 units and is taken, while 1000
    // kg needs 1000000 units and is refused.
    const double units = std::round(kilograms * std::pow(10.0, layout_.decimals));
    if (kilograms < 0 || units >= std::pow(10.0, layout_.weightWidth)) {
        return false;
    }
    kilograms_ = kilograms;
    return true;
}

void ParameterScale::tick() {
    // What the station writes to the scale is read and dropped, so the terminal never fills.
    terminal_->readAvailable();
    // Each tick builds a fresh frame from the current weight, so a setWeight shows up in the next
    // frame.
    terminal_->write(scaleFrame(layout_, kilograms_));
}

DialogCloser::DialogCloser() {
    // Every 20 ms it looks for a modal widget.
    timer_.setInterval(20);
    connect(&timer_, &QTimer::timeout, this, &DialogCloser::sweep);
    timer_.start();
}

// Each tick handles only the top modal widget. Its text is a message box's text, or else the texts
// of its labels and text areas joined by spaces, or else its window title. Once it is closed, a
// later tick finds any dialog that was beneath it.
void DialogCloser::sweep() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        return;
    }
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        text = box->text();
    } else {
        QStringList parts;
        for (const QLabel* label : modal->findChildren<QLabel*>()) {
            if (!label->text().trimmed().isEmpty()) {
                parts << label->text().trimmed();
            }
        }
        // The error dialog shows its message in a text area.
        for (const QPlainTextEdit* area : modal->findChildren<QPlainTextEdit*>()) {
            if (!area->toPlainText().trimmed().isEmpty()) {
                parts << area->toPlainText().trimmed();
            }
        }
        text = parts.join(u' ');
    }
    texts_ << (text.isEmpty() ? modal->windowTitle() : text);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    } else {
        modal->close();
    }
}

// done is checked before any waiting, so a condition that already holds returns at once. Each
// loop.exec() runs until the step timer fires, serving other events meanwhile. The timeout is
// checked only between steps, so a wait can run past it by up to one step. With a done that always
// returns false, this is a pause that keeps events flowing.
bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(stepMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!done()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        loop.exec();
    }
    return true;
}

}  // namespace host::line
