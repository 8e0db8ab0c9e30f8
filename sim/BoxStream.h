#pragma once

#include <QString>

#include <deque>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "platform/Result.h"
#include "sim/ErpLink.h"

namespace sim {

// The kinds of automated line, by the way their boxes reach the station.
enum class LineKind {
    Plc,       // "Asuan": a programmable controller behind the OPC client library
    Packer,    // "Aplipack": the packing controller the station connects to
    Conveyor,  // "Torfresma": the conveyor controller that connects to the station
    Serial,    // a barcode reader and a scale on serial lines
};
QString lineKindName(LineKind kind);

// What a box of the stream stands for.
enum class BoxKind {
    Good,              // a fresh pre-label with a weight inside its item's limits
    Reused,            // a pre-label already booked
    WeightOutOfRange,  // a fresh pre-label far below its item's least weight
    UnknownPreLabel,   // a pre-label no one printed
    Sample,            // a pre-label marked as a sample that was not collected
    ControllerError,   // the controller's own error text ("ERRO1".."ERRO4", "NO LEIDO")
};
QString boxKindName(BoxKind kind);

// One box as a line delivers it, with the outcome the station is expected to give it.
struct StreamBox {
    int sequence = 0;  // 1 for the first box of the stream
    BoxKind kind = BoxKind::Good;
    qint64 preLabelId = 0;  // the id the reading carries
    QString preLabelCode;   // the pre-label's 7-character code (what a packer reads)
    qint64 productCode = 0;
    int pieces = 12;
    qint64 grams = 0;        // gross weight on the scale
    QString controllerText;  // for ControllerError: the text the controller sends
    // 0 when the box is to be booked; otherwise the number of the station's error text
    // ("ERROR_0005" is 5).
    int expectedError = 0;
    // The box's product goes to a destination that picks samples from its separation lots, so
    // a good box may come out as the lot's sample ("ERROR_0020") instead of booked.
    bool mayBeLotSample = false;

    // Whether an outcome (0: booked, else the error number) is the one expected.
    bool accepts(int errorNumber) const;
    // "12 good 100007 20.620 kg, expected booked", for logs and failure messages: the outcome
    // named is the one expected, not the one the station gave.
    QString describe() const;
};

// How often each kind of box comes, in parts of the sum. A kind the line cannot produce (a
// controller error on a serial line, a sample where no pre-label is marked) gives way to a
// good box.
struct BoxMix {
    int good = 75;
    int reused = 5;
    int weightOutOfRange = 5;
    int unknownPreLabel = 5;
    int sample = 5;
    int controllerError = 5;
    static BoxMix onlyGood() { return {100, 0, 0, 0, 0, 0}; }
};

struct BoxStreamOptions {
    quint64 seed = 1;
    BoxMix mix;
    // When the line runs out of fresh pre-labels, print more (rows in PRE_ETIQUETA like the
    // line's last one) instead of failing. Long runs and benchmarks need it.
    bool printPreLabels = false;
};

// A deterministic stream of boxes from the pre-labels of one line of an ERP server, numbered as the
// demo plant numbers them (line * 100000 + k). Each next() looks at the folder as it is then: a
// pre-label is fresh while no booked row names it, so boxes are meant to be fed one at a time and
// each one's outcome awaited before the next is drawn. Used from one thread.
class BoxStream {
public:
    // Opens its own session on the server (a data folder must exist) as the demo plant's
    // operator. Refused for an unknown line, a line that is not automated, or one without
    // pre-labels.
    static platform::Result<std::unique_ptr<BoxStream>> open(const ErpPlace& place, int line,
                                                             BoxStreamOptions options = {});
    static platform::Result<std::unique_ptr<BoxStream>> open(const QString& dataFolder, int line,
                                                             BoxStreamOptions options = {}) {
        return open(ErpPlace{dataFolder, {}}, line, options);
    }
    ~BoxStream();

    int line() const { return line_; }
    LineKind kind() const { return kind_; }
    // The line's supplier as registered ("Asuan", ...).
    const QString& supplier() const { return supplier_; }
    // Whether the line prints an error label for every failed box.
    bool printsErrorLabels() const { return printsErrorLabels_; }

    // The next box; an error when no fresh pre-label is left (and none may be printed) or the
    // folder cannot be read.
    platform::Result<StreamBox> next();

private:
    struct PreLabel {
        qint64 id = 0;
        QString code;
        qint64 productCode = 0;
        double tare = 0;
        double goodLowKg = 0;  // net weight range of a good box
        double goodHighKg = 0;
        double leastKg = 0;  // the item's least net weight; 0 when it has none
        bool standardWeight = false;
        bool uncollectedSample = false;
        bool lotSampling = false;
        bool booked = false;
    };
    BoxStream(std::unique_ptr<ErpLink> link, int line, LineKind kind, QString supplier,
              bool printsErrorLabels, BoxStreamOptions options);
    platform::Result<bool> reload();
    // The line's pre-labels with ids from `from` to `to`, by id.
    std::vector<PreLabel> readPreLabels(qint64 from, qint64 to) const;
    platform::Result<bool> printMore();
    // Keeps only the newest kKeptBooked booked pre-labels (oldest ids go first): a long run
    // would otherwise keep every pre-label it ever fed, and booked ones are only drawn again
    // as reused boxes, for which a few hundred serve as well as all of them.
    void forgetOldBooked();
    BoxKind draw();
    const PreLabel* pick(const std::vector<const PreLabel*>& from);
    qint64 gramsFor(const PreLabel& p, double netKg);
    QString controllerTextFor(const StreamBox& box) const;

    std::unique_ptr<ErpLink> link_;
    const int line_;
    const LineKind kind_;
    const QString supplier_;
    const bool printsErrorLabels_;
    const BoxStreamOptions options_;
    std::mt19937_64 random_;
    std::vector<PreLabel> preLabels_;
    std::set<qint64> issued_;  // fresh pre-labels handed out as good boxes
    // The pre-labels of the last boxes, read again before each box: the station may have
    // booked them meanwhile.
    static constexpr size_t kRecent = 8;
    static constexpr size_t kKeptBooked = 256;
    std::deque<qint64> recent_;
    int sequence_ = 0;
    QString lastText_;  // the controller text of the previous box
};

}  // namespace sim
