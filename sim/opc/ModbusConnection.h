#pragma once

// One connection of the OPC client library to a PLC over Modbus TCP: the tag map it was opened
// with, its groups and items, and the libmodbus context that carries its requests.

#include "sim/opc/LibrarySettings.h"
#include "sim/opc/TagMap.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _modbus modbus_t;

namespace sim::plc {

class ModbusConnection {
public:
    ModbusConnection(ServerName server, TagMap map, LibrarySettings settings);
    ~ModbusConnection();
    ModbusConnection(const ModbusConnection&) = delete;
    ModbusConnection& operator=(const ModbusConnection&) = delete;

    // Connects and makes sure the PLC answers (an exception answer counts: the PLC is there),
    // within the connect time-out.
    bool open();

    const TagMap& map() const { return map_; }

    // Groups and items: handles from 1 up, nothing when the group or the tag is unknown.
    std::int32_t addGroup();
    bool removeGroup(std::int32_t group);
    std::optional<std::int32_t> addItem(std::int32_t group, const std::string& name);
    bool removeItem(std::int32_t group, std::int32_t item);

    // The item's current value. The consecutive registers of the item's group from the item
    // on are read in the same request; the other items among them are then served from that
    // snapshot, each once and only for a short while, so that a group read item by item is
    // read from one moment in one round trip.
    std::optional<std::int32_t> read(std::int32_t group, std::int32_t item);
    // Writes the value to a holding register (0 to 65535, or -32768 to -1 as its 16-bit
    // pattern) or a coil (0 or 1); false for a tag of a kind the station cannot write.
    bool write(std::int32_t group, std::int32_t item, std::int64_t value);

private:
    struct Item {
        std::int32_t group = 0;
        TagAddress address;
    };
    struct Block {
        RegisterKind kind = RegisterKind::HoldingRegister;
        int start = 0;
        int count = 0;
    };
    struct Served {
        std::int32_t value = 0;
        std::chrono::steady_clock::time_point at;
    };

    std::optional<Item> findItem(std::int32_t group, std::int32_t item);
    Block blockFrom(const Item& item);  // caller holds stateLock_
    // Runs one request under ioLock_, connecting first when needed; the request's result
    // (negative on failure).
    template <typename Request>
    int request(Request&& run);
    bool connect();  // caller holds ioLock_
    void drop();     // caller holds ioLock_

    const ServerName server_;
    const TagMap map_;
    const LibrarySettings settings_;

    std::mutex stateLock_;  // the fields below, never held across a request
    std::set<std::int32_t> groups_;
    std::map<std::int32_t, Item> items_;
    std::map<std::int32_t, Served> snapshot_;
    std::int32_t nextGroup_ = 1;
    std::int32_t nextItem_ = 1;

    std::mutex ioLock_;  // the context, one request at a time
    modbus_t* context_ = nullptr;
    bool connected_ = false;
    std::chrono::steady_clock::time_point retryAfter_{};
};

}  // namespace sim::plc
