#include "sim/opc/TagMap.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace sim::plc {

namespace {

// The upper bound for both protocol addresses and ports below.
constexpr int kMaxAddress = 65535;
// A range wider than this is taken for a typing error rather than a plant's map.
constexpr long kMaxRange = 2000;

// Accepts only a text that from_chars consumes whole, so "12a", " 12" and "" give nothing. A
// leading "-" is read as a sign while "+" is refused, and a value outside long fails too.
std::optional<long> wholeNumber(const std::string& text) {
    long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Compares case-insensitively, so "Holding" and "COIL" are accepted; the text is taken by value
// because it is lowered in place.
std::optional<RegisterKind> kindOf(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text == "holding") {
        return RegisterKind::HoldingRegister;
    }
    if (text == "input") {
        return RegisterKind::InputRegister;
    }
    if (text == "coil") {
        return RegisterKind::Coil;
    }
    if (text == "discrete") {
        return RegisterKind::DiscreteInput;
    }
    return std::nullopt;
}

// The range of a name "BASE[FIRST..LAST]": base, first and last; nothing for a plain name.
struct Range {
    std::string base;
    long first = 0;
    long last = 0;
};
// Finds the last "[" and the first ".." after it, and needs a final "]". For "A[0..31]" open is 1
// and dots is 3, so the first number is the one character "0" from 2 and the last is the two
// characters "31" from 5. Bounds that are not whole numbers come back with an empty base, which
// parseTagMap refuses as a bad range rather than taking the name as plain.
std::optional<Range> rangeOf(const std::string& name) {
    const auto open = name.rfind('[');
    const auto dots = name.find("..", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || dots == std::string::npos || name.back() != ']') {
        return std::nullopt;
    }
    const auto first = wholeNumber(name.substr(open + 1, dots - open - 1));
    const auto last = wholeNumber(name.substr(dots + 2, name.size() - dots - 3));
    if (!first || !last) {
        return Range{std::string(), -1, -1};
    }
    return Range{name.substr(0, open), *first, *last};
}

}  // namespace

bool writable(RegisterKind kind) {
    return kind == RegisterKind::HoldingRegister || kind == RegisterKind::Coil;
}

bool isBit(RegisterKind kind) {
    return kind == RegisterKind::Coil || kind == RegisterKind::DiscreteInput;
}

const char* kindName(RegisterKind kind) {
    switch (kind) {
        case RegisterKind::Coil:
            return "coil";
        case RegisterKind::DiscreteInput:
            return "discrete";
        case RegisterKind::HoldingRegister:
            return "holding";
        case RegisterKind::InputRegister:
            return "input";
    }
    return "";
}

// A duplicate name is rejected before anything is appended to names_, so names_ keeps one entry
// per key of addresses_, in the order of first insertion.
bool TagMap::add(const std::string& name, TagAddress address) {
    if (!addresses_.emplace(name, address).second) {
        return false;
    }
    names_.push_back(name);
    return true;
}

std::optional<TagAddress> TagMap::find(const std::string& name) const {
    const auto it = addresses_.find(name);
    if (it == addresses_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// number counts every line read, blank and comment lines included, so the line given in an error
// matches the file's own numbering.
TagMapResult parseTagMap(const std::string& text, const std::string& fileName) {
    TagMap map;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    const auto refuse = [&](const std::string& reason) {
        return TagMapResult{std::nullopt, fileName + ":" + std::to_string(number) + ": " + reason};
    };
    while (std::getline(lines, line)) {
        ++number;
        // Everything from the first "#" on is dropped, so a "#" cannot be part of a name; a "\r"
        // left by CRLF endings counts as a blank for the field extraction below.
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string name;
        std::string kindText;
        std::string addressText;
        std::string extra;
        if (!(fields >> name)) {
            continue;  // blank or comment only
        }
        // Exactly three fields are required: a fourth field refuses the line just as a missing one
        // does.
        if (!(fields >> kindText >> addressText) || (fields >> extra)) {
            return refuse("expected \"NAME KIND ADDRESS\"");
        }
        const auto kind = kindOf(kindText);
        if (!kind) {
            return refuse("unknown register kind \"" + kindText +
                          "\" (holding, input, coil or discrete)");
        }
        const auto address = wholeNumber(addressText);
        if (!address || *address < 0 || *address > kMaxAddress) {
            return refuse("the address \"" + addressText + "\" is not a number from 0 to 65535");
        }
        const auto range = rangeOf(name);
        // A range needs a non-empty base, a first index from 0, a last index not below the first
        // and fewer than kMaxRange indexes. So "A[3..3]" is one tag and "A[0..1999]" is the widest
        // range allowed.
        if (range && (range->base.empty() || range->first < 0 || range->last < range->first ||
                      range->last - range->first >= kMaxRange)) {
            return refuse("the range of \"" + name + "\" is not \"NAME[FIRST..LAST]\"");
        }
        // The last tag's address is the given one plus the span, so "A[0..9] holding 65530" would
        // reach 65539 and is refused.
        if (range && *address + (range->last - range->first) > kMaxAddress) {
            return refuse("the range of \"" + name + "\" runs past address 65535");
        }
        const long first = range ? range->first : 0;
        const long last = range ? range->last : 0;
        for (long i = first; i <= last; ++i) {
            // Names are rebuilt from the parsed numbers, so "A[05..06]" yields "A[5]" and "A[6]";
            // a plain name runs the loop once, with first and last at 0.
            const std::string tag = range ? range->base + "[" + std::to_string(i) + "]" : name;
            if (!map.add(tag, {*kind, static_cast<int>(*address + (i - first))})) {
                return refuse("the tag \"" + tag + "\" is mapped twice");
            }
        }
    }
    return TagMapResult{std::move(map), std::string()};
}

TagMapResult loadTagMap(const std::string& path) {
    // The file is read whole and in binary mode, so the parser gets it byte for byte; an error at
    // this step carries no line number.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return TagMapResult{std::nullopt, path + ": the tag map cannot be read"};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseTagMap(text.str(), path);
}

std::optional<ServerName> parseServerName(const std::string& text) {
    const std::string scheme = "modbus://";
    if (text.size() <= scheme.size() ||
        !std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        return std::nullopt;
    }
    std::string rest = text.substr(scheme.size());
    ServerName server;
    // The query is cut off first. Only a single "unit=N" with N from 0 to 255 is accepted: any
    // other parameter, or "?unit=" with no number, refuses the whole name.
    if (const auto query = rest.find('?'); query != std::string::npos) {
        const std::string parameter = rest.substr(query + 1);
        rest.erase(query);
        const auto unit =
            parameter.rfind("unit=", 0) == 0 ? wholeNumber(parameter.substr(5)) : std::nullopt;
        if (!unit || *unit < 0 || *unit > 255) {
            return std::nullopt;
        }
        server.unit = static_cast<int>(*unit);
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    std::string portText;
    // A bracketed host may hold colons, so "[::1]:503" gives host "::1" and port 503. Without
    // brackets the first colon splits, so "fe80::1" leaves the port text ":1" and is refused.
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        server.host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                return std::nullopt;
            }
            portText = rest.substr(close + 2);
        }
    } else if (const auto colon = rest.find(':'); colon != std::string::npos) {
        server.host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
    } else {
        server.host = rest;
    }
    if (server.host.empty() ||
        std::any_of(server.host.begin(), server.host.end(),
                    [](unsigned char c) { return std::isspace(c) || c == '/'; })) {
        return std::nullopt;
    }
    // A trailing ":" with nothing after it still demands a port, so "plc:" is refused rather than
    // given 502. rest cannot be empty here, because an empty host was refused above.
    if (!portText.empty() || rest.back() == ':') {
        const auto port = wholeNumber(portText);
        if (!port || *port < 1 || *port > 65535) {
            return std::nullopt;
        }
        server.port = static_cast<int>(*port);
    }
    return server;
}

}  // namespace sim::plc
