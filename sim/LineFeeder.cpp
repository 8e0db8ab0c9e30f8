/*
 * Turns a stream box into the text its line's device would deliver, then hands that text to the
 * simulator of the line's kind. boxText picks the format from the LineKind, and controller error
 * boxes pass through as their own text. feedBox calls boxText first, so a box that cannot be
 * formatted never reaches a simulator. It then checks that the needed simulator pointer is set
 * before using it. On serial lines the scale shows the weight before the reader's packet is
 * written.
 */
#include "sim/LineFeeder.h"

#include "sim/ConveyorSimulator.h"
#include "sim/PackerSimulator.h"
#include "sim/PlcSimulator.h"
#include "sim/ScaleFrames.h"
#include "sim/Simulators.h"

namespace sim {

namespace {

// Shared failure for a simulator pointer left null in LineSimulators; `what` names the device in
// the message.
platform::Result<bool> missing(const QString& what) {
    return platform::Result<bool>::failure(QStringLiteral("the line has no %1").arg(what));
}

}  // namespace

platform::Result<QString> boxText(LineKind kind, const StreamBox& box) {
    if (box.kind == BoxKind::ControllerError) {
        // On a packer line this controller text maps to the packer's own padded no-read text, so
        // the fixed 25-character width holds. Any other controller text, on any kind, is returned
        // as it stands.
        if (kind == LineKind::Packer && box.controllerText == QStringLiteral("NO LEIDO")) {
            return PackerSimulator::noReadText();
        }
        return box.controllerText;
    }
    switch (kind) {
        case LineKind::Plc:
        case LineKind::Conveyor:
            return readingText(box.productCode, box.preLabelId, box.grams, box.pieces);
        case LineKind::Packer:
            // Grams become kilograms here; for example, 5200 g gives 5.2, which boxText writes as
            // "05.20". It refuses codes or numbers that do not fit their fields.
            return PackerSimulator::boxText(box.preLabelCode, box.productCode, box.pieces,
                                            static_cast<double>(box.grams) / 1000.0);
        case LineKind::Serial:
            return readerPacket(box.productCode, box.preLabelId, u'R', u'1', box.pieces);
    }
    // Reached only for a LineKind value outside the listed cases.
    return platform::Result<QString>::failure(QStringLiteral("unknown kind of line"));
}

platform::Result<bool> feedBox(LineKind kind, const StreamBox& box, const LineSimulators& sims) {
    const auto text = boxText(kind, box);
    if (!text) {
        return platform::Result<bool>::failure(text.error());
    }
    switch (kind) {
        case LineKind::Plc:
            if (sims.plc == nullptr) {
                return missing(QStringLiteral("PLC"));
            }
            return sims.plc->feed(text.value());
        case LineKind::Packer:
            if (sims.packer == nullptr) {
                return missing(QStringLiteral("packer"));
            }
            // feedText only queues, so nothing can fail here; the actual send waits for a client
            // and for the gap.
            sims.packer->feedText(text.value());
            return true;
        case LineKind::Conveyor:
            if (sims.conveyor == nullptr) {
                return missing(QStringLiteral("conveyor controller"));
            }
            if (!sims.conveyor->send(text.value())) {
                return platform::Result<bool>::failure(
                    QStringLiteral("the conveyor controller is not connected"));
            }
            return true;
        case LineKind::Serial:
            // Either the scale simulator or the scaleWeight function is enough; when both are set,
            // the simulator pointer is used.
            if (sims.reader == nullptr || (sims.scale == nullptr && !sims.scaleWeight)) {
                return missing(QStringLiteral("reader and scale"));
            }
            // The box is on the scale before its pre-label is read, as on a line.
            {
                const double kilograms = static_cast<double>(box.grams) / 1000.0;
                const bool shown = sims.scale != nullptr
                                       ? sims.scale->setWeights({{kilograms, true}})
                                       : sims.scaleWeight(kilograms);
                if (!shown) {
                    return platform::Result<bool>::failure(
                        QStringLiteral("the scale cannot show %1 g").arg(box.grams));
                }
            }
            if (!sims.reader->sendPacket(text.value())) {
                return platform::Result<bool>::failure(
                    QStringLiteral("the reader could not write the packet"));
            }
            return true;
    }
    return platform::Result<bool>::failure(QStringLiteral("unknown kind of line"));
}

}  // namespace sim
