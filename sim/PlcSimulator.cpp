#include "sim/PlcSimulator.h"

#include <chrono>

namespace sim {

using plc::Value;

namespace {

std::string toStd(const QString& text) {
    return text.toLatin1().toStdString();
}

QString fromStd(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string errorLine(const std::string& text) {
    return plc::encodeLine({"ERR", text}) + "\n";
}

}  // namespace

QString PlcEvent::describe() const {
    switch (kind) {
        case Kind::Written:
            return QStringLiteral("wrote %1 = %2").arg(tag, value);
        case Kind::Presented:
            return QStringLiteral("presented ") + value;
        case Kind::Taken:
            return QStringLiteral("taken ") + value;
    }
    return {};
}

platform::Result<std::unique_ptr<PlcSimulator>> PlcSimulator::start(PlcOptions options,
                                                                    quint16 port) {
    using R = platform::Result<std::unique_ptr<PlcSimulator>>;
    if (options.dataTags < 1 || options.dataTags > 1000) {
        return R::failure(QStringLiteral("the number of data tags must be between 1 and 1000"));
    }
    if (options.identifierTag.isEmpty() || options.writeTag.isEmpty() ||
        options.readTag.isEmpty() || options.identifierTag == options.writeTag) {
        return R::failure(QStringLiteral("the tag names must be given and differ"));
    }
    std::unique_ptr<PlcSimulator> plc(new PlcSimulator(std::move(options)));
    auto listening = plc->listenLoopback(port);
    if (!listening) {
        return R::failure(listening.error());
    }
    plc->startThread();
    return plc;
}

PlcSimulator::PlcSimulator(PlcOptions options) : options_(std::move(options)) {
    names_.push_back(toStd(options_.identifierTag));
    names_.push_back(toStd(options_.writeTag));
    tags_[names_[0]] = Value::ofText("0");
    tags_[names_[1]] = Value::ofText("0");
    for (int i = 0; i < options_.dataTags; ++i) {
        names_.push_back(toStd(dataTag(i)));
        tags_[names_.back()] = Value::empty();
    }
}

PlcSimulator::~PlcSimulator() {
    stopThread();
}

QString PlcSimulator::serverName() const {
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

QString PlcSimulator::dataTag(int index) const {
    return QStringLiteral("%1[%2]").arg(options_.readTag).arg(index);
}

platform::Result<bool> PlcSimulator::feed(const QString& reading) {
    using R = platform::Result<bool>;
    if (reading.isEmpty()) {
        return R::failure(QStringLiteral("an empty reading cannot be put on the line"));
    }
    if (reading.size() > options_.dataTags) {
        return R::failure(QStringLiteral("a reading of %1 characters does not fit in %2 data tags")
                              .arg(reading.size())
                              .arg(options_.dataTags));
    }
    for (const QChar c : reading) {
        if (c.unicode() == 0 || c.unicode() > 255) {
            return R::failure(
                QStringLiteral("the reading holds a character the data tags cannot carry"));
        }
    }
    std::vector<PlcEvent> raised;
    {
        std::lock_guard guard(lock_);
        queue_.push_back(reading);
        presentNext(raised);
        record(raised);
    }
    return true;
}

void PlcSimulator::presentNext(std::vector<PlcEvent>& raised) {
    if (presented_ || queue_.empty()) {
        return;
    }
    if (options_.waitForReady && tags_[names_[1]].asText() != "1") {
        return;
    }
    const QString reading = queue_.front();
    queue_.pop_front();
    const QByteArray bytes = reading.toLatin1();
    for (int i = 0; i < options_.dataTags; ++i) {
        tags_[names_[static_cast<std::size_t>(i) + 2]] =
            i < bytes.size() ? Value::ofInteger(static_cast<unsigned char>(bytes[i]))
                             : Value::empty();
    }
    tags_[names_[0]] = Value::ofText("1");
    presented_ = reading;
    raised.push_back({PlcEvent::Kind::Presented, options_.identifierTag, reading});
}

void PlcSimulator::record(const std::vector<PlcEvent>& raised) {
    for (const PlcEvent& e : raised) {
        events_.append(e);
        if (e.kind == PlcEvent::Kind::Taken) {
            taken_.append(e.value);
        }
        if (listener_) {
            listener_(e);
        }
    }
    if (!raised.empty()) {
        changed_.notify_all();
    }
}

int PlcSimulator::pending() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(queue_.size());
}

bool PlcSimulator::withdraw() {
    std::lock_guard guard(lock_);
    const bool any = presented_.has_value() || !queue_.empty();
    queue_.clear();
    if (presented_) {
        presented_.reset();
        tags_[names_[0]] = Value::ofText("0");
        for (int i = 0; i < options_.dataTags; ++i) {
            tags_[names_[static_cast<std::size_t>(i) + 2]] = Value::empty();
        }
    }
    changed_.notify_all();
    return any;
}

std::optional<QString> PlcSimulator::presented() const {
    std::lock_guard guard(lock_);
    return presented_;
}

std::optional<QString> PlcSimulator::value(const QString& tag) const {
    std::lock_guard guard(lock_);
    const auto it = tags_.find(toStd(tag));
    if (it == tags_.end()) {
        return std::nullopt;
    }
    return fromStd(it->second.asText());
}

bool PlcSimulator::set(const QString& tag, const Value& value) {
    std::lock_guard guard(lock_);
    const auto it = tags_.find(toStd(tag));
    if (it == tags_.end()) {
        return false;
    }
    it->second = value;
    // A write tag set to "1" here lets a waiting box onto the line as the station's would.
    std::vector<PlcEvent> raised;
    presentNext(raised);
    record(raised);
    changed_.notify_all();
    return true;
}

QList<PlcEvent> PlcSimulator::events() const {
    std::lock_guard guard(lock_);
    return events_;
}

QStringList PlcSimulator::taken() const {
    std::lock_guard guard(lock_);
    return taken_;
}

int PlcSimulator::connectionCount() const {
    std::lock_guard guard(lock_);
    return connections_;
}

bool PlcSimulator::waitUntil(const std::function<bool(const QList<PlcEvent>&)>& condition,
                             int timeoutMs) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return condition(events_); });
}

bool PlcSimulator::waitForEvents(int count, int timeoutMs) {
    return waitUntil([count](const QList<PlcEvent>& e) { return e.size() >= count; }, timeoutMs);
}

bool PlcSimulator::waitForTaken(int count, int timeoutMs) {
    return waitUntil([this, count](const QList<PlcEvent>&) { return taken_.size() >= count; },
                     timeoutMs);
}

bool PlcSimulator::waitForPresented(int timeoutMs) {
    return waitUntil([this](const QList<PlcEvent>&) { return presented_.has_value(); }, timeoutMs);
}

bool PlcSimulator::waitForWrite(const QString& tag, const QString& value, int timeoutMs, int from) {
    const PlcEvent wanted{PlcEvent::Kind::Written, tag, value};
    return waitUntil(
        [&](const QList<PlcEvent>& e) {
            for (qsizetype i = from; i < e.size(); ++i) {
                if (e[i] == wanted) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

void PlcSimulator::setEventListener(std::function<void(const PlcEvent&)> listener) {
    std::lock_guard guard(lock_);
    listener_ = std::move(listener);
}

void PlcSimulator::onAccepted(int fd) {
    buffers_[fd].clear();
    std::lock_guard guard(lock_);
    ++connections_;
    changed_.notify_all();
}

void PlcSimulator::onClosed(int fd) {
    buffers_.erase(fd);
    std::lock_guard guard(lock_);
    --connections_;
    changed_.notify_all();
}

void PlcSimulator::onData(int fd, const std::string& bytes) {
    std::string& buffer = buffers_[fd];
    buffer += bytes;
    std::string answers;
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        const auto request = plc::decodeLine(line);
        if (!request) {
            answers += errorLine("malformed request");
            continue;
        }
        std::vector<PlcEvent> raised;
        std::lock_guard guard(lock_);
        answers += answer(*request, raised);
        record(raised);
    }
    if (buffer.size() > plc::kMaxLine) {
        // A client that sends no line ends is not speaking the protocol.
        closeConnection(fd);
        return;
    }
    if (!answers.empty() && !sendAll(fd, answers)) {
        closeConnection(fd);
    }
}

std::string PlcSimulator::answer(const std::vector<std::string>& request,
                                 std::vector<PlcEvent>& raised) {
    const std::string& verb = request[0];
    const auto ok = [](std::vector<std::string> fields = {}) {
        fields.insert(fields.begin(), "OK");
        return plc::encodeLine(fields) + "\n";
    };
    if (verb == "COUNT" && request.size() == 1) {
        return ok({std::to_string(names_.size())});
    }
    if (verb == "NAME" && request.size() == 2) {
        const auto index = plc::parseInteger(request[1]);
        if (!index || *index < 0 || *index >= static_cast<std::int64_t>(names_.size())) {
            return errorLine("no tag at index " + request[1]);
        }
        return ok({names_[static_cast<std::size_t>(*index)]});
    }
    if (request.size() < 2) {
        return errorLine("malformed request");
    }
    const auto tag = tags_.find(request[1]);
    if (tag == tags_.end()) {
        return errorLine("unknown tag " + request[1]);
    }
    if (verb == "ITEM" && request.size() == 2) {
        return ok();
    }
    if (verb == "READ" && request.size() == 2) {
        return ok(plc::valueFields(tag->second));
    }
    if (verb != "WRITE" || request.size() != 4) {
        return errorLine("malformed request");
    }
    auto value = plc::valueFromFields(request[2], request[3]);
    if (!value) {
        return errorLine("bad value");
    }
    const bool dataTag = tag->first != names_[0] && tag->first != names_[1];
    if (dataTag && value->kind == Value::Kind::Text) {
        // Data tags hold integers; a text is converted as the controller would, or refused.
        const auto number = plc::parseInteger(value->text);
        if (!number) {
            return errorLine("tag " + tag->first + " takes an integer");
        }
        value = Value::ofInteger(*number);
    } else if (!dataTag && value->kind == Value::Kind::Integer) {
        value = Value::ofText(value->asText());
    }
    tag->second = *value;
    raised.push_back({PlcEvent::Kind::Written, fromStd(tag->first), fromStd(value->asText())});
    if (tag->first == names_[0] && presented_ && value->asText() != "1") {
        raised.push_back({PlcEvent::Kind::Taken, options_.identifierTag, *presented_});
        presented_.reset();
    }
    presentNext(raised);
    return ok();
}

}  // namespace sim
