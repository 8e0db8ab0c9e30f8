/*
 * Generates a repeatable stream of simulated boxes for one automated line from that line's
 * pre-labels in the ERP database, each with the station outcome expected for it. open() reads the
 * line's settings, builds the stream and loads its pre-labels; each next() reloads only what may
 * have changed, sorts the cached pre-labels into pools, draws a box kind by the mix weights and
 * fills the box from the matching pool. The calls share preLabels_ (kept sorted by id), issued_,
 * recent_, lastText_ and sequence_, and the seeded generator makes the same folder state and seed
 * give the same boxes. printMore() adds pre-labels when fresh ones run out, and forgetOldBooked()
 * keeps the cache from growing without bound.
 */
#include "sim/BoxStream.h"

#include "platform/db/DbError.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace sim {

namespace {

using platform::db::Value;

// Shorthand for a failed Result of any value type, used by the methods that report failures
// instead of throwing.
template <typename T>
platform::Result<T> refuse(const QString& text) {
    return platform::Result<T>::failure(text);
}

// Any supplier text other than the three known ones, including an empty one, is treated as a line
// with a barcode reader and a scale.
LineKind kindOfSupplier(const QString& supplier) {
    if (supplier == QStringLiteral("Asuan")) {
        return LineKind::Plc;
    }
    if (supplier == QStringLiteral("Aplipack")) {
        return LineKind::Packer;
    }
    if (supplier == QStringLiteral("Torfresma")) {
        return LineKind::Conveyor;
    }
    return LineKind::Serial;
}

// The station's error numbers the stream expects.
constexpr int kNotPrinted = 4;       // the pre-label does not exist
constexpr int kAlreadyBooked = 5;    // the pre-label was booked before
constexpr int kBelowLeast = 8;       // net weight below the item's least
constexpr int kSampleNotTaken = 18;  // a sample pre-label whose sample was not collected
constexpr int kLotSample = 20;       // the separation lot took the box as its sample
constexpr int kPackerNoRead = 23;    // "NO LEIDO"
constexpr int kConveyorFirst = 24;   // "ERRO1" .. "ERRO4" are 24 .. 27

// Columns are read by position in readPreLabels. Column 12 is 1 for a sample pre-label whose
// sample was not collected. Column 13 is 1 when an automatic production row with an entry lot
// names the pre-label, which the stream treats as booked. Column 14 is the destination's
// lot-collection flag when the destination uses lot separation, and 0 otherwise.
const char* const kPreLabels =
    "SELECT pe.ID_PRE_ETIQUETA, pe.ID_ALFA, p.CODIGO_PRODUTO, p.PERMITE_PESO_PADRAO,\n"
    "       p.PESO_LIQUIDO, p.VARIACAO_PESO_PADRAO_MINIMO, p.VARIACAO_PESO_PADRAO_MAXIMO,\n"
    "       e.PESO, e.UTILIZA_EMBALAGEM_PLASTICA, e.PESO_EMBALAGEM_PLASTICA,\n"
    "       i.LIMITE_MINIMO_PESO, i.LIMITE_MAXIMO_PESO,\n"
    "       CASE WHEN pe.AMOSTRA = 'S' AND pe.DATA_COLETA_AMOSTRA IS NULL THEN 1 ELSE 0 END,\n"
    "       CASE WHEN EXISTS (SELECT 1 FROM KORVA_PCP.PRODUCAO_AUTOMATICA pa\n"
    "                          WHERE pa.ID_PRE_ETIQUETA = pe.ID_PRE_ETIQUETA\n"
    "                            AND pa.ID_LOTE_ENTRADA IS NOT NULL) THEN 1 ELSE 0 END,\n"
    "       coalesce((SELECT max(d.UTILIZA_COLETA_LOTE) FROM KORVA_PCP.TABELA_PCP t\n"
    "                   JOIN KORVA_VEN.ORDEM_VENDA o ON o.ID_ORDEM_VENDA = t.ID_ORDEM_VENDA\n"
    "                   JOIN KORVA_PEC.DESTINO_ABATE d ON d.ID_DESTINO_ABATE = o.ID_DESTINO_ABATE\n"
    "                  WHERE t.ID_TABELA_PCP = pe.ID_TABELA_PCP\n"
    "                    AND d.UTILIZA_SEPARACAO_LOTE = 1), 0)\n"
    "  FROM KORVA_PCP.PRE_ETIQUETA pe\n"
    "  JOIN KORVA_VEN.PRODUTO p ON p.SEQUENCIAL_PRODUTO = pe.SEQUENCIAL_PRODUTO\n"
    "  LEFT JOIN KORVA_VEN.EMBALAGEM e ON e.ID_EMBALAGEM = p.ID_EMBALAGEM\n"
    "  LEFT JOIN KORVA_PCP.ITEM_TABELA_PCP i ON i.ID_TABELA_PCP = pe.ID_TABELA_PCP\n"
    "        AND i.SEQUENCIAL_PRODUTO = pe.SEQUENCIAL_PRODUTO\n"
    " WHERE pe.ID_LINHA_PRODUCAO = :linha AND pe.ID_PRE_ETIQUETA BETWEEN :de AND :ate\n"
    " ORDER BY pe.ID_PRE_ETIQUETA";

}  // namespace

QString lineKindName(LineKind kind) {
    switch (kind) {
        case LineKind::Plc:
            return QStringLiteral("PLC");
        case LineKind::Packer:
            return QStringLiteral("packer");
        case LineKind::Conveyor:
            return QStringLiteral("conveyor");
        case LineKind::Serial:
            return QStringLiteral("reader and scale");
    }
    return QString();
}

QString boxKindName(BoxKind kind) {
    switch (kind) {
        case BoxKind::Good:
            return QStringLiteral("good");
        case BoxKind::Reused:
            return QStringLiteral("reused pre-label");
        case BoxKind::WeightOutOfRange:
            return QStringLiteral("weight out of range");
        case BoxKind::UnknownPreLabel:
            return QStringLiteral("unknown pre-label");
        case BoxKind::Sample:
            return QStringLiteral("sample");
        case BoxKind::ControllerError:
            return QStringLiteral("controller error");
    }
    return QString();
}

// A lot-sample outcome counts only for a box expected to be booked whose destination samples lots.
// For example, with expectedError 0 and mayBeLotSample set, accepts(0) and accepts(20) are true
// and accepts(5) is false.
bool StreamBox::accepts(int errorNumber) const {
    return errorNumber == expectedError ||
           (mayBeLotSample && expectedError == 0 && errorNumber == kLotSample);
}

// The error number is padded to four digits, so 5 gives "ERROR_0005". Grams are shown as kilograms
// with three decimals, so 20620 gives "20.620 kg".
QString StreamBox::describe() const {
    const QString outcome =
        expectedError == 0
            ? (mayBeLotSample ? QStringLiteral("booked or lot sample") : QStringLiteral("booked"))
            : QStringLiteral("ERROR_%1").arg(expectedError, 4, 10, QLatin1Char('0'));
    const QString what =
        kind == BoxKind::ControllerError
            ? controllerText.trimmed()
            : QStringLiteral("%1 %2 kg").arg(preLabelId).arg(grams / 1000.0, 0, 'f', 3);
    return QStringLiteral("%1 %2 %3, expected %4")
        .arg(sequence)
        .arg(boxKindName(kind), what, outcome);
}

// Database errors thrown while reading the line or its pre-labels become a failure carrying their
// text instead of escaping. An unknown line, a line whose automation flag is not 1, or a line with
// no pre-labels is refused.
platform::Result<std::unique_ptr<BoxStream>> BoxStream::open(const ErpPlace& place, int line,
                                                             BoxStreamOptions options) {
    using R = platform::Result<std::unique_ptr<BoxStream>>;
    auto opened = ErpLink::open({place, QStringLiteral("OPERADOR"), false});
    if (!opened) {
        return R::failure(opened.error());
    }
    try {
        const auto rows = opened.value()->query(
            QStringLiteral("SELECT FORNECEDOR_ESTEIRA_AUTOMAT, UTILIZA_ESTEIRA_AUTOMATIZADA, "
                           "IMPRIME_ETIQUETA_ERRO FROM KORVA_PCP.LINHA_PRODUCAO "
                           "WHERE ID_LINHA_PRODUCAO = :linha"),
            {{QStringLiteral("linha"), Value::fromFloat(line)}});
        if (rows.empty()) {
            return R::failure(QStringLiteral("line %1 does not exist").arg(line));
        }
        if (rows[0][1].asInteger() != 1) {
            return R::failure(QStringLiteral("line %1 is not an automated line").arg(line));
        }
        const QString supplier = rows[0][0].asString();
        // The constructor is private, so the stream is built with new here rather than through
        // make_unique.
        std::unique_ptr<BoxStream> stream(new BoxStream(std::move(opened).value(), line,
                                                        kindOfSupplier(supplier), supplier,
                                                        rows[0][2].asInteger() == 1, options));
        // The cache is still empty, so this reload does the full first read of the line's
        // numbering.
        if (auto loaded = stream->reload(); !loaded) {
            return R::failure(loaded.error());
        }
        if (stream->preLabels_.empty()) {
            return R::failure(QStringLiteral("line %1 has no pre-labels").arg(line));
        }
        return R(std::move(stream));
    } catch (const platform::db::DbError& e) {
        return R::failure(e.text());
    }
}

BoxStream::BoxStream(std::unique_ptr<ErpLink> link, int line, LineKind kind, QString supplier,
                     bool printsErrorLabels, BoxStreamOptions options)
    : link_(std::move(link)),
      line_(line),
      kind_(kind),
      supplier_(std::move(supplier)),
      printsErrorLabels_(printsErrorLabels),
      options_(options),
      random_(options.seed) {}

BoxStream::~BoxStream() = default;

// Returns rows in id order, because the query sorts them. Callers rely on this to keep preLabels_
// sorted.
std::vector<BoxStream::PreLabel> BoxStream::readPreLabels(qint64 from, qint64 to) const {
    const auto rows =
        link_->query(QString::fromLatin1(kPreLabels),
                     {{QStringLiteral("linha"), Value::fromFloat(line_)},
                      {QStringLiteral("de"), Value::fromFloat(static_cast<double>(from))},
                      {QStringLiteral("ate"), Value::fromFloat(static_cast<double>(to))}});
    std::vector<PreLabel> found;
    for (const auto& r : rows) {
        PreLabel p;
        p.id = r[0].asInteger();
        p.code = r[1].asString();
        p.productCode = r[2].asInteger();
        p.standardWeight = r[3].asInteger() == 1;
        const double net = r[4].asFloat();
        const double below = r[5].asFloat();
        const double above = r[6].asFloat();
        // The plastic wrap's weight is added to the tare only when the packaging uses one.
        p.tare = r[7].asFloat() + (r[8].asInteger() == 1 ? r[9].asFloat() : 0.0);
        const double least = r[10].asFloat();
        const double most = r[11].asFloat();
        p.uncollectedSample = r[12].asInteger() == 1;
        p.booked = r[13].asInteger() == 1;
        p.lotSampling = r[14].asInteger() == 1;
        if (p.standardWeight) {
            // A standard-weight box is booked at its standard weight while the scale stays
            // within the allowed variation; aim at the middle of it.
            p.goodLowKg = net - below / 2;
            // For example, net 20 with variations 0.4 and 0.6 gives a good range of 19.8 to 20.3
            // kg.
            p.goodHighKg = net + above / 2;
        } else if (least > 0 && most > least) {
            p.leastKg = least;
            const double span = most - least;
            // The middle 40% of the item's limits. For example, limits 18 and 22 give 19.2 to 20.8
            // kg. Setting leastKg makes the pre-label eligible for out-of-range boxes.
            p.goodLowKg = least + span * 0.3;
            p.goodHighKg = least + span * 0.7;
        } else {
            // With no standard weight and no usable limits, every good box weighs the product's
            // net weight, or 20 kg when that is not positive.
            p.goodLowKg = p.goodHighKg = net > 0 ? net : 20;
        }
        found.push_back(p);
    }
    return found;
}

platform::Result<bool> BoxStream::reload() {
    // The line's numbering of the day's pre-labels (line * 100000 + k): older pre-labels of a
    // long history are not drawn from.
    const qint64 first = static_cast<qint64>(line_) * 100000;
    const qint64 last = first + 99999;
    if (preLabels_.empty()) {
        preLabels_ = readPreLabels(first, last);
        forgetOldBooked();
        return true;
    }
    // After the first reading only what may have changed is read again, so that a long run
    // does not read every pre-label of the line for each box: those printed since (above the
    // highest id known) and those the last boxes carried, whose booking the station wrote.
    for (PreLabel& p : readPreLabels(preLabels_.back().id + 1, last)) {
        // These ids are all above the current last id and arrive in order, so appending keeps
        // preLabels_ sorted for the binary search below.
        preLabels_.push_back(std::move(p));
    }
    // Ids already dropped from the cache by forgetOldBooked are skipped. A re-read that finds
    // nothing leaves the cached entry as it was.
    for (const qint64 id : recent_) {
        const auto known =
            std::lower_bound(preLabels_.begin(), preLabels_.end(), id,
                             [](const PreLabel& p, qint64 wanted) { return p.id < wanted; });
        if (known == preLabels_.end() || known->id != id) {
            continue;
        }
        auto now = readPreLabels(id, id);
        if (!now.empty()) {
            *known = std::move(now.front());
        }
    }
    forgetOldBooked();
    return true;
}

// Compacts the vector in place, keeping id order. Booked entries are dropped oldest first, and
// every other entry is kept. For example, 300 booked leaves 256, dropping the 44 lowest ids; those
// ids also leave issued_.
void BoxStream::forgetOldBooked() {
    size_t booked = 0;
    for (const PreLabel& p : preLabels_) {
        booked += p.booked ? 1 : 0;
    }
    if (booked <= kKeptBooked) {
        return;
    }
    size_t dropped = 0;
    const size_t toDrop = booked - kKeptBooked;
    auto kept = preLabels_.begin();
    for (auto p = preLabels_.begin(); p != preLabels_.end(); ++p) {
        if (p->booked && dropped < toDrop) {
            issued_.erase(p->id);
            ++dropped;
        } else {
            *kept++ = std::move(*p);
        }
    }
    preLabels_.erase(kept, preLabels_.end());
}

platform::Result<bool> BoxStream::printMore() {
    // New pre-labels like the line's last one, numbered on from the highest id of the line.
    const qint64 last = preLabels_.back().id;
    const qint64 base = static_cast<qint64>(line_) * 100000;
    const int count = 100;
    if (last + count >= base + 100000) {
        return refuse<bool>(QStringLiteral("line %1 has no pre-label numbers left").arg(line_));
    }
    link_->inTransaction([&] {
        for (int n = 1; n <= count; ++n) {
            const qint64 id = last + n;
            link_->execute(
                QStringLiteral(
                    "INSERT INTO KORVA_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, "
                    "ID_LINHA_PRODUCAO, CODIGO_EMPRESA, SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
                    "DATA_CRIACAO, USUARIO_CRIACAO, AMOSTRA, AMOSTRA_AUTOMATICA, "
                    "ULTIMA_ETIQUETA_LOTE) SELECT :id, :alfa, ID_LINHA_PRODUCAO, CODIGO_EMPRESA, "
                    "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, DATA_CRIACAO, USUARIO_CRIACAO, 'N', 0, 0 "
                    "FROM KORVA_PCP.PRE_ETIQUETA WHERE ID_PRE_ETIQUETA = :ultima"),
                {{QStringLiteral("id"), Value::fromFloat(static_cast<double>(id))},
                 {QStringLiteral("alfa"), Value::fromString(QStringLiteral("P%1%2").arg(line_).arg(
                                              id - base, 5, 10, QLatin1Char('0')))},
                 {QStringLiteral("ultima"), Value::fromFloat(static_cast<double>(last))}});
        }
    });
    // The new rows lie above the highest cached id, so this incremental reload picks them up as
    // fresh.
    return reload();
}

// A weighted draw in BoxKind order; the cast below relies on the array following the enum's order.
// Negative weights count as zero, and all-zero weights always give Good. For example, with the
// default mix (sum 100), a roll of 77 leaves 2 after good and -3 after reused, so the box is
// Reused.
BoxKind BoxStream::draw() {
    const BoxMix& m = options_.mix;
    const int weights[] = {m.good,   m.reused,         m.weightOutOfRange, m.unknownPreLabel,
                           m.sample, m.controllerError};
    int total = 0;
    for (int w : weights) {
        total += std::max(w, 0);
    }
    if (total <= 0) {
        return BoxKind::Good;
    }
    int roll = std::uniform_int_distribution<int>(0, total - 1)(random_);
    for (int k = 0; k < 6; ++k) {
        roll -= std::max(weights[k], 0);
        if (roll < 0) {
            return static_cast<BoxKind>(k);
        }
    }
    return BoxKind::Good;
}

// Uniform choice; returns null on an empty pool. next() only picks from pools it has checked are
// non-empty.
const BoxStream::PreLabel* BoxStream::pick(const std::vector<const PreLabel*>& from) {
    if (from.empty()) {
        return nullptr;
    }
    const auto k = std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random_);
    return from[k];
}

// For example, net 20.123 kg plus tare 0.5 kg is 20.623 kg; lround(2062.3) is 2062, which gives
// 20620 g.
qint64 BoxStream::gramsFor(const PreLabel& p, double netKg) {
    // Whole tens of grams, so that the packer's two decimals carry the weight exactly.
    return static_cast<qint64>(std::lround((netKg + p.tare) * 100)) * 10;
}

// A normal reading is "id|code|grams|pieces", for example "300007|P300007|20620|12". A controller
// error box sends its own text instead.
QString BoxStream::controllerTextFor(const StreamBox& box) const {
    if (box.kind == BoxKind::ControllerError) {
        return box.controllerText;
    }
    return QStringLiteral("%1|%2|%3|%4")
        .arg(box.preLabelId)
        .arg(box.preLabelCode)
        .arg(box.grams)
        .arg(box.pieces);
}

platform::Result<StreamBox> BoxStream::next() {
    try {
        // Reloading first makes the pools reflect any bookings the station wrote for the previous
        // boxes.
        if (auto loaded = reload(); !loaded) {
            return refuse<StreamBox>(loaded.error());
        }
        std::vector<const PreLabel*> fresh;
        std::vector<const PreLabel*> booked;
        std::vector<const PreLabel*> samples;
        std::vector<const PreLabel*> weighable;
        // Each pre-label lands in at most one pool, checked in order: booked, then uncollected
        // sample, then fresh if not yet issued. Weighable is the subset of fresh that has an item
        // least weight and no lot-sampling destination.
        for (const PreLabel& p : preLabels_) {
            if (p.booked) {
                booked.push_back(&p);
            } else if (p.uncollectedSample) {
                samples.push_back(&p);
            } else if (!issued_.count(p.id)) {
                fresh.push_back(&p);
                if (p.leastKg > 0 && !p.lotSampling) {
                    weighable.push_back(&p);
                }
            }
        }
        const bool controllerErrors = kind_ == LineKind::Packer || kind_ == LineKind::Conveyor;

        StreamBox box;
        box.sequence = sequence_ + 1;
        // Each draw the pools cannot serve falls back to Good, so after 20 impossible draws the
        // box is Good. Controller errors are possible only on packer and conveyor lines.
        for (int attempt = 0; attempt < 20; ++attempt) {
            box.kind = draw();
            // The controller takes a text once: the same text twice in a row would be dropped,
            // so two controller errors never follow each other.
            const bool possible = (box.kind == BoxKind::Good) ||
                                  (box.kind == BoxKind::Reused && !booked.empty()) ||
                                  (box.kind == BoxKind::WeightOutOfRange && !weighable.empty()) ||
                                  box.kind == BoxKind::UnknownPreLabel ||
                                  (box.kind == BoxKind::Sample && !samples.empty()) ||
                                  (box.kind == BoxKind::ControllerError && controllerErrors &&
                                   !lastText_.startsWith(QStringLiteral("!")));
            if (possible) {
                break;
            }
            box.kind = BoxKind::Good;
        }
        // Only a Good box needs a fresh pre-label. After printing more, next() starts over, with a
        // reload that brings the new pre-labels into the pools.
        if (box.kind == BoxKind::Good && fresh.empty()) {
            if (!options_.printPreLabels) {
                return refuse<StreamBox>(
                    QStringLiteral("line %1 has no fresh pre-label left").arg(line_));
            }
            if (auto printed = printMore(); !printed) {
                return refuse<StreamBox>(printed.error());
            }
            return next();
        }

        const PreLabel* p = nullptr;
        switch (box.kind) {
            case BoxKind::Good:
                p = pick(fresh);
                issued_.insert(p->id);
                box.mayBeLotSample = p->lotSampling;
                box.grams = gramsFor(*p, std::uniform_real_distribution<double>(
                                             p->goodLowKg, p->goodHighKg)(random_));
                break;
            case BoxKind::Reused:
                p = pick(booked);
                box.expectedError = kAlreadyBooked;
                box.grams = gramsFor(*p, p->goodLowKg);
                break;
            case BoxKind::WeightOutOfRange:
                p = pick(weighable);
                box.expectedError = kBelowLeast;
                box.grams = gramsFor(*p, p->leastKg / 2);
                break;
            case BoxKind::Sample:
                p = pick(samples);
                box.expectedError = kSampleNotTaken;
                box.grams = gramsFor(*p, p->goodLowKg);
                break;
            case BoxKind::UnknownPreLabel: {
                // An id of the line's numbering that no pre-label has.
                std::set<qint64> ids;
                std::set<QString> codes;
                for (const PreLabel& q : preLabels_) {
                    ids.insert(q.id);
                    codes.insert(q.code);
                }
                const PreLabel& like = preLabels_.front();
                qint64 id = 0;
                do {
                    id = static_cast<qint64>(line_) * 100000 + 90000 +
                         std::uniform_int_distribution<int>(0, 9999)(random_);
                } while (ids.count(id) != 0 || !readPreLabels(id, id).empty());
                box.preLabelId = id;
                box.preLabelCode = QStringLiteral("X%1").arg(id % 1000000, 6, 10, QLatin1Char('0'));
                if (codes.count(box.preLabelCode) != 0) {
                    box.preLabelCode[0] = u'Y';
                }
                box.productCode = like.productCode;
                box.expectedError = kNotPrinted;
                box.grams = gramsFor(like, like.goodLowKg);
                break;
            }
            case BoxKind::ControllerError:
                if (kind_ == LineKind::Packer) {
                    box.controllerText = QStringLiteral("NO LEIDO");
                    box.expectedError = kPackerNoRead;
                } else {
                    // Draws n from 1 to 4; for example n = 3 sends "ERRO3" and expects error 26.
                    const int n = std::uniform_int_distribution<int>(1, 4)(random_);
                    box.controllerText = QStringLiteral("ERRO%1").arg(n);
                    box.expectedError = kConveyorFirst + n - 1;
                }
                break;
        }
        if (p != nullptr) {
            // Only the newest kRecent pre-labels are kept, and the next reloads read their booking
            // state again.
            recent_.push_back(p->id);
            if (recent_.size() > kRecent) {
                recent_.pop_front();
            }
            box.preLabelId = p->id;
            box.preLabelCode = p->code;
            box.productCode = p->productCode;
        }
        // A reading equal to the previous one is not taken again: a different weight makes
        // it a new box.
        if (box.kind != BoxKind::ControllerError) {
            // Each step adds 10 g until the reading differs. For example, a repeat of the previous
            // 20620 g reading goes out as 20630 g.
            while (controllerTextFor(box) == lastText_) {
                box.grams += 10;
            }
        }
        // The "!" prefix marks a controller error. It blocks another controller error right after
        // it, and no normal reading can equal it.
        lastText_ = box.kind == BoxKind::ControllerError ? QStringLiteral("!") + box.controllerText
                                                         : controllerTextFor(box);
        // The sequence advances only when a box is returned, so a refused call does not use up a
        // number.
        sequence_ = box.sequence;
        return box;
    } catch (const platform::db::DbError& e) {
        return refuse<StreamBox>(e.text());
    }
}

}  // namespace sim
