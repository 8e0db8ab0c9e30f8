#pragma once

// The line protocol between our OPC client library and the simulated PLC of "devsim plc".
//
// The library opens one TCP connection per OPC connection and sends one request at a time; the
// PLC answers each request with one line. A line is made of fields separated by a tab and ends
// with "\n"; a backslash, tab, carriage return or line feed inside a field is written as "\\",
// "\t", "\r" or "\n". Requests and their answers:
//
//   COUNT               OK <number of tags the PLC offers>
//   NAME <index>        OK <name of the tag at that index, from 0>
//   ITEM <name>         OK                      (the tag exists)
//   READ <name>         OK <value>              (see below)
//   WRITE <name> <value>  OK
//
// A refused request is answered "ERR <text>". A value is two fields: "E" and an empty field for
// an empty tag, "I" and a decimal integer, "S" and a text (8-bit, at most 100 characters).
//
// This header is shared by the library and the simulator and uses the standard library only,
// so that the library needs nothing but libc and libstdc++.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim::plc {

struct Value {
    enum class Kind { Empty, Integer, Text };
    Kind kind = Kind::Empty;
    std::int64_t integer = 0;
    std::string text;

    static Value empty() { return {}; }
    static Value ofInteger(std::int64_t v) { return {Kind::Integer, v, {}}; }
    static Value ofText(std::string t) { return {Kind::Text, 0, std::move(t)}; }
    // The value as the station reads it: a text as it stands, an integer in decimal, "" when
    // empty.
    std::string asText() const;
    bool operator==(const Value&) const = default;
};

// One line without its "\n", fields escaped.
std::string encodeLine(const std::vector<std::string>& fields);
// The fields of one line (without "\n"); nothing when an escape is broken.
std::optional<std::vector<std::string>> decodeLine(const std::string& line);

// The two fields of a value, and back; nothing for an unknown kind or a bad integer.
std::vector<std::string> valueFields(const Value& value);
std::optional<Value> valueFromFields(const std::string& kind, const std::string& content);

// Reads a whole decimal integer with an optional sign; nothing for anything else.
std::optional<std::int64_t> parseInteger(const std::string& text);

// Texts longer than this are refused by both ends (the library's buffers hold 100 characters
// and a terminating zero).
inline constexpr std::size_t kMaxText = 100;
// A request or answer line longer than this ends the connection.
inline constexpr std::size_t kMaxLine = 4096;

}  // namespace sim::plc
