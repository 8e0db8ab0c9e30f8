#pragma once

// What the devsim commands share: printing from several threads, reading numbers from the
// command line with their limits, standard input fed line by line, and waiting for a stop.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "platform/Result.h"

namespace devsim {

// One line to standard output or standard error, whole and flushed; safe from any thread.
void say(const QString& line);
void complain(const QString& line);
// Prints "devsim: <message>" to standard error and returns the exit code of a refusal.
int fail(const QString& message);

// The option's value as a whole number within [low, high], or a message naming the option.
platform::Result<qint64> number(const QCommandLineParser& parser, const QCommandLineOption& option,
                                qint64 low, qint64 high);
platform::Result<qint64> number(const QString& name, const QString& text, qint64 low, qint64 high);
// "\x02" style escapes in a text given on the command line, plus "\r", "\n" and "\t".
QString unescape(const QString& text);

// A reading in the station's common format: 9-digit product, 10-digit pre-label id, "R", "1",
// 3-digit piece count, "%", the weight in grams and "g". From a stdin line
// "box PRODUCT PRELABEL GRAMS [PIECES]"; nothing when the line is not of that form, an error
// when it is but a field is wrong.
std::optional<platform::Result<QString>> boxShorthand(const QString& line);

// Blocks the stop signals (SIGINT, SIGTERM, SIGHUP) in the calling thread; call it before any
// thread starts so that every thread inherits the mask and only waitForStop() takes them.
void blockStopSignals();
// Waits for a stop signal; with a time-out, false when it passed without one.
bool waitForStop(int timeoutMs = -1);

// Takes one line of input (a box, a text) and returns what was wrong with it, empty when it
// was taken.
using LineHandler = std::function<QString(const QString& line)>;

// Feeds every line of standard input (without its line end) to `handle` on a thread of its
// own, until the input ends, printing each complaint to standard error. The simulator goes on
// after that, until it is stopped.
void feedStandardInput(LineHandler handle);

// The option of a control port: a TCP port on 127.0.0.1 that takes the same lines as standard
// input, for a simulator started in the background; each line is answered "ok" or
// "error: <text>".
QCommandLineOption controlPortOption();
class ControlPort;
// Starts the control port when the option is set (nothing otherwise) and prints
// "control 127.0.0.1:<port>". Keep the result until the end.
platform::Result<std::shared_ptr<ControlPort>> startControlPort(const QCommandLineParser& parser,
                                                                const QCommandLineOption& option,
                                                                LineHandler handle);

}  // namespace devsim
