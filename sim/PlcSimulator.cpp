/*
 * Simulates a PLC that serves tags as Modbus registers over loopback TCP and runs a box handshake
 * with the station. feed() queues readings. presentNext writes the front reading into the input
 * registers and sets the identifier holding register to 1; with waitForReady it does so only while
 * the write register holds 1. On the service thread, onData cuts the incoming bytes into whole
 * Modbus TCP frames. answer() has libmodbus reply, then inspects the writes to raise Written and
 * Taken events, and record() logs them, calls the listener and wakes the waiters. Shared state
 * sits under lock_, while buffers_ is touched only on the service thread.
 */
#include "sim/PlcSimulator.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sim {

namespace {

// A Modbus TCP frame: a 7-byte header whose bytes 4 and 5 give the length of the rest from the
// unit id on, then the function code and its data.
constexpr std::size_t kHeader = 7;
// The largest Modbus TCP frame: the 7-byte header plus a protocol data unit of at most 253 bytes.
constexpr std::size_t kMaxFrame = 260;
// Function codes of Write Single Register and Write Multiple Registers, the two writes the
// handshake watches.
constexpr int kWriteRegister = 0x06;
constexpr int kWriteRegisters = 0x10;

// Reads a big-endian 16-bit value from the bytes at `at` and `at + 1`; the caller makes sure both
// lie inside the frame.
int word(const std::string& frame, std::size_t at) {
    return (static_cast<unsigned char>(frame[at]) << 8) | static_cast<unsigned char>(frame[at + 1]);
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
    // Reached only for a Kind value outside the three listed.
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
    // Identifier and write must differ because both live in holding registers. dataRegister
    // addresses input registers, so it may equal either of them. The cap of 1000 keeps the mapping
    // sizes bounded.
    if (options.identifierRegister < 0 || options.writeRegister < 0 ||
        options.identifierRegister == options.writeRegister || options.dataRegister < 0 ||
        std::max(options.identifierRegister, options.writeRegister) > 1000 ||
        options.dataRegister > 1000) {
        return R::failure(QStringLiteral("the registers of the tags must differ, from 0 to 1000"));
    }
    std::unique_ptr<PlcSimulator> plc(new PlcSimulator(std::move(options)));
    // libmodbus returns NULL when it cannot allocate these; the constructor cannot report that, so
    // start() checks it here.
    if (plc->context_ == nullptr || plc->registers_ == nullptr) {
        return R::failure(QStringLiteral("the Modbus registers could not be made"));
    }
    auto listening = plc->listenLoopback(port);
    if (!listening) {
        return R::failure(listening.error());
    }
    plc->startThread();
    return plc;
}

PlcSimulator::PlcSimulator(PlcOptions options) : options_(std::move(options)) {
    // The context only formats answers on the socket of each request.
    context_ = modbus_new_tcp("127.0.0.1", 502);
    // Example: identifier 0 and write 1 give 2 holding registers; dataRegister 0 with 32 tags
    // gives input registers 0 to 31.
    const int holdings = std::max(options_.identifierRegister, options_.writeRegister) + 1;
    registers_ = modbus_mapping_new(0, 0, holdings, options_.dataRegister + options_.dataTags);
}

PlcSimulator::~PlcSimulator() {
    stopThread();
    if (registers_ != nullptr) {
        modbus_mapping_free(registers_);
    }
    if (context_ != nullptr) {
        modbus_free(context_);
    }
}

QString PlcSimulator::serverName() const {
    return QStringLiteral("modbus://127.0.0.1:%1").arg(port());
}

QString PlcSimulator::tagMap() const {
    // With the default options: "Esteira.Identificador holding 0", "Esteira.Pronto holding 1",
    // "Esteira.Dados[0..31] input 0", each on its own line.
    return QStringLiteral("%1 holding %2\n%3 holding %4\n%5[0..%6] input %7\n")
        .arg(options_.identifierTag)
        .arg(options_.identifierRegister)
        .arg(options_.writeTag)
        .arg(options_.writeRegister)
        .arg(options_.readTag)
        .arg(options_.dataTags - 1)
        .arg(options_.dataRegister);
}

QString PlcSimulator::dataTag(int index) const {
    return QStringLiteral("%1[%2]").arg(options_.readTag).arg(index);
}

// No bounds check: addresses come from the validated options, or from a write already checked
// against nb_registers.
quint16& PlcSimulator::holding(int address) {
    return registers_->tab_registers[address];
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
    // Code 0 is refused because 0 marks the positions past a reading's end; codes above 255 would
    // not survive toLatin1 unchanged.
    for (const QChar c : reading) {
        if (c.unicode() == 0 || c.unicode() > 255) {
            return R::failure(
                QStringLiteral("the reading holds a character the data tags cannot carry"));
        }
    }
    // Events are collected and recorded under the same lock, so the listener and the waiters see
    // them in the order they happened.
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
    // Only one box is on the line at a time; the next one waits until presented_ is cleared by a
    // take or by withdraw.
    if (presented_ || queue_.empty()) {
        return;
    }
    // answer() and set() call presentNext again after every change, which is how a waiting box
    // appears once the station writes 1.
    if (options_.waitForReady && holding(options_.writeRegister) != 1) {
        return;
    }
    const QString reading = queue_.front();
    queue_.pop_front();
    const QByteArray bytes = reading.toLatin1();
    // The data first, then the identifier: a reader that sees 1 sees the whole box.
    for (int i = 0; i < options_.dataTags; ++i) {
        // Positions past the reading are set to 0, clearing a longer earlier reading. For example,
        // "AB" over 32 tags gives 65, 66 and thirty zeros.
        registers_->tab_input_registers[options_.dataRegister + i] =
            i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    }
    holding(options_.identifierRegister) = 1;
    // The write register is left as it is. With waitForReady, the next box appears right after a
    // take only if the write tag still holds 1.
    presented_ = reading;
    raised.push_back({PlcEvent::Kind::Presented, options_.identifierTag, reading});
}

void PlcSimulator::record(const std::vector<PlcEvent>& raised) {
    for (const PlcEvent& e : raised) {
        // taken_ mirrors the Taken events, so taken() and waitForTaken need no scan of the event
        // list.
        events_.append(e);
        if (e.kind == PlcEvent::Kind::Taken) {
            taken_.append(e.value);
        }
        if (listener_) {
            listener_(e);
        }
    }
    // Waiters are woken only when something was raised.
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
    // Computed before clearing, so the result reports what was on the line.
    const bool any = presented_.has_value() || !queue_.empty();
    queue_.clear();
    if (presented_) {
        presented_.reset();
        holding(options_.identifierRegister) = 0;
        for (int i = 0; i < options_.dataTags; ++i) {
            registers_->tab_input_registers[options_.dataRegister + i] = 0;
        }
    }
    // No event is recorded for a withdraw; the notify makes waiters re-check presented_ and the
    // queue.
    changed_.notify_all();
    return any;
}

std::optional<QString> PlcSimulator::presented() const {
    std::lock_guard guard(lock_);
    return presented_;
}

// In the pair, first is true for a holding register. The identifier and write names are checked
// first. Data tags are found by comparing against each generated name, so a lookup takes up to
// dataTags comparisons.
std::optional<std::pair<bool, int>> PlcSimulator::registerOf(const QString& tag) const {
    if (tag == options_.identifierTag) {
        return std::pair{true, options_.identifierRegister};
    }
    if (tag == options_.writeTag) {
        return std::pair{true, options_.writeRegister};
    }
    for (int i = 0; i < options_.dataTags; ++i) {
        if (tag == dataTag(i)) {
            return std::pair{false, options_.dataRegister + i};
        }
    }
    return std::nullopt;
}

std::optional<QString> PlcSimulator::value(const QString& tag) const {
    const auto where = registerOf(tag);
    if (!where) {
        return std::nullopt;
    }
    std::lock_guard guard(lock_);
    // Data tags past a reading hold 0, so they read as "0" here.
    const quint16 v = where->first ? registers_->tab_registers[where->second]
                                   : registers_->tab_input_registers[where->second];
    return QString::number(v);
}

bool PlcSimulator::set(const QString& tag, quint16 value) {
    const auto where = registerOf(tag);
    if (!where) {
        return false;
    }
    std::lock_guard guard(lock_);
    (where->first ? registers_->tab_registers : registers_->tab_input_registers)[where->second] =
        value;
    // A write tag set to 1 here lets a waiting box onto the line as the station's would.
    std::vector<PlcEvent> raised;
    // The handshake moves on just as after a station write, but neither Written nor Taken is
    // raised, even for the identifier tag.
    presentNext(raised);
    record(raised);
    changed_.notify_all();
    return true;
}

void PlcSimulator::setAnswerDelay(int ms) {
    answerDelayMs_.store(ms);
    wake();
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

int PlcSimulator::requestCount() const {
    std::lock_guard guard(lock_);
    return requests_;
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
    // Counts taken_ rather than the events passed in; waitUntil holds lock_ while the predicate
    // runs.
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
            // `from` lets a caller skip earlier events; for example, pass events().size() taken
            // just before a step.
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
    // buffers_ is updated before the lock is taken because only the service thread touches it.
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
    while (buffer.size() >= kHeader) {
        // Bytes 4 and 5 count from the unit id on, so the whole frame is 6 bytes plus that count.
        // For example, a count of 6 means a 12-byte frame.
        const std::size_t length = 6 + static_cast<std::size_t>(word(buffer, 4));
        // A frame needs at least the unit id and function code (8 bytes) and at most 260 bytes.
        if (length < kHeader + 1 || length > kMaxFrame) {
            // Not Modbus TCP: the connection is dropped as a PLC would.
            closeConnection(fd);
            return;
        }
        if (buffer.size() < length) {
            return;
        }
        const std::string frame = buffer.substr(0, length);
        // Several frames in one chunk are answered in turn, and a partial tail stays in the buffer
        // for the next data.
        buffer.erase(0, length);
        if (!answer(fd, frame)) {
            closeConnection(fd);
            return;
        }
    }
}

bool PlcSimulator::answer(int fd, const std::string& frame) {
    const int delay = answerDelayMs_.load();
    if (delay < 0) {
        // The connection stays open and no event or request count is recorded.
        return true;  // a hung PLC takes the request and says nothing
    }
    if (delay > 0) {
        // Sleeps on the service thread before taking the lock, so the answers on every connection
        // wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    std::vector<PlcEvent> raised;
    std::lock_guard guard(lock_);
    ++requests_;
    // The one context is shared by all connections; pointing it at this fd and replying under
    // lock_ sends each reply on its request's socket.
    modbus_set_socket(context_, fd);
    const int sent = modbus_reply(context_, reinterpret_cast<const uint8_t*>(frame.data()),
                                  static_cast<int>(frame.size()), registers_);
    // The registers a write reached, as the station's handshake writes them.
    const int function = static_cast<unsigned char>(frame[kHeader]);
    int first = -1;
    int count = 0;
    // kHeader + 5 bytes cover the function code, the address and the value or count (bytes 7 to
    // 11).
    if (function == kWriteRegister && frame.size() >= kHeader + 5) {
        first = word(frame, kHeader + 1);
        count = 1;
    } else if (function == kWriteRegisters && frame.size() >= kHeader + 5) {
        first = word(frame, kHeader + 1);
        // For 0x10, the word after the address is the register count; for example, first 0 with
        // count 2 writes the identifier and write registers together.
        count = word(frame, kHeader + 3);
    }
    // A write past the registers was refused with an exception answer and changed nothing.
    if (sent <= 0 || first < 0 || first + count > registers_->nb_registers) {
        count = 0;
    }
    for (int address = first; address < first + count; ++address) {
        const QString written = QString::number(holding(address));
        if (address == options_.identifierRegister) {
            raised.push_back({PlcEvent::Kind::Written, options_.identifierTag, written});
            // Any value other than 1 written to the identifier while a box is shown takes that
            // box; writing 1 again raises only Written.
            if (presented_ && holding(address) != 1) {
                raised.push_back({PlcEvent::Kind::Taken, options_.identifierTag, *presented_});
                presented_.reset();
            }
        } else if (address == options_.writeRegister) {
            raised.push_back({PlcEvent::Kind::Written, options_.writeTag, written});
        }
    }
    // A take, or a 1 written to the write register, can put the next queued reading on the line
    // within this same answer.
    presentNext(raised);
    record(raised);
    // False makes onData close the connection.
    return sent > 0;
}

}  // namespace sim
