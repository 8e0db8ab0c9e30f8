#pragma once

// The tag map of the OPC client library: which Modbus register each tag name of a PLC stands
// for, read from a small text file a plant edits. Shared by the library and by the simulated
// PLC of "devsim plc", and written with the standard library only, so that the library needs
// nothing but libc, libstdc++ and libmodbus.
//
// One tag per line: its name, the register kind and the protocol address (from 0), separated
// by blanks; "#" starts a comment. A name ending in "[FIRST..LAST]" stands for the tags
// NAME[FIRST] to NAME[LAST] on consecutive addresses from the one given:
//
//   Esteira.Identificador   holding   0
//   Esteira.Pronto          holding   1
//   Esteira.Dados[0..31]    input     0
//
// Kinds: "holding" (holding register, read and written), "input" (input register, read only),
// "coil" (coil, read and written) and "discrete" (discrete input, read only).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim::plc {

enum class RegisterKind { Coil, DiscreteInput, HoldingRegister, InputRegister };

struct TagAddress {
    RegisterKind kind = RegisterKind::HoldingRegister;
    int address = 0;
    bool operator==(const TagAddress&) const = default;
};

// Whether the station may write a tag of this kind (a holding register or a coil).
bool writable(RegisterKind kind);
// Coils and discrete inputs hold one bit; registers 16 bits.
bool isBit(RegisterKind kind);
// "holding", "input", "coil", "discrete".
const char* kindName(RegisterKind kind);

class TagMap {
public:
    // Adds a tag; false when the name is taken.
    bool add(const std::string& name, TagAddress address);
    std::optional<TagAddress> find(const std::string& name) const;
    // The tag names in the order of the file, as the library offers them for browsing.
    const std::vector<std::string>& names() const { return names_; }
    std::size_t size() const { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::map<std::string, TagAddress> addresses_;
};

struct TagMapResult {
    std::optional<TagMap> map;
    std::string error;  // "<file>:<line>: <reason>" when the map was refused
};

// Parses the text of a map; `fileName` only names the file in the error.
TagMapResult parseTagMap(const std::string& text, const std::string& fileName);
// Reads and parses the file at `path`.
TagMapResult loadTagMap(const std::string& path);

// A PLC named by the station's tag server parameter: "modbus://HOST[:PORT][?unit=N]", the port
// 502 and the unit 1 when not given. HOST may be a name, an IPv4 address or "[IPv6]".
struct ServerName {
    std::string host;
    int port = 502;
    int unit = 1;
};
std::optional<ServerName> parseServerName(const std::string& text);

}  // namespace sim::plc
