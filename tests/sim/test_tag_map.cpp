// The tag map a plant edits, the PLC's server name and the library's settings, as the OPC
// client library reads them.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>

#include "sim/opc/LibrarySettings.h"
#include "sim/opc/TagMap.h"

namespace {

using namespace sim::plc;

// One tag per line as NAME KIND ADDRESS, with spaces or tabs between fields, kind in any case, "#"
// comments and blank lines skipped. A range expands into one tag per index at consecutive
// addresses: Dados[2..4] at 100 gives Dados[4] at 100 + (4 - 2) = 102.
TEST(TagMap, ReadsNamesKindsAddressesAndRanges) {
    const auto parsed = parseTagMap(
        "# the line's PLC\n"
        "\n"
        "Esteira.Identificador  holding 0   # set by the PLC\n"
        "Esteira.Pronto\tCOIL\t7\n"
        "Esteira.Dados[2..4]    input   100\n"
        "Sensor                 discrete 65535\n",
        "plant.map");
    ASSERT_TRUE(parsed.map) << parsed.error;
    const TagMap& map = *parsed.map;
    // Names come in file order, with ranges expanded index by index.
    EXPECT_EQ(map.names(), (std::vector<std::string>{"Esteira.Identificador", "Esteira.Pronto",
                                                     "Esteira.Dados[2]", "Esteira.Dados[3]",
                                                     "Esteira.Dados[4]", "Sensor"}));
    EXPECT_EQ(map.find("Esteira.Identificador"), (TagAddress{RegisterKind::HoldingRegister, 0}));
    EXPECT_EQ(map.find("Esteira.Pronto"), (TagAddress{RegisterKind::Coil, 7}));
    EXPECT_EQ(map.find("Esteira.Dados[4]"), (TagAddress{RegisterKind::InputRegister, 102}));
    EXPECT_EQ(map.find("Sensor"), (TagAddress{RegisterKind::DiscreteInput, 65535}));
    // An index outside the range and the bare range name are both unmapped.
    EXPECT_FALSE(map.find("Esteira.Dados[5]"));
    EXPECT_FALSE(map.find("Esteira.Dados"));
}

TEST(TagMap, RefusesABadLineNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The range case at 65520 fails because its last tag would sit at 65520 + 31 = 65551; the
    // duplicate case fails because A[0..1] already made A[1].
    const Case cases[] = {
        {"A holding\n", "m.map:1: expected \"NAME KIND ADDRESS\""},
        {"# x\nA holding 1 2\n", "m.map:2: expected \"NAME KIND ADDRESS\""},
        {"A holdin 1\n",
         "m.map:1: unknown register kind \"holdin\" (holding, input, coil or "
         "discrete)"},
        {"A holding -1\n", "m.map:1: the address \"-1\" is not a number from 0 to 65535"},
        {"A holding 65536\n", "m.map:1: the address \"65536\" is not a number from 0 to 65535"},
        {"A holding 0x10\n", "m.map:1: the address \"0x10\" is not a number from 0 to 65535"},
        {"A[3..1] input 0\n", "m.map:1: the range of \"A[3..1]\" is not \"NAME[FIRST..LAST]\""},
        {"A[a..3] input 0\n", "m.map:1: the range of \"A[a..3]\" is not \"NAME[FIRST..LAST]\""},
        {"[0..3] input 0\n", "m.map:1: the range of \"[0..3]\" is not \"NAME[FIRST..LAST]\""},
        {"A[0..31] input 65520\n", "m.map:1: the range of \"A[0..31]\" runs past address 65535"},
        {"A[0..1] input 0\nA[1] coil 3\n", "m.map:2: the tag \"A[1]\" is mapped twice"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseTagMap(c.text, "m.map");
        EXPECT_FALSE(parsed.map) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
    }
    // A file that cannot be read reports the path alone, with no line number.
    EXPECT_EQ(loadTagMap("/nonexistent/m.map").error,
              "/nonexistent/m.map: the tag map cannot be read");
}

TEST(ServerName, TakesHostPortAndUnit) {
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
        int unit;
    };
    // The scheme is matched in any case; the port defaults to 502 and the unit to 1; brackets are
    // stripped from an IPv6 host and a trailing slash is accepted. Port 0, a port above 65535, a
    // unit above 255, a query key other than unit, and a space in the host are all refused.
    const Case cases[] = {
        {"modbus://192.0.2.10:502?unit=1", true, "192.0.2.10", 502, 1},
        {"modbus://plc-linha1", true, "plc-linha1", 502, 1},
        {"MODBUS://127.0.0.1:4840?unit=17", true, "127.0.0.1", 4840, 17},
        {"modbus://[::1]:1502", true, "::1", 1502, 1},
        {"modbus://127.0.0.1:4840/", true, "127.0.0.1", 4840, 1},
        {"Korva.SimuladorPLC.1", false, "", 0, 0},
        {"127.0.0.1:4840", false, "", 0, 0},
        {"modbus://", false, "", 0, 0},
        {"modbus://host:", false, "", 0, 0},
        {"modbus://host:0", false, "", 0, 0},
        {"modbus://host:65536", false, "", 0, 0},
        {"modbus://host?unit=256", false, "", 0, 0},
        {"modbus://host?slave=2", false, "", 0, 0},
        {"modbus://a b:502", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        const auto server = parseServerName(c.text);
        // ASSERT stops at the first case whose validity differs, so the fields of an unexpected
        // result are never read.
        ASSERT_EQ(server.has_value(), c.valid) << c.text;
        if (server) {
            EXPECT_EQ(server->host, c.host) << c.text;
            EXPECT_EQ(server->port, c.port) << c.text;
            EXPECT_EQ(server->unit, c.unit) << c.text;
        }
    }
}

// KORVA_SETTINGS names the settings file; only keys under [opc] count, so tag_map in [database] is
// ignored. A relative map path is joined to the given folder, spaces around "=" and quotes around
// a value are removed, and a timeout that is not a positive number keeps the default 500.
TEST(LibrarySettings, ReadsTheOpcSectionOfTheHostsSettingsFile) {
    QTemporaryDir folder;
    const std::string ini = folder.filePath(QStringLiteral("korva.ini")).toStdString();
    ::setenv("KORVA_SETTINGS", ini.c_str(), 1);
    // Without the file: the defaults, the map beside the library.
    LibrarySettings s = readLibrarySettings("/opt/korva/bin");
    // The file does not exist yet in the fresh temporary folder, so every value is a default.
    EXPECT_EQ(s.tagMapPath, "/opt/korva/bin/opctags.map");
    EXPECT_EQ(s.connectTimeoutMs, 500);
    EXPECT_EQ(s.responseTimeoutMs, 500);
    {
        // The block closes the stream, flushing the file before it is read.
        std::ofstream file(ini);
        file << "[database]\ntag_map=wrong\n[opc]\nlibrary=/x/libopcclient.so\n"
                "tag_map = linha1.map\nconnect_timeout_ms=1500\nresponse_timeout_ms=abc\n";
    }
    s = readLibrarySettings("/opt/korva/bin");
    EXPECT_EQ(s.tagMapPath, "/opt/korva/bin/linha1.map");
    EXPECT_EQ(s.connectTimeoutMs, 1500);
    EXPECT_EQ(s.responseTimeoutMs, 500);
    {
        std::ofstream file(ini);
        file << "[opc]\ntag_map=\"/etc/korva/plc.map\"\nresponse_timeout_ms=0\n";
    }
    s = readLibrarySettings("/opt/korva/bin");
    EXPECT_EQ(s.tagMapPath, "/etc/korva/plc.map");
    EXPECT_EQ(s.responseTimeoutMs, 500);
    ::unsetenv("KORVA_SETTINGS");
}

}  // namespace
