/*
 * Starts the demo's label printer and the simulators of the chosen line kinds, then tells for each
 * line whether it may take a box, hands boxes to it, counts the boxes stations took and takes back
 * boxes left unread. refusal(), feed(), handedOver(), withdraw() and taken() each switch on the
 * line kind and reach that kind's simulator, after simulates() has ruled out a line that has none.
 * The conveyor and serial lines keep their own state of the box on its way, stamped with readings
 * of the one clock_ started in start(). tick() must run regularly, so that a serial packet the
 * station read is counted before taken() is asked.
 */
#include "sim/DemoLines.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>

namespace sim {

namespace {

// How long a conveyor text keeps the line busy while its answer is due.
constexpr qint64 kConveyorAnswerMs = 10000;
// How long a packet written to a terminal may take to show on its device side.
constexpr qint64 kTerminalSettleMs = 50;

}  // namespace

// The object is built before any simulator starts, so each listener can capture its address. On
// any failure the returned failure destroys the partly built demo, and its destructor stops
// whatever had already started.
platform::Result<std::unique_ptr<DemoLines>> DemoLines::start(const std::set<LineKind>& kinds,
                                                              const QString& labelFolder,
                                                              const DemoPorts& ports,
                                                              Listener listener) {
    using R = platform::Result<std::unique_ptr<DemoLines>>;
    std::unique_ptr<DemoLines> demo(new DemoLines);
    demo->kinds_ = kinds;
    demo->ports_ = ports;
    // Resolved once against the current directory, so describe() and the printer's job paths show
    // a full path.
    demo->labelFolder_ = QDir(labelFolder).absolutePath();
    demo->listener_ = std::move(listener);
    // Every millisecond stamp kept here (conveyorSentAtMs_, serialWrittenAtMs_, serialReadAtMs_)
    // is a reading of this clock, so they compare only with each other and with clock_.elapsed().
    demo->clock_.start();
    // Listeners run on the simulators' threads through this raw pointer. It stays valid only while
    // the demo lives, which is why ~DemoLines stops the simulators first.
    DemoLines* self = demo.get();
    // A port of the plant that is taken is mostly another demo or simulator still running.
    const auto where = [](const QString& what, const QString& error) {
        return QStringLiteral("%1: %2 (is another demo or simulator running?)").arg(what, error);
    };

    PrinterOptions printing;
    printing.folder = demo->labelFolder_;
    // Each label the demo prints is also drawn beside its file, at the demo printer's 203 dpi,
    // where the process can draw text (a Qt Gui application, as devsim is).
    printing.pictureDpi = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? 203 : 0;
    // The printer is started whatever `kinds` holds; describe() relies on it being there.
    auto printer = PrinterSimulator::start(printing, ports.printer);
    if (!printer) {
        return R::failure(where(QStringLiteral("label printer"), printer.error()));
    }
    demo->printer_ = std::move(printer).value();
    demo->printer_->setJobListener([self](const PrinterSimulator::Job& job) {
        if (self->listener_) {
            self->listener_(QStringLiteral("printer: label %1 (%2 bytes) -> %3")
                                .arg(job.number)
                                .arg(job.data.size())
                                .arg(job.path));
        }
    });
    // A simulator exists only for a kind in `kinds`. The other pointers stay null, which is safe
    // because each switch below first asks simulates().
    if (demo->simulates(LineKind::Plc)) {
        auto plc = PlcSimulator::start({}, ports.plc);
        if (!plc) {
            return R::failure(where(QStringLiteral("PLC"), plc.error()));
        }
        demo->plc_ = std::move(plc).value();
        demo->plc_->setEventListener(
            [self](const PlcEvent& e) { self->tell(LineKind::Plc, e.describe()); });
    }
    if (demo->simulates(LineKind::Packer)) {
        auto packer = PackerSimulator::start({}, ports.packer);
        if (!packer) {
            return R::failure(where(QStringLiteral("packing controller"), packer.error()));
        }
        demo->packer_ = std::move(packer).value();
        demo->packer_->setEventListener(
            [self](const QString& e) { self->tell(LineKind::Packer, e); });
    }
    if (demo->simulates(LineKind::Serial)) {
        auto serial = DemoSerialLine::open();
        if (!serial) {
            // No "another demo" hint here: the serial line opens fresh pseudo-terminals rather
            // than a plant port.
            return R::failure(serial.error());
        }
        demo->serial_ = std::move(serial).value();
    }
    // The conveyor is not started here. It connects out to the station, lazily, from refusal() or
    // feed().
    return demo;
}

DemoLines::~DemoLines() {
    // The simulators stop their threads before the listener they call goes away.
    conveyor_.reset();
    packer_.reset();
    plc_.reset();
    printer_.reset();
}

// Dereferences printer_ unconditionally, since start() always creates it. The conveyor line is
// listed from ports_ even before it is connected.
QStringList DemoLines::describe() const {
    QStringList lines{QStringLiteral("printer 127.0.0.1:%1 labels in %2")
                          .arg(printer_->port())
                          .arg(labelFolder_)};
    if (plc_) {
        lines << QStringLiteral("PLC %1").arg(plc_->serverName());
    }
    if (packer_) {
        lines << QStringLiteral("packing controller 127.0.0.1:%1").arg(packer_->port());
    }
    if (simulates(LineKind::Conveyor)) {
        lines << QStringLiteral("conveyor controller -> 127.0.0.1:%1").arg(ports_.conveyor);
    }
    if (serial_) {
        lines << QStringLiteral("reader KORVA_SERIAL_COM4=%1").arg(serial_->readerPath())
              << QStringLiteral("scale KORVA_SERIAL_COM3=%1").arg(serial_->scalePath());
    }
    return lines;
}

void DemoLines::tell(LineKind kind, const QString& event) const {
    if (listener_) {
        listener_(lineKindName(kind) + QStringLiteral(": ") + event);
    }
}

// Either reuses the existing simulator through reconnect() or creates it on the first success. A
// failure stays silent; callers see it as conveyor_ being null or not connected. Each try blocks
// the calling thread for up to the bound 300.
void DemoLines::connectConveyor() {
    if (conveyor_ && conveyor_->connected()) {
        return;
    }
    if (conveyor_) {
        if (conveyor_->reconnect(300)) {
            tell(LineKind::Conveyor, QStringLiteral("connected again"));
        }
        return;
    }
    ConveyorOptions options;
    auto connected =
        ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), ports_.conveyor, 300, options);
    if (!connected) {
        return;
    }
    conveyor_ = std::move(connected).value();
    // Captures `this`. The destructor resets conveyor_ first, so the callback cannot outlive the
    // object.
    conveyor_->setEventListener([this](const QString& e) { tell(LineKind::Conveyor, e); });
    tell(LineKind::Conveyor, QStringLiteral("connected to 127.0.0.1:%1").arg(ports_.conveyor));
}

// The checks run in a fixed order: not simulated, then no station reading, then the previous box
// still on its way. The first refusal that applies is the one returned.
QString DemoLines::refusal(LineKind kind) {
    if (!simulates(kind)) {
        return QStringLiteral("the line is not simulated");
    }
    const qint64 now = clock_.elapsed();
    switch (kind) {
        case LineKind::Plc:
            // A station that stops disconnects; one that runs may be busy with a box and
            // not signal ready: the box then waits for it, within the caller's bound.
            if (plc_->connectionCount() == 0) {
                return QStringLiteral("no station reads it (no station is connected to the PLC)");
            }
            // Refuses both a box still queued in the simulator and one shown but not yet taken.
            // This keeps the PLC at one box at a time.
            if (plc_->pending() > 0 || plc_->presented()) {
                return QStringLiteral("the station has not taken the box shown before");
            }
            return QString();
        case LineKind::Packer:
            if (packer_->clientCount() == 0) {
                return QStringLiteral(
                    "no station reads it (no station is connected to the "
                    "packing controller)");
            }
            if (packer_->pending() > 0) {
                return QStringLiteral("the previous box is still being sent");
            }
            return QString();
        case LineKind::Conveyor:
            connectConveyor();
            if (!conveyor_ || !conveyor_->connected()) {
                return QStringLiteral(
                           "no station reads it (no station listens on "
                           "127.0.0.1:%1)")
                    .arg(ports_.conveyor);
            }
            // A text the station ignores gets no answer: the wait for one has a bound.
            if (conveyor_->answers().size() < conveyorAnswersDue_ &&
                now < conveyorSentAtMs_ + kConveyorAnswerMs) {
                // Example: with 2 answers seen, conveyorAnswersDue_ 3 and a text sent at 1000 ms,
                // the line is refused until a third answer arrives or until 11000 ms have passed.
                return QStringLiteral("the station has not answered the previous box yet");
            }
            return QString();
        case LineKind::Serial:
            // Set by feed(). It is cleared by taken(), or by tick() once the packet is seen read.
            if (serialUnread_) {
                return QStringLiteral(
                    "the reader's previous packet is still unread (is a "
                    "station reading the line?)");
            }
            // A serialReadAtMs_ of -1 means nothing was read yet, so there is no pause. Example:
            // read at 5000 ms with a 2000 ms pause, asked at 6200 ms, the refusal says "800 ms
            // more".
            if (serialReadAtMs_ >= 0 && now < serialReadAtMs_ + weighingPauseMs_) {
                return QStringLiteral(
                           "the station is still weighing the previous box (%1 ms "
                           "more)")
                    .arg(serialReadAtMs_ + weighingPauseMs_ - now);
            }
            return QString();
    }
    // Reached only for a value that is none of the four enumerators.
    return QStringLiteral("unknown kind of line");
}

// lastText_ is updated only when the line took the text. A refused text therefore leaves
// lastText() at the previous box.
bool DemoLines::feed(LineKind kind, const QString& text, double kilograms) {
    if (!simulates(kind)) {
        return false;
    }
    bool fed = false;
    switch (kind) {
        case LineKind::Plc:
            fed = plc_->feed(text).ok();
            break;
        case LineKind::Packer:
            // feedText() reports nothing, so "fed" here means only that a client was connected at
            // that moment.
            if (packer_->clientCount() > 0) {
                packer_->feedText(text);
                fed = true;
            }
            break;
        case LineKind::Conveyor:
            connectConveyor();
            if (conveyor_) {
                const int answered = static_cast<int>(conveyor_->answers().size());
                fed = conveyor_->send(text);
                if (fed) {
                    // Counts one more answer beyond whichever is larger, the answers already due
                    // or the answers seen. Example: due 3 but 5 seen gives 6; due 0 and 0 seen
                    // gives 1. An unanswered earlier text thus never raises the count twice.
                    conveyorAnswersDue_ = std::max(conveyorAnswersDue_, answered) + 1;
                    conveyorSentAtMs_ = clock_.elapsed();
                }
            }
            break;
        case LineKind::Serial:
            // The weight is set before the packet is written, so the scale already shows it when
            // the station reads the packet.
            if (kilograms >= 0) {
                serial_->setWeight(kilograms);
            }
            fed = serial_->sendPacket(text);
            if (fed) {
                serialUnread_ = true;
                // Starts the settle time that tick() waits out before it trusts an empty terminal
                // as a read packet.
                serialWrittenAtMs_ = clock_.elapsed();
            }
            break;
    }
    if (fed) {
        lastText_[kind] = text;
    }
    return fed;
}

// DemoHandFeed compares this count with the value it kept when the box was fed; any growth means
// the box was handed over. Before the conveyor first connects there is no simulator, and the count
// is 0.
int DemoLines::handedOver(LineKind kind) const {
    if (!simulates(kind)) {
        return 0;
    }
    switch (kind) {
        case LineKind::Plc:
            return static_cast<int>(plc_->taken().size());
        case LineKind::Packer:
            return static_cast<int>(packer_->sent().size());
        case LineKind::Conveyor:
            return conveyor_ ? static_cast<int>(conveyor_->answers().size()) : 0;
        case LineKind::Serial:
            return serialReads_;
    }
    return 0;
}

void DemoLines::withdraw(LineKind kind) {
    if (!simulates(kind)) {
        return;
    }
    switch (kind) {
        case LineKind::Plc:
            plc_->withdraw();
            break;
        case LineKind::Packer:
            packer_->withdraw();
            break;
        // Nothing to take back: send() wrote the text out at once.
        case LineKind::Conveyor:
            break;
        case LineKind::Serial:
            // taken() drops a still-unread packet from the terminal and clears serialUnread_,
            // which is what withdrawing means on this line.
            taken(kind);
            break;
    }
}

QString DemoLines::lastText(LineKind kind) const {
    const auto it = lastText_.find(kind);
    return it == lastText_.end() ? QString() : it->second;
}

// When no serial line is open, this returns false. In both outcomes serialUnread_ ends cleared, so
// refusal() no longer waits for this packet.
bool DemoLines::taken(LineKind kind) {
    if (kind != LineKind::Serial) {
        return true;
    }
    if (!serial_) {
        return false;
    }
    const bool read = serial_->packetRead();
    if (read) {
        // noteSerialRead() counts only while serialUnread_ is still set. A read that tick()
        // already counted is therefore not counted twice.
        noteSerialRead();
    }
    serialUnread_ = false;
    return read;
}

// Unlike taken(), this is const: it neither withdraws the packet nor counts a read.
bool DemoLines::seenTaken(LineKind kind) const {
    return kind != LineKind::Serial || (serial_ && !serial_->packetUnread());
}

// The guard yields one count per written packet, whichever of tick() and taken() sees the read
// first.
void DemoLines::noteSerialRead() {
    if (serialUnread_) {
        serialUnread_ = false;
        ++serialReads_;
        serialReadAtMs_ = clock_.elapsed();
    }
}

void DemoLines::tick() {
    if (serial_) {
        serial_->tick();
        // A terminal hands written bytes to the device side a moment later: a packet just
        // written may not show as unread yet.
        if (serialUnread_ && clock_.elapsed() >= serialWrittenAtMs_ + kTerminalSettleMs &&
            !serial_->packetUnread()) {
            // Example: a packet written at 1000 ms is not counted at a 1030 ms tick even if the
            // terminal looks empty. At a 1060 ms tick with no unread bytes, it is counted.
            noteSerialRead();
        }
    }
}

}  // namespace sim
