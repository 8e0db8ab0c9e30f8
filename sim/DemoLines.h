#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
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
//   is withdrawn and written again at the next turn (see DemoSerialLine), and the next box
//   waits until the station weighed the one it read.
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
    // Why the line cannot take a box now, or an empty text when it can. Either no station reads
    // it (no station is connected to the PLC or to the packing controller, none listens for the
    // conveyor controller) or the line's previous box is still on its way (shown and not taken, not
    // yet sent, not yet answered, not yet read, or still being weighed). For the conveyor this
    // tries to connect.
    QString refusal(LineKind kind);
    bool ready(LineKind kind) { return refusal(kind).isEmpty(); }
    // Hands one text to the line: a PLC reading, a packing controller's text, a conveyor
    // controller's text (connecting first when needed), a reader packet; on a serial line the
    // scale shows `kilograms` from now on (a negative weight leaves the scale as it is). False
    // when the line did not take it.
    bool feed(LineKind kind, const QString& text, double kilograms = -1);
    // A count that grows each time a station took a box of the line: the PLC's boxes taken,
    // the packer's texts sent to a station, the conveyor's answers, the reader's packets read
    // (seen by tick()).
    int handedOver(LineKind kind) const;
    // Takes back what was fed and not handed over yet: the PLC's waiting or shown box, the
    // packer's unsent texts, the reader's unread packet. A conveyor text is sent at once.
    void withdraw(LineKind kind);
    // The text the line was given last: a station takes the same text again as the same box.
    QString lastText(LineKind kind) const;
    // How long a serial line stays busy after its station read a packet: the station weighs
    // the box for the line's whole weighing window and keeps the last weight, so a packet
    // read during the window would be merged with the box being weighed.
    void setWeighingPauseMs(qint64 ms) { weighingPauseMs_ = ms; }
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
    void noteSerialRead();

    std::set<LineKind> kinds_;
    DemoPorts ports_;
    QString labelFolder_;
    std::unique_ptr<PrinterSimulator> printer_;
    std::unique_ptr<PlcSimulator> plc_;
    std::unique_ptr<PackerSimulator> packer_;
    std::unique_ptr<ConveyorSimulator> conveyor_;
    std::unique_ptr<DemoSerialLine> serial_;
    Listener listener_;
    QElapsedTimer clock_;
    std::map<LineKind, QString> lastText_;
    // The serial line: a packet written and not yet seen read, the packets seen read, when the
    // last one was read, and the pause after it.
    bool serialUnread_ = false;
    qint64 serialWrittenAtMs_ = 0;
    int serialReads_ = 0;
    qint64 serialReadAtMs_ = -1;
    qint64 weighingPauseMs_ = 0;
    // The conveyor: answers expected once the texts sent so far are answered, and when the
    // last text went.
    int conveyorAnswersDue_ = 0;
    qint64 conveyorSentAtMs_ = -1;
};

}  // namespace sim
