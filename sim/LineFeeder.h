#pragma once

#include <QString>

#include <functional>

#include "platform/Result.h"
#include "sim/BoxStream.h"

namespace sim {

class ConveyorSimulator;
class PackerSimulator;
class PlcSimulator;
class SerialReaderSimulator;
class SerialScaleSimulator;

// The simulators of one line; only those of the line's kind need to be set.
struct LineSimulators {
    PlcSimulator* plc = nullptr;
    PackerSimulator* packer = nullptr;
    ConveyorSimulator* conveyor = nullptr;
    SerialReaderSimulator* reader = nullptr;
    SerialScaleSimulator* scale = nullptr;
    // A scale of another make: sets the weight it shows (kilograms); false when it cannot.
    // Used when `scale` is not set.
    std::function<bool(double kilograms)> scaleWeight;
};

// The text the line's controller or reader delivers for a box: the reading in the common
// format (PLC, conveyor), the packer's 25-character text, the reader's packet (serial; the
// weight then comes from the scale). Controller error boxes give their error text.
platform::Result<QString> boxText(LineKind kind, const StreamBox& box);

// Puts one box on the line through the simulator of its kind: queued on the PLC, sent by the
// packer or the conveyor, or (serial) the scale set to the box's weight and the reader's packet
// written. An error when the line's simulator is missing or refuses the box. The serial reader
// and scale are QObjects: call this on the thread they live on.
platform::Result<bool> feedBox(LineKind kind, const StreamBox& box, const LineSimulators& sims);

}  // namespace sim
