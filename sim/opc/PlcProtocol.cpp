/*
 * Turns lists of text fields into single protocol lines and back, and values into a kind letter
 * plus content. encodeLine joins fields with tabs and escapes backslash, tab, CR and LF so that a
 * field may hold them; decodeLine undoes exactly those escapes. valueFields and valueFromFields
 * pair "I", "S" and "E" with a Value, using parseInteger for integers.
 */
#include "sim/opc/PlcProtocol.h"

#include <charconv>

namespace sim::plc {

std::string Value::asText() const {
    switch (kind) {
        case Kind::Integer:
            return std::to_string(integer);
        case Kind::Text:
            return text;
        case Kind::Empty:
            break;
    }
    return {};
}

// A field holding a tab is written as backslash and 't', so after encoding the only raw tabs are
// field separators and no raw line break remains.
std::string encodeLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        for (const char c : fields[i]) {
            switch (c) {
                case '\\':
                    line += "\\\\";
                    break;
                case '\t':
                    line += "\\t";
                    break;
                case '\r':
                    line += "\\r";
                    break;
                case '\n':
                    line += "\\n";
                    break;
                default:
                    line += c;
            }
        }
    }
    return line;
}

std::optional<std::vector<std::string>> decodeLine(const std::string& line) {
    // Decoding starts with one field, so an empty line gives a single empty field and n tabs give
    // n+1 fields.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            fields.back() += c;
            continue;
        }
        // A backslash at the very end, or one followed by anything but a backslash, 't', 'r' or
        // 'n', makes the whole line invalid.
        if (++i == line.size()) {
            return std::nullopt;
        }
        switch (line[i]) {
            case '\\':
                fields.back() += '\\';
                break;
            case 't':
                fields.back() += '\t';
                break;
            case 'r':
                fields.back() += '\r';
                break;
            case 'n':
                fields.back() += '\n';
                break;
            default:
                return std::nullopt;
        }
    }
    return fields;
}

std::vector<std::string> valueFields(const Value& value) {
    switch (value.kind) {
        case Value::Kind::Integer:
            return {"I", std::to_string(value.integer)};
        case Value::Kind::Text:
            return {"S", value.text};
        case Value::Kind::Empty:
            break;
    }
    return {"E", ""};
}

// The content of "E" is ignored; an "S" longer than kMaxText, an unparsable "I" and any other kind
// give nothing.
std::optional<Value> valueFromFields(const std::string& kind, const std::string& content) {
    if (kind == "E") {
        return Value::empty();
    }
    if (kind == "S") {
        if (content.size() > kMaxText) {
            return std::nullopt;
        }
        return Value::ofText(content);
    }
    if (kind == "I") {
        if (const auto number = parseInteger(content)) {
            return Value::ofInteger(*number);
        }
    }
    return std::nullopt;
}

// from_chars takes no '+', so one leading '+' is skipped by hand, and "+-5" is refused because the
// skip would otherwise let "-5" through. A lone "+", blanks, trailing text and values beyond 64
// bits give nothing.
std::optional<std::int64_t> parseInteger(const std::string& text) {
    std::size_t start = 0;
    if (!text.empty() && text[0] == '+') {
        start = 1;
        if (text.size() > 1 && text[1] == '-') {
            return std::nullopt;
        }
    }
    std::int64_t number = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return number;
}

}  // namespace sim::plc
