#pragma once

#include <QString>

#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Result.h"
#include "sim/BoxStream.h"

namespace sim {
class DemoLines;
}

namespace devsim {

// Boxes a person puts on a line of the running demo through its control port, one input line
// each: "LINE TEXT", where TEXT is what the line's own devsim command takes:
//   PLC, conveyor:  "box PRODUCT PRELABEL GRAMS [PIECES]", or a text sent as it stands
//                   (a reading, "ERRO2");
//   packer:         "CODE PRODUCT PIECES KG" (CODE: the pre-label's 7-character code),
//                   "noread", or a text sent as it stands;
//   reader + scale: "box PRODUCT PRELABEL GRAMS [PIECES]" (the packet, with the weight on the
//                   scale), or a packet written as it stands.
// The control port's thread hands each box to the thread that drives the simulators and waits
// for its answer. A box is answered as taken only once the line's controller handed it to a
// reading station (the PLC's box taken, the packer's text sent to a connected station, the
// conveyor's text answered, the reader's packet read); otherwise it is taken back off the line
// and the answer says why. A line holds one box at a time: a box for a line whose previous box
// is still on its way, or for a line no station reads, is refused at once.
class DemoHandFeed {
public:
    // The lines of the demo and their kinds; fixed before the control port starts.
    // `handOverMs` bounds the wait for a station to take a box.
    explicit DemoHandFeed(std::map<int, sim::LineKind> lines, int handOverMs = 10000)
        : lines_(std::move(lines)), handOverMs_(handOverMs) {}

    // From the control port's thread: the box of one input line put on its line; empty when a
    // station took it, else what went wrong.
    QString take(const QString& input);
    // From the simulators' thread, every 100 ms or so: settles the boxes on their way (taken,
    // or taken back when their time is up) and puts the boxes that came since on their lines.
    // `nowMs` is a steady clock's reading.
    void feed(sim::DemoLines& demo, qint64 nowMs);
    // From the simulators' thread, at the end: answers every box still waiting.
    void close();

private:
    struct HandBox {
        int line = 0;
        sim::LineKind kind = sim::LineKind::Plc;
        QString text;
        double kilograms = -1;  // the scale's weight for a serial box; < 0 keeps it
        std::promise<QString> answer;
        int handedBefore = 0;  // the line's count of boxes handed over when this one was fed
        qint64 deadlineMs = 0;
    };
    platform::Result<std::shared_ptr<HandBox>> parse(const QString& input) const;
    // Puts a new box on its line; an empty text when it is on its way, else why not.
    QString start(sim::DemoLines& demo, const std::shared_ptr<HandBox>& box, qint64 nowMs);

    const std::map<int, sim::LineKind> lines_;
    const int handOverMs_;
    std::mutex lock_;
    std::deque<std::shared_ptr<HandBox>> waiting_;
    bool closed_ = false;
    // The simulators' thread only: the box on its way on each line.
    std::map<int, std::shared_ptr<HandBox>> onTheWay_;
};

}  // namespace devsim
