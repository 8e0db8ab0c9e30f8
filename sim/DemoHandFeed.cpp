/*
 * Lets a person put boxes on simulated lines by hand. take() parses "LINE TEXT" on the caller's
 * thread, queues the box in waiting_ under lock_ and blocks on the box's promise. feed(), given
 * the demo's clock, first settles the boxes in onTheWay_ (taken once the line's handed-over count
 * grows, or taken back past their deadline), then starts the queued ones through start().
 * onTheWay_ is used without lock_, only by feed(), start() and close(), so those run on one
 * thread. An empty answer means taken; any other text says why not.
 */
#include "sim/DemoHandFeed.h"

#include <QStringList>

#include <chrono>

#include "sim/DemoLines.h"
#include "sim/DevsimSupport.h"
#include "sim/PackerSimulator.h"

namespace devsim {

platform::Result<std::shared_ptr<DemoHandFeed::HandBox>> DemoHandFeed::parse(
    const QString& input) const {
    using R = platform::Result<std::shared_ptr<HandBox>>;
    const QString trimmed = input.trimmed();
    // With no space, left(-1) is the whole input and rest stays empty, so "3" alone fails at the
    // "nothing to put" check.
    const qsizetype space = trimmed.indexOf(u' ');
    const QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    const auto line = number(QStringLiteral("the line"), trimmed.left(space), 0, 999999999);
    if (!line) {
        return R::failure(QStringLiteral("usage: LINE TEXT (%1)").arg(line.error()));
    }
    const auto found = lines_.find(static_cast<int>(line.value()));
    if (found == lines_.end()) {
        return R::failure(QStringLiteral("line %1 is not simulated").arg(line.value()));
    }
    if (rest.isEmpty()) {
        return R::failure(QStringLiteral("nothing to put on line %1").arg(line.value()));
    }
    auto box = std::make_shared<HandBox>();
    box->line = found->first;
    box->kind = found->second;
    box->text = rest;
    const QStringList fields = rest.split(u' ', Qt::SkipEmptyParts);
    // Packer texts are no shorthand: "noread" and "CODE PRODUCT PIECES KG" with a seven-character
    // code are built by the packer simulator; anything else goes out as typed.
    if (box->kind == sim::LineKind::Packer) {
        if (rest.compare(QStringLiteral("noread"), Qt::CaseInsensitive) == 0) {
            box->text = sim::PackerSimulator::noReadText();
        } else if (fields.size() == 4 && fields[0].size() == 7) {
            const auto product = number(QStringLiteral("the product code"), fields[1], 0, 999999);
            const auto pieces = number(QStringLiteral("the piece count"), fields[2], 0, 999);
            bool weightOk = false;
            const double kilograms = fields[3].toDouble(&weightOk);
            if (!product || !pieces) {
                return R::failure(!product ? product.error() : pieces.error());
            }
            if (!weightOk) {
                return R::failure(
                    QStringLiteral("the weight \"%1\" is not a number").arg(fields[3]));
            }
            const auto text = sim::PackerSimulator::boxText(
                fields[0], product.value(), static_cast<int>(pieces.value()), kilograms);
            if (!text) {
                return R::failure(text.error());
            }
            box->text = text.value();
        }
        return R(std::move(box));
    }
    // An empty optional means rest is no shorthand and goes out as typed; a failed result stops
    // the box.
    if (const auto reading = boxShorthand(rest)) {
        if (!*reading) {
            return R::failure(reading->error());
        }
        box->text = reading->value();
        if (box->kind == sim::LineKind::Serial) {
            // The reader sends the packet; the weight is the scale's.
            box->text = reading->value().left(25);
            box->kilograms = fields.value(3).toDouble() / 1000.0;
        }
    }
    return R(std::move(box));
}

QString DemoHandFeed::take(const QString& input) {
    if (input.trimmed().isEmpty()) {
        return QString();
    }
    auto box = parse(input);
    if (!box) {
        return box.error();
    }
    // The future is taken while this thread alone holds the box, before feed() can reach it.
    std::future<QString> answer = box.value()->answer.get_future();
    {
        std::lock_guard guard(lock_);
        // After close() no later feed() would answer a queued box, so none is queued.
        if (closed_) {
            return QStringLiteral("the demo is stopping");
        }
        waiting_.push_back(box.value());
    }
    // The simulators' thread settles every box within its bound; this one only guards
    // against a thread that stopped answering.
    if (answer.wait_for(std::chrono::milliseconds(handOverMs_ + 5000)) !=
        std::future_status::ready) {
        return QStringLiteral("the demo did not answer");
    }
    return answer.get();
}

QString DemoHandFeed::start(sim::DemoLines& demo, const std::shared_ptr<HandBox>& box,
                            qint64 nowMs) {
    // One box per line at a time: a second one given before the first settles is refused, even
    // within one batch of feed().
    if (onTheWay_.count(box->line) != 0) {
        return QStringLiteral(
                   "line %1 took nothing: the box given before is still on its way "
                   "to the station")
            .arg(box->line);
    }
    if (const QString why = demo.refusal(box->kind); !why.isEmpty()) {
        return QStringLiteral("line %1 took nothing: %2").arg(box->line).arg(why);
    }
    // A controller's text equal to the one before is the same box again for the station,
    // which takes it once; a serial box is told apart by its weighing.
    if (box->kind != sim::LineKind::Serial && box->text == demo.lastText(box->kind)) {
        return QStringLiteral(
                   "line %1 took nothing: the same text as its previous box, which "
                   "the station does not take as a new box (change the weight)")
            .arg(box->line);
    }
    // Read before feeding, so any later growth of the count marks this box as taken.
    box->handedBefore = demo.handedOver(box->kind);
    if (!demo.feed(box->kind, box->text, box->kilograms)) {
        return QStringLiteral("line %1 took nothing: its simulator refused the text")
            .arg(box->line);
    }
    // Example: at nowMs 10000, with handOverMs_ of 8000, the box is given up at 18000 unless taken
    // sooner.
    box->deadlineMs = nowMs + handOverMs_;
    onTheWay_[box->line] = box;
    say(QStringLiteral("line %1 by hand: %2").arg(box->line).arg(box->text));
    return QString();
}

void DemoHandFeed::feed(sim::DemoLines& demo, qint64 nowMs) {
    for (auto it = onTheWay_.begin(); it != onTheWay_.end();) {
        const std::shared_ptr<HandBox>& box = it->second;
        // A grown count means the line handed over a box since this one was fed.
        if (demo.handedOver(box->kind) > box->handedBefore) {
            say(QStringLiteral("line %1 by hand: taken").arg(box->line));
            box->answer.set_value(QString());
        } else if (nowMs >= box->deadlineMs) {
            // Past its deadline the box is withdrawn and answered with the reason; only
            // non-conveyor lines add that it was taken back off the line.
            demo.withdraw(box->kind);
            const QString what = box->kind == sim::LineKind::Conveyor
                                     ? QStringLiteral("the station did not answer the box")
                                     : QStringLiteral("no station took the box");
            const QString why = QStringLiteral("line %1: %2 within %3 s")
                                    .arg(box->line)
                                    .arg(what)
                                    .arg(handOverMs_ / 1000.0);
            say(why);
            box->answer.set_value(box->kind == sim::LineKind::Conveyor
                                      ? why
                                      : why + QStringLiteral("; it was taken back off the line"));
        } else {
            ++it;
            continue;
        }
        // Settled boxes leave onTheWay_ before the queued ones start, so a line freed on this tick
        // can take a new box at once.
        it = onTheWay_.erase(it);
    }
    std::deque<std::shared_ptr<HandBox>> boxes;
    {
        std::lock_guard guard(lock_);
        // Swapped out under lock_ and started without it, so take() callers are not held up while
        // the demo is fed.
        boxes.swap(waiting_);
    }
    for (const auto& box : boxes) {
        if (const QString refused = start(demo, box, nowMs); !refused.isEmpty()) {
            box->answer.set_value(refused);
        }
    }
}

void DemoHandFeed::close() {
    std::deque<std::shared_ptr<HandBox>> boxes;
    {
        std::lock_guard guard(lock_);
        // closed_ is set in the same lock as the swap, so no take() can add a box after it.
        closed_ = true;
        boxes.swap(waiting_);
    }
    for (const auto& entry : onTheWay_) {
        boxes.push_back(entry.second);
    }
    onTheWay_.clear();
    // Waiting and on-the-way boxes alike are answered, so no take() waits out its time-out.
    for (const auto& box : boxes) {
        box->answer.set_value(QStringLiteral("the demo is stopping"));
    }
}

}  // namespace devsim
