#pragma once

// The settings of the OPC client library, read from the host's settings file (the INI file in
// $KORVA_SETTINGS, else korva/korva.ini under $XDG_CONFIG_HOME or ~/.config), section [opc]:
//
//   tag_map              the tag map file; default "opctags.map" beside the library
//   connect_timeout_ms   how long ConnectOPC and a reconnection wait for the PLC (default 500)
//   response_timeout_ms  how long a read or write waits for the PLC's answer (default 500)
//
// The file is read once per ConnectOPC, so a changed setting applies from the next connection.

#include <string>

namespace sim::plc {

struct LibrarySettings {
    std::string tagMapPath;
    int connectTimeoutMs = 500;
    int responseTimeoutMs = 500;
};

// Reads the settings; `libraryFolder` is where the default tag map lies.
LibrarySettings readLibrarySettings(const std::string& libraryFolder);

// The value of `key` in `section` of the INI text, as QSettings writes it (surrounding blanks
// and double quotes removed); empty when absent.
std::string iniValue(const std::string& text, const std::string& section, const std::string& key);

}  // namespace sim::plc
