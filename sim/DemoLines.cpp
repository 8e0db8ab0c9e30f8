#include "sim/DemoLines.h"

#include <QDir>
#include <QGuiApplication>

namespace sim {

platform::Result<std::unique_ptr<DemoLines>> DemoLines::start(const std::set<LineKind>& kinds,
                                                              const QString& labelFolder,
                                                              const DemoPorts& ports,
                                                              Listener listener) {
    using R = platform::Result<std::unique_ptr<DemoLines>>;
    std::unique_ptr<DemoLines> demo(new DemoLines);
    demo->kinds_ = kinds;
    demo->ports_ = ports;
    demo->labelFolder_ = QDir(labelFolder).absolutePath();
    demo->listener_ = std::move(listener);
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
            return R::failure(serial.error());
        }
        demo->serial_ = std::move(serial).value();
    }
    return demo;
}

DemoLines::~DemoLines() {
    // The simulators stop their threads before the listener they call goes away.
    conveyor_.reset();
    packer_.reset();
    plc_.reset();
    printer_.reset();
}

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
    conveyor_->setEventListener([this](const QString& e) { tell(LineKind::Conveyor, e); });
    tell(LineKind::Conveyor, QStringLiteral("connected to 127.0.0.1:%1").arg(ports_.conveyor));
}

bool DemoLines::ready(LineKind kind) {
    if (!simulates(kind)) {
        return false;
    }
    switch (kind) {
        case LineKind::Plc:
            return plc_->pending() == 0 && !plc_->presented();
        case LineKind::Packer:
            return packer_->clientCount() > 0 && packer_->pending() == 0;
        case LineKind::Conveyor:
            connectConveyor();
            return conveyor_ && conveyor_->connected();
        case LineKind::Serial:
            return true;
    }
    return false;
}

bool DemoLines::feed(LineKind kind, const QString& text, double kilograms) {
    if (!simulates(kind)) {
        return false;
    }
    switch (kind) {
        case LineKind::Plc:
            return plc_->feed(text).ok();
        case LineKind::Packer:
            if (packer_->clientCount() == 0) {
                return false;
            }
            packer_->feedText(text);
            return true;
        case LineKind::Conveyor:
            return conveyor_ && conveyor_->send(text);
        case LineKind::Serial:
            if (kilograms >= 0) {
                serial_->setWeight(kilograms);
            }
            return serial_->sendPacket(text);
    }
    return false;
}

bool DemoLines::taken(LineKind kind) {
    return kind != LineKind::Serial || (serial_ && serial_->packetRead());
}

bool DemoLines::seenTaken(LineKind kind) const {
    return kind != LineKind::Serial || (serial_ && !serial_->packetUnread());
}

void DemoLines::tick() {
    if (serial_) {
        serial_->tick();
    }
}

}  // namespace sim
