#pragma once

#include "platform/Result.h"
#include "sim/BoxStream.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <map>
#include <vector>

class QWidget;

// erp-host line: the station run headless on one line with the line's simulators, fed with a
// stream of boxes, and a summary of what came out.
namespace host {

struct LineRunOptions {
    QString folder;  // the embedded server's data folder
    // A PostgreSQL server (URI or libpq's key=value form) in place of the folder. The station
    // logs in as the demo plant's operator, whose password comes from the settings or libpq's
    // password file.
    QString serverUri;
    // A folder that does not exist is created (with the demo plant) only when asked for, so a
    // mistyped folder is reported instead of becoming a new plant.
    bool create = false;
    // The work station whose peripheral parameters the station reads; empty: this computer's
    // name. A name the station would not take as a workstation name (shorter than 4
    // characters, say) is refused.
    QString station;
    QString module;  // the station module; empty: ../lib beside the program
    int line = 0;
    int boxes = 10;
    sim::BoxStreamOptions stream;
    // The port the printer simulator listens on: -1 the one the station prints to
    // (PORTA_IMPRESSORA_1), 0 a free one. Any other than the station's is set for the run.
    int printerPort = -1;
    // Controller ports picked free and set for the run instead of the line's own (tests).
    bool freePorts = false;
    QString labelsFolder;  // where the printer simulator stores its jobs; empty: memory
    // The line's weighing window for the run (TIMEOUT_PESAGEM), -1 keeps the line's.
    int weighingMs = -1;
    // The pause after a printed label for the run, -1 keeps the station's (800 ms, or what
    // KORVA_LABEL_PAUSE_MS names).
    int labelPauseMs = -1;
    int boxTimeoutMs = 30000;
    // Processor time of the started station is measured over this long before the first box.
    int idleMs = 0;
    // Whether the summary keeps each box's result and the PLC simulator each handshake step.
    // A long run that measures the station's memory keeps neither, so that what grows is the
    // station's own: the hooks still see every box, and the summary still counts them.
    bool keepRecords = true;
};

// What one box did.
struct BoxResult {
    sim::StreamBox box;
    int errorNumber = -1;   // 0 booked, else the station's error number; -1 no outcome
    QString message;        // the row's message
    double wallMs = 0;      // from the box put on the line to its outcome
    double overheadMs = 0;  // wallMs minus the waits the station imposes (weighing, label pause)
    bool asExpected = false;
};

struct LineRunSummary {
    int line = 0;
    QString description;
    sim::LineKind kind = sim::LineKind::Plc;
    std::vector<BoxResult> boxes;  // empty when the run kept no records
    int fed = 0;                   // boxes put on the line
    int booked = 0;
    std::map<QString, int> rejected;  // by error code ("ERROR_0005")
    int unexpected = 0;               // boxes whose outcome was not the one expected
    int labels = 0;                   // jobs the printer simulator received
    int expectedLabels = 0;
    QStringList answers;       // the conveyor controller's answers, in order
    QStringList handshake;     // the PLC's events, in order
    QStringList dialogs;       // texts of dialogs that opened (and were closed)
    double idleCpuShare = -1;  // processor seconds per second while idle
    int weighingMs = 0;        // the weighing window in force (serial lines)
    int labelPauseMs = 0;      // the label pause in force
    // Why the stream stopped before its last box (no fresh pre-label left, a box the line's
    // simulator refused); empty when every box was fed.
    QString stoppedEarly;
};

// Called on the screen thread after each box, and once after the stream with the station's
// screen before it is stopped (tests look at the grid and take a picture).
struct LineRunHooks {
    std::function<void(const BoxResult&)> afterBox;
    std::function<void(QWidget& screen)> afterStream;
};

// Runs the station on the line, as `erp-host run` does but under the screen application that
// exists (Qt's offscreen platform for the command), with the line's simulators and the printer
// simulator in this process; selects the line, presses F10, feeds the boxes one after another
// awaiting each box's outcome row (rows of its own line written since its start), presses F10
// again and closes the station. Settings changed for the run are put back, also after a run
// that was killed (see LineCommandOverrides.h). Progress goes to `log`. An error when the run could
// not be made (a missing module, a line without automation, a simulator that could not start, a
// station that did not start or stop); outcomes that differ from the expected ones are counted in
// the summary instead, and a stream that ended early is told in `stoppedEarly`.
platform::Result<LineRunSummary> runLine(const LineRunOptions& options, QTextStream& log,
                                         const LineRunHooks& hooks = {});

// The summary as printed by the command.
void printSummary(const LineRunSummary& summary, QTextStream& out);
// The median and the 99th percentile (nearest rank) of a list; 0 for an empty one.
double percentile(std::vector<double> values, double fraction);

// Why the station would not take `name` as its workstation name; empty when it would.
QString stationNameProblem(const QString& name);

bool isLineCommand(const QStringList& args);
// erp-host line --data DIR --line ID --boxes N [--seed S] [--printer-port P] [--station NAME]
//               [--labels DIR] [--module PATH] [--weighing-ms MS] [--label-pause-ms MS]
//               [--free-ports] [--print-pre-labels] [--good-only] [--create]
// Exit code 0 when every box came out as expected, 1 otherwise, 2 for a bad command line.
int runLineCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace host
