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
// for its answer.
class DemoHandFeed {
public:
    // The lines of the demo and their kinds; fixed before the control port starts.
    explicit DemoHandFeed(std::map<int, sim::LineKind> lines) : lines_(std::move(lines)) {}

    // From the control port's thread: the box of one input line put on its line; empty when it
    // was taken, else what went wrong.
    QString take(const QString& input);
    // From the simulators' thread: puts the boxes that came since the last call on their lines.
    void feed(sim::DemoLines& demo);
    // From the simulators' thread, at the end: answers every box still waiting.
    void close();

private:
    struct HandBox {
        int line = 0;
        sim::LineKind kind = sim::LineKind::Plc;
        QString text;
        double kilograms = -1;  // the scale's weight for a serial box; < 0 keeps it
        std::promise<QString> answer;
    };
    platform::Result<std::shared_ptr<HandBox>> parse(const QString& input) const;

    const std::map<int, sim::LineKind> lines_;
    std::mutex lock_;
    std::deque<std::shared_ptr<HandBox>> waiting_;
    bool closed_ = false;
};

}  // namespace devsim
