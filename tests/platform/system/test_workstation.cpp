/*
 * Checks how the station name is chosen. workstationNameFrom takes a client name and a fallback
 * computer name, and the table shows which client names are refused in favour of the upper-cased
 * fallback. The refused names are blank ones, "Console" with or without padding, "MS Sans Serif",
 * names shorter than four characters once trimmed, and names holding a '?' or a non-ASCII byte
 * sequence. A usable name is upper-cased but not trimmed.
 */
#include <gtest/gtest.h>

#include <QString>

#include <ostream>

#include "platform/system/Workstation.h"

namespace {

using platform::system::workstationNameFrom;

// One table row: the raw ClientName value and the name expected when the fallback is "press1".
struct NameCase {
    const char* clientName;
    const char* expected;
};

// Names the case after its input in the test listing.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.clientName << '"';
}

class WorkstationNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(WorkstationNameTest, FollowsClientNameRule) {
    const NameCase& c = GetParam();
    EXPECT_EQ(workstationNameFrom(QString::fromUtf8(c.clientName), QStringLiteral("press1")),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkstationNameTest,
    ::testing::Values(NameCase{"", "PRESS1"}, NameCase{"   ", "PRESS1"},
                      NameCase{"Console", "PRESS1"}, NameCase{" Console ", "PRESS1"},
                      NameCase{"MS Sans Serif", "PRESS1"}, NameCase{"abc", "PRESS1"},
                      NameCase{" ab ", "PRESS1"}, NameCase{"term?01", "PRESS1"},
                      NameCase{"term\xC3\xBF"
                               "01",
                               "PRESS1"},
                      NameCase{"abcd", "ABCD"}, NameCase{"estacao-07", "ESTACAO-07"},
                      // A usable name is kept as read, blanks included.
                      NameCase{" desk7 ", " DESK7 "}, NameCase{"console2", "CONSOLE2"}));

// computerName must be non-empty, at most 15 characters and free of dots, so a host name with a
// domain part would fail.
TEST(Workstation, ComputerNameIsShortHostName) {
    const QString name = platform::system::computerName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 15);
    EXPECT_FALSE(name.contains(u'.'));
}

// workstationName reads ClientName through environmentVariable. Both "Console" and an unset
// variable fall back to the upper-cased computer name.
TEST(Workstation, StationNameReadsClientNameFromEnvironment) {
    qputenv("ClientName", "thin-client-12");
    EXPECT_EQ(platform::system::environmentVariable(QStringLiteral("ClientName")),
              QStringLiteral("thin-client-12"));
    EXPECT_EQ(platform::system::workstationName(), QStringLiteral("THIN-CLIENT-12"));
    qputenv("ClientName", "Console");
    EXPECT_EQ(platform::system::workstationName(), platform::system::computerName().toUpper());
    qunsetenv("ClientName");
    EXPECT_EQ(platform::system::workstationName(), platform::system::computerName().toUpper());
}

}  // namespace
