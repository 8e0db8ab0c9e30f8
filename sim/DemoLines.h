#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

#include "platform/Result.h"
#include "sim/BoxStream.h"
#include "sim/ConveyorSimulator.h"
#include "sim/DemoSerialLine.h"
#include "sim/PackerSimulator.h"
#include "sim/PlcSimulator.h"
#include "sim/PrinterSimulator.h"

namespace sim {

// Where the demo's simulators listen or connect: the demo plant's ports by default.
struct DemoPorts {
    quint16 plc = 4840;       // "Asuan": the port the demo station's tag server names
    quint16 packer = 9101;    // "Aplipack": the station connects here
    quint16 conveyor = 9102;  // "Torfresma": the station listens here
    quint16 printer = 9100;   // the label printer of the demo station
};

// The simulators of a plant's lines, one of each kind, and its label printer, each handed a box
// only when a station reads that line, so that nothing piles up while no station runs:
// - the PLC shows a box only after the station wrote its ready signal, and is given the next
//   one only once the previous box was taken;
// - the packing controller is given a box only while a station is connected and nothing is
//   waiting to be sent;
// - the conveyor controller connects only to a listening station (it tries again at every
//   box) and sends only while connected;
// - the serial reader's box counts as taken only once the station read it; a box left unread
//   is withdrawn and written again at the next turn (see DemoSerialLine).
// Used from one thread; the simulators run their own.
class DemoLines {
public:
    // Called with every event of every simulator, prefixed with its kind ("PLC: ..."), from
    // the simulators' threads.
    using Listener = std::function<void(const QString&)>;

    // Starts the printer (jobs stored in `labelFolder`) and the simulators of `kinds`.
    static platform::Result<std::unique_ptr<DemoLines>> start(const std::set<LineKind>& kinds,
                                                              const QString& labelFolder,
                                                              const DemoPorts& ports = {},
                                                              Listener listener = {});
    ~DemoLines();

    // Where each simulator can be reached, one line each: "printer 127.0.0.1:9100 labels in
    // <folder>", "reader KORVA_SERIAL_COM4=/dev/pts/N", ...
    QStringList describe() const;
    bool simulates(LineKind kind) const { return kinds_.count(kind) != 0; }
    // True when a station reads the line and it can take a box now (for the conveyor this
    // tries to connect).
    bool ready(LineKind kind);
    // Hands one text to the line: a PLC reading, a packing controller's text, a conveyor
    // controller's text, a reader packet; on a serial line the scale shows `kilograms` from
    // now on (a negative weight leaves the scale as it is). False when the line did not take
    // it.
    bool feed(LineKind kind, const QString& text, double kilograms = -1);
    // Whether a box that feed() took still has to be confirmed with taken(): on a serial line
    // a box is written, and only its reading shows that a station took it.
    static bool confirmsLater(LineKind kind) { return kind == LineKind::Serial; }
    // After feed() on such a line: true when the station read the box; false when it did not
    // (the box was withdrawn and is to be fed again).
    bool taken(LineKind kind);
    // The same without withdrawing an unread box: true once the station read it.
    bool seenTaken(LineKind kind) const;
    // Keeps the serial scale writing; call it every 100 ms or so.
    void tick();

    PlcSimulator* plc() const { return plc_.get(); }
    PackerSimulator* packer() const { return packer_.get(); }
    ConveyorSimulator* conveyor() const { return conveyor_.get(); }
    PrinterSimulator* printer() const { return printer_.get(); }
    DemoSerialLine* serial() const { return serial_.get(); }

private:
    DemoLines() = default;
    void tell(LineKind kind, const QString& event) const;
    void connectConveyor();

    std::set<LineKind> kinds_;
    DemoPorts ports_;
    QString labelFolder_;
    std::unique_ptr<PrinterSimulator> printer_;
    std::unique_ptr<PlcSimulator> plc_;
    std::unique_ptr<PackerSimulator> packer_;
    std::unique_ptr<ConveyorSimulator> conveyor_;
    std::unique_ptr<DemoSerialLine> serial_;
    Listener listener_;
};

}  // namespace sim
