/*
 * Serves item reads and writes for one PLC over a single libmodbus TCP context that is created
 * once and reconnected as needed. Group and item bookkeeping lives under stateLock_ and network
 * I/O under ioLock_. read and write look up the item under the first lock and release it before
 * running the request, so bookkeeping never waits for the network. request connects lazily,
 * honours the pause after a failed connection and retries once on a socket that broke while idle.
 * A read fetches a run of consecutive addresses and parks the extra values in snapshot_ for the
 * group's other items.
 */
#include "sim/opc/ModbusConnection.h"

#include <modbus.h>

#include <algorithm>
#include <cerrno>

namespace sim::plc {

namespace {

using Clock = std::chrono::steady_clock;

// After a failed connection the PLC is not tried again for this long: the requests meanwhile
// fail at once instead of each waiting out the connect time-out.
constexpr std::chrono::milliseconds kReconnectPause{1000};
// How long values read together stay there to be served to the other items of their block.
constexpr std::chrono::milliseconds kSnapshotLife{250};

// libmodbus reports a Modbus exception answer as an errno in its EMBX range; such errors mean the
// PLC replied, so the link itself is sound.
bool isExceptionAnswer(int error) {
    return error >= EMBXILFUN && error <= EMBXGTAR;
}

// A socket that broke while idle (the PLC restarted, a switch dropped the connection): one
// fresh connection may carry the request.
bool brokenSocket(int error) {
    return error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == EBADF ||
           error == ECONNABORTED;
}

// Splits milliseconds into the seconds and microseconds libmodbus takes: 1500 becomes 1 s and
// 500000 µs.
void setTimeout(modbus_t* context, int ms) {
    modbus_set_response_timeout(context, static_cast<std::uint32_t>(ms / 1000),
                                static_cast<std::uint32_t>(ms % 1000) * 1000);
}

}  // namespace

ModbusConnection::ModbusConnection(ServerName server, TagMap map, LibrarySettings settings)
    : server_(std::move(server)), map_(std::move(map)), settings_(std::move(settings)) {}

ModbusConnection::~ModbusConnection() {
    if (context_ != nullptr) {
        modbus_close(context_);
        modbus_free(context_);
    }
}

bool ModbusConnection::connect() {
    if (context_ == nullptr) {
        // The context is built once and survives drop(); later calls only reopen its socket.
        context_ = modbus_new_tcp_pi(server_.host.c_str(), std::to_string(server_.port).c_str());
        if (context_ == nullptr || modbus_set_slave(context_, server_.unit) != 0) {
            return false;
        }
        // With recovery off, libmodbus neither reconnects nor retries on its own, leaving that to
        // request().
        modbus_set_error_recovery(context_, MODBUS_ERROR_RECOVERY_NONE);
    }
    // libmodbus bounds the connection by the response time-out.
    setTimeout(context_, settings_.connectTimeoutMs);
    connected_ = modbus_connect(context_) == 0;
    setTimeout(context_, settings_.responseTimeoutMs);
    if (!connected_) {
        // Closing after a failed connect keeps the context ready for the next attempt, which
        // retryAfter_ holds off for kReconnectPause.
        modbus_close(context_);
        retryAfter_ = Clock::now() + kReconnectPause;
    }
    return connected_;
}

// Closes the socket but keeps the context, so connect() can reopen it with the same settings.
void ModbusConnection::drop() {
    if (connected_) {
        modbus_close(context_);
        connected_ = false;
    }
}

template <typename Request>
int ModbusConnection::request(Request&& run) {
    std::lock_guard guard(ioLock_);
    // Trace for a socket the PLC reset while idle: attempt 0 is not fresh, fails with ECONNRESET,
    // drops and loops. Attempt 1 connects anew, and its result stands either way, because a
    // failure on a fresh connection returns at once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool fresh = !connected_;
        // Within the pause after a failed connection, the request fails without touching the
        // network.
        if (fresh && (Clock::now() < retryAfter_ || !connect())) {
            return -1;
        }
        const int result = run(context_);
        if (result >= 0) {
            return result;
        }
        // errno is saved here because drop() and later calls can overwrite it.
        const int error = errno;
        if (isExceptionAnswer(error)) {
            return -1;  // the PLC answered, refusing the request: the connection is sound
        }
        // A time-out or a broken answer: a late answer could be taken for the next request's,
        // so the next request starts on a new connection.
        drop();
        if (fresh || !brokenSocket(error)) {
            return -1;
        }
    }
    return -1;
}

bool ModbusConnection::open() {
    // A plain copy of the first tag's address: the optimiser cannot follow an optional across
    // the switch below and would warn that its address may be read uninitialised.
    TagAddress probe;
    bool hasProbe = false;
    if (map_.size() > 0) {
        // The probe is the map's first name; with an empty map open() only connects.
        if (const auto found = map_.find(map_.names().front())) {
            probe = *found;
            hasProbe = true;
        }
    }
    std::lock_guard guard(ioLock_);
    const auto start = Clock::now();
    if (!connect()) {
        return false;
    }
    if (!hasProbe) {
        return true;
    }
    // The PLC must answer, not merely accept the connection, and both within the connect
    // time-out.
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // The probe gets what is left of the connect budget, at least 1 ms: a connect that took 480 of
    // 500 ms leaves 20 ms for the answer.
    setTimeout(context_, std::max(1, settings_.connectTimeoutMs - static_cast<int>(spent)));
    std::uint16_t registers[1];
    std::uint8_t bits[1];
    int result = -1;
    switch (probe.kind) {
        case RegisterKind::HoldingRegister:
            result = modbus_read_registers(context_, probe.address, 1, registers);
            break;
        case RegisterKind::InputRegister:
            result = modbus_read_input_registers(context_, probe.address, 1, registers);
            break;
        case RegisterKind::Coil:
            result = modbus_read_bits(context_, probe.address, 1, bits);
            break;
        case RegisterKind::DiscreteInput:
            result = modbus_read_input_bits(context_, probe.address, 1, bits);
            break;
    }
    // The response time-out is restored on both outcomes, so later requests wait
    // response_timeout_ms.
    const int error = errno;
    setTimeout(context_, settings_.responseTimeoutMs);
    if (result < 0 && !isExceptionAnswer(error)) {
        drop();
        return false;
    }
    return true;
}

std::int32_t ModbusConnection::addGroup() {
    std::lock_guard guard(stateLock_);
    // Handles only grow and are never reused after removal.
    const std::int32_t handle = nextGroup_++;
    groups_.insert(handle);
    return handle;
}

bool ModbusConnection::removeGroup(std::int32_t group) {
    std::lock_guard guard(stateLock_);
    if (groups_.erase(group) == 0) {
        return false;
    }
    // Removing a group removes its items too, and the whole snapshot is dropped because it may
    // hold their values.
    std::erase_if(items_, [group](const auto& entry) { return entry.second.group == group; });
    snapshot_.clear();
    return true;
}

std::optional<std::int32_t> ModbusConnection::addItem(std::int32_t group, const std::string& name) {
    // map_ is const, so the lookup runs before taking the lock; adding the same tag twice gives
    // two distinct handles.
    const auto address = map_.find(name);
    std::lock_guard guard(stateLock_);
    if (!address || groups_.count(group) == 0) {
        return std::nullopt;
    }
    const std::int32_t handle = nextItem_++;
    items_[handle] = Item{group, *address};
    return handle;
}

bool ModbusConnection::removeItem(std::int32_t group, std::int32_t item) {
    std::lock_guard guard(stateLock_);
    const auto it = items_.find(item);
    // An item handle paired with another group's handle is refused.
    if (it == items_.end() || it->second.group != group) {
        return false;
    }
    items_.erase(it);
    snapshot_.erase(item);
    return true;
}

// Called with stateLock_ held; it returns a copy the caller can still use after releasing the
// lock.
std::optional<ModbusConnection::Item> ModbusConnection::findItem(std::int32_t group,
                                                                 std::int32_t item) {
    const auto it = items_.find(item);
    if (it == items_.end() || it->second.group != group) {
        return std::nullopt;
    }
    return it->second;
}

ModbusConnection::Block ModbusConnection::blockFrom(const Item& item) {
    std::set<int> addresses;
    for (const auto& [handle, other] : items_) {
        if (other.group == item.group && other.address.kind == item.address.kind) {
            addresses.insert(other.address.address);
        }
    }
    // The block starts at the item and grows upward only, over addresses held by items of the same
    // group and kind, up to libmodbus's per-request limit. With items at 10, 11, 12 and 14,
    // reading 10 gives start 10 and count 3, while reading 11 gives start 11 and count 2.
    const int most = isBit(item.address.kind) ? MODBUS_MAX_READ_BITS : MODBUS_MAX_READ_REGISTERS;
    Block block{item.address.kind, item.address.address, 1};
    while (block.count < most && addresses.count(block.start + block.count) > 0) {
        ++block.count;
    }
    return block;
}

std::optional<std::int32_t> ModbusConnection::read(std::int32_t group, std::int32_t item) {
    Block block;
    {
        std::lock_guard guard(stateLock_);
        const auto found = findItem(group, item);
        if (!found) {
            return std::nullopt;
        }
        const auto served = snapshot_.find(item);
        if (served != snapshot_.end()) {
            const Served value = served->second;
            // A snapshot value is consumed on first use even when it is too old; an old one falls
            // through to a fresh read.
            snapshot_.erase(served);
            if (Clock::now() - value.at <= kSnapshotLife) {
                return value.value;
            }
        }
        block = blockFrom(*found);
    }
    std::vector<std::uint16_t> registers(static_cast<std::size_t>(block.count));
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(block.count));
    const int result = request([&](modbus_t* context) {
        switch (block.kind) {
            case RegisterKind::HoldingRegister:
                return modbus_read_registers(context, block.start, block.count, registers.data());
            case RegisterKind::InputRegister:
                return modbus_read_input_registers(context, block.start, block.count,
                                                   registers.data());
            case RegisterKind::Coil:
                return modbus_read_bits(context, block.start, block.count, bits.data());
            case RegisterKind::DiscreteInput:
                return modbus_read_input_bits(context, block.start, block.count, bits.data());
        }
        return -1;
    });
    // Anything but the full count is a failure, since other items' values would be missing.
    if (result != block.count) {
        return std::nullopt;
    }
    const auto valueAt = [&](int address) {
        const auto i = static_cast<std::size_t>(address - block.start);
        // Bit kinds give 0 or 1, and registers give 0 to 65535 as unsigned values.
        return isBit(block.kind) ? std::int32_t{bits[i]} : std::int32_t{registers[i]};
    };
    std::lock_guard guard(stateLock_);
    const auto now = Clock::now();
    // Items may have changed while the lock was released; only items present now get snapshot
    // entries, and the item being read is excluded.
    for (const auto& [handle, other] : items_) {
        if (handle != item && other.group == group && other.address.kind == block.kind &&
            other.address.address >= block.start &&
            other.address.address < block.start + block.count) {
            snapshot_[handle] = Served{valueAt(other.address.address), now};
        }
    }
    // The item is looked up again because another thread may have removed it during the request;
    // in that case the read yields nothing.
    const auto found = findItem(group, item);
    return found ? std::optional<std::int32_t>(valueAt(found->address.address)) : std::nullopt;
}

bool ModbusConnection::write(std::int32_t group, std::int32_t item, std::int64_t value) {
    std::optional<Item> found;
    {
        std::lock_guard guard(stateLock_);
        // The snapshot is cleared in the same locked step, even when the lookup or the write later
        // fails.
        found = findItem(group, item);
        // Values read before this write no longer hold.
        snapshot_.clear();
    }
    if (!found || !writable(found->address.kind)) {
        return false;
    }
    const bool coil = found->address.kind == RegisterKind::Coil;
    // Register values outside the 16-bit span are refused; -1 is sent as its pattern 65535.
    if (coil ? (value != 0 && value != 1) : (value < -32768 || value > 65535)) {
        return false;
    }
    const int address = found->address.address;
    return request([&](modbus_t* context) {
               return coil ? modbus_write_bit(context, address, static_cast<int>(value))
                           : modbus_write_register(
                                 context, address,
                                 static_cast<std::uint16_t>(static_cast<std::int32_t>(value)));
           }) >= 0;
}

}  // namespace sim::plc
