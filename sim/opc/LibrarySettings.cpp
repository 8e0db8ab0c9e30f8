/*
 * Finds the host's INI settings file from the environment, reads it whole and pulls the [opc] keys
 * out of it. iniValue scans the text line by line. readLibrarySettings resolves the tag map path
 * against the library folder and checks each time-out, keeping the struct's defaults for anything
 * missing or out of range.
 */
#include "sim/opc/LibrarySettings.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sim::plc {

namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Order of precedence: a non-empty KORVA_SETTINGS wins, XDG_CONFIG_HOME counts only when it is
// absolute (starts with '/'), and otherwise HOME is used, taken as empty when unset.
std::string settingsFile() {
    if (const char* path = std::getenv("KORVA_SETTINGS"); path != nullptr && *path != '\0') {
        return path;
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
        return std::string(config) + "/korva/korva.ini";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/korva/korva.ini";
}

// A time-out in milliseconds from 1 ms to ten minutes; `fallback` for anything else.
int milliseconds(const std::string& text, int fallback) {
    int value = 0;
    // from_chars accepts no blanks and no '+', and the end check rejects trailing text: "1500"
    // gives 1500, while "0", "12ms" and "700000" give the fallback.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > 600000) {
        return fallback;
    }
    return value;
}

}  // namespace

std::string iniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    std::string current;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        // A header's name is trimmed, so "[ opc ]" selects section "opc"; keys that come before
        // any header belong to the empty section name.
        if (line.front() == '[' && line.back() == ']') {
            current = trimmed(line.substr(1, line.size() - 2));
            continue;
        }
        // Only the first matching line counts; section and key compare case-sensitively, and a
        // line without '=' is skipped.
        const auto equals = line.find('=');
        if (current != section || equals == std::string::npos ||
            trimmed(line.substr(0, equals)) != key) {
            continue;
        }
        std::string value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::string();
}

LibrarySettings readLibrarySettings(const std::string& libraryFolder) {
    std::string text;
    // An absent or unreadable file leaves the text empty, so every lookup returns empty and all
    // defaults apply.
    if (std::ifstream file(settingsFile(), std::ios::binary); file) {
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    LibrarySettings settings;
    // With the library in /opt/lib, "maps/a.map" becomes /opt/lib/maps/a.map, while a path
    // starting with '/' is kept as given.
    settings.tagMapPath = iniValue(text, "opc", "tag_map");
    if (settings.tagMapPath.empty()) {
        settings.tagMapPath = libraryFolder + "/opctags.map";
    } else if (settings.tagMapPath.front() != '/') {
        // A relative path is taken from the library's folder, like the default.
        settings.tagMapPath = libraryFolder + "/" + settings.tagMapPath;
    }
    // The struct's own default is passed as the fallback, so an absent or invalid time-out keeps
    // 500.
    settings.connectTimeoutMs =
        milliseconds(iniValue(text, "opc", "connect_timeout_ms"), settings.connectTimeoutMs);
    settings.responseTimeoutMs =
        milliseconds(iniValue(text, "opc", "response_timeout_ms"), settings.responseTimeoutMs);
    return settings;
}

}  // namespace sim::plc
