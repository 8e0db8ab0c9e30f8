#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <modbus.h>

#include "platform/Result.h"
#include "sim/SocketService.h"

namespace sim {

struct PlcOptions {
    // The tags: the identifier tag (the PLC sets "1" when a box is ready), the write tag (the
    // station writes "1" when it is ready and "0" after a reading) and the data tags
    // readTag + "[" + index + "]", each holding the character code of one position of the
    // reading, empty past its end.
    // The names default to those of the demo plant's "Asuan" line.
    QString identifierTag = QStringLiteral("Esteira.Identificador");
    QString writeTag = QStringLiteral("Esteira.Pronto");
    QString readTag = QStringLiteral("Esteira.Dados");
    int dataTags = 32;
    // A box is shown only while the write tag holds "1" (the station is ready). Off, a box is
    // shown as soon as the previous one was taken.
    bool waitForReady = true;
    // Where the tags sit: the identifier and write tags in holding registers, the data tags in
    // consecutive input registers from `dataRegister` (see tagMap()).
    int identifierRegister = 0;
    int writeRegister = 1;
    int dataRegister = 0;
};

// One step of the handshake, as the PLC saw it.
struct PlcEvent {
    enum class Kind {
        Written,    // a client wrote `value` to `tag`
        Presented,  // the PLC set the data tags to `value` and the identifier tag to "1"
        Taken,      // the station reset the identifier tag of the box `value`
    };
    Kind kind;
    QString tag;
    QString value;
    bool operator==(const PlcEvent&) const = default;
    // "wrote Esteira.Pronto = 1", "presented <reading>", "taken <reading>".
    QString describe() const;
};

// A programmable controller of an "Asuan" line, reached through libopcclient.so: it serves the
// identifier tag, the write tag and the data tags as Modbus registers over Modbus TCP on
// 127.0.0.1 (libmodbus answers the requests), and puts the boxes it is given on the line one at
// a time. The station takes a box by writing 0 to the identifier tag. Runs on a thread of its
// own; every call is safe from any thread, and the waits block until the event or the time-out.
class PlcSimulator : public SocketService {
public:
    // Listens on `port` (0 picks a free one; see port()).
    static platform::Result<std::unique_ptr<PlcSimulator>> start(PlcOptions options = {},
                                                                 quint16 port = 0);
    ~PlcSimulator() override;

    // The server name the station's tag server parameter takes: "modbus://127.0.0.1:<port>".
    QString serverName() const;
    // The library's tag map for these tags, as a plant would write it.
    QString tagMap() const;
    const PlcOptions& options() const { return options_; }
    // The data tag of an index: "Esteira.Dados[3]".
    QString dataTag(int index) const;

    // Queues a reading (8-bit text, at most as many characters as data tags) to be put on the
    // line; refused with a reason when it does not fit.
    platform::Result<bool> feed(const QString& reading);
    // Readings queued and not yet shown.
    int pending() const;
    // Takes every queued reading and the one shown back off the line, as if never fed (the
    // identifier tag back to "0", the data tags empty); true when there was any.
    bool withdraw();
    // The reading on the line now (shown and not yet taken).
    std::optional<QString> presented() const;
    // The current value of a tag as text ("" when empty); nothing for an unknown tag.
    std::optional<QString> value(const QString& tag) const;
    // Sets a tag as the PLC's own program would (no Written event; the identifier tag set to
    // 0 does not count as the box taken); false for an unknown tag.
    bool set(const QString& tag, quint16 value);
    // Delays every answer by `ms`; a negative delay leaves requests unanswered, as a PLC that
    // hangs does.
    void setAnswerDelay(int ms);

    QList<PlcEvent> events() const;
    // The readings the station took, in order.
    QStringList taken() const;
    int connectionCount() const;
    // The Modbus requests answered so far.
    int requestCount() const;

    // Each waits until the condition holds or `timeoutMs` passed; true when it holds.
    bool waitForEvents(int count, int timeoutMs);
    bool waitForTaken(int count, int timeoutMs);
    bool waitForPresented(int timeoutMs);
    // Until a Written event of `value` to `tag` is among the events from index `from` on.
    bool waitForWrite(const QString& tag, const QString& value, int timeoutMs, int from = 0);
    bool waitUntil(const std::function<bool(const QList<PlcEvent>&)>& condition, int timeoutMs);

    // Called on the simulator's thread with each event as it happens (devsim prints them).
    // Set it before the station connects.
    void setEventListener(std::function<void(const PlcEvent&)> listener);

protected:
    void onAccepted(int fd) override;
    void onData(int fd, const std::string& bytes) override;
    void onClosed(int fd) override;

private:
    explicit PlcSimulator(PlcOptions options);
    // Answers one request (a whole Modbus TCP frame) on `fd`; false when the answer could not
    // be sent.
    bool answer(int fd, const std::string& frame);
    // The register of a tag: its address and whether it is a holding register.
    std::optional<std::pair<bool, int>> registerOf(const QString& tag) const;
    // Caller holds lock_.
    quint16& holding(int address);
    void presentNext(std::vector<PlcEvent>& raised);
    void record(const std::vector<PlcEvent>& raised);

    const PlcOptions options_;
    std::map<int, std::string> buffers_;  // service thread only: partial request frames
    std::atomic<int> answerDelayMs_{0};

    mutable std::mutex lock_;
    std::condition_variable changed_;
    modbus_t* context_ = nullptr;            // only formats answers; guarded by lock_
    modbus_mapping_t* registers_ = nullptr;  // guarded by lock_
    std::deque<QString> queue_;
    std::optional<QString> presented_;
    QList<PlcEvent> events_;
    QStringList taken_;
    int connections_ = 0;
    int requests_ = 0;
    std::function<void(const PlcEvent&)> listener_;
};

}  // namespace sim
