/*
 * Checks conversion between doubles and text with a chosen decimal separator. textToFloat returns
 * nullopt rather than a partial value whenever the text is not a whole number in that format.
 * floatToText writes a general form precise enough that the two round-trip. A process-wide
 * separator, comma by default, serves calls that pass none.
 */
#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <ostream>

#include "platform/system/NumberFormat.h"

namespace {

using platform::system::floatToText;
using platform::system::textToFloat;

struct ConversionCase {
    const char* text;
    char separator;
    std::optional<double> expected;
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << '"' << c.text << "\" with '" << c.separator << '\'';
}

class TextToFloatTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(TextToFloatTest, Converts) {
    const ConversionCase& c = GetParam();
    const auto value = textToFloat(QString::fromLatin1(c.text), QChar(c.separator));
    EXPECT_EQ(value, c.expected);
}

// Accepted: surrounding spaces, leading zeros, a plus sign, a separator with digits on only one
// side, and an exponent in either case. Rejected: the other separator, digit grouping, inner
// spaces, a leading tab, overflow to infinity, a doubled sign, hex and INF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToFloatTest,
    ::testing::Values(
        ConversionCase{"12,5", ',', 12.5}, ConversionCase{"12.5", ',', std::nullopt},
        ConversionCase{"12.5", '.', 12.5}, ConversionCase{"12,5", '.', std::nullopt},
        ConversionCase{"  0012 ", ',', 12.0}, ConversionCase{"+7", ',', 7.0},
        ConversionCase{"-0,25", ',', -0.25}, ConversionCase{",5", ',', 0.5},
        ConversionCase{"3,", ',', 3.0}, ConversionCase{"1,5E3", ',', 1500.0},
        ConversionCase{"2e-2", '.', 0.02}, ConversionCase{"1E", ',', std::nullopt},
        ConversionCase{"", ',', std::nullopt}, ConversionCase{"   ", ',', std::nullopt},
        ConversionCase{",", ',', std::nullopt}, ConversionCase{"1.234,5", ',', std::nullopt},
        ConversionCase{"12 50", ',', std::nullopt}, ConversionCase{"\t12", ',', std::nullopt},
        ConversionCase{"1e400", '.', std::nullopt}, ConversionCase{"--1", ',', std::nullopt},
        ConversionCase{"0x10", ',', std::nullopt}, ConversionCase{"INF", ',', std::nullopt}));

TEST(FloatToText, GeneralFormatWithSeparator) {
    EXPECT_EQ(floatToText(12.5, u','), QStringLiteral("12,5"));
    EXPECT_EQ(floatToText(12.5, u'.'), QStringLiteral("12.5"));
    EXPECT_EQ(floatToText(12500, u','), QStringLiteral("12500"));
    EXPECT_EQ(floatToText(0, u','), QStringLiteral("0"));
    EXPECT_EQ(floatToText(-0.001, u','), QStringLiteral("-0,001"));
    EXPECT_EQ(floatToText(0.00001, u','), QStringLiteral("0,00001"));
    // Plain notation holds down to 0,00001; from 1E-6 on, the output switches to exponent form
    // with an upper-case E.
    EXPECT_EQ(floatToText(0.000001, u','), QStringLiteral("1E-6"));
    EXPECT_EQ(floatToText(1.5e20, u','), QStringLiteral("1,5E20"));
    // As a double, 0.1 + 0.2 is not exactly 0.3, yet the text is "0.3", so the output is rounded
    // to fewer digits than an exact rendering needs.
    EXPECT_EQ(floatToText(0.1 + 0.2, u'.'), QStringLiteral("0.3"));
    // Fifteen significant digits still print in full, without an exponent.
    EXPECT_EQ(floatToText(123456789012345.0, u'.'), QStringLiteral("123456789012345"));
}

TEST(FloatToText, RoundTripsThroughTextToFloat) {
    for (const double v : {12.345, 0.5, 99999.999, 1e-3, 7.0}) {
        for (const QChar sep : {QChar(u','), QChar(u'.')}) {
            // EXPECT_EQ on doubles requires exact equality, so the text must keep enough digits to
            // give back the same value.
            EXPECT_EQ(textToFloat(floatToText(v, sep), sep), v) << v;
        }
    }
}

TEST(NumberFormat, DecimalCommaIsInForceByDefault) {
    // setDecimalSeparator changes state shared by the whole process, so the test sets the comma
    // back at the end.
    EXPECT_EQ(platform::system::decimalSeparator(), QChar(u','));
    EXPECT_EQ(textToFloat(QStringLiteral("1,25")), 1.25);
    platform::system::setDecimalSeparator(u'.');
    EXPECT_EQ(textToFloat(QStringLiteral("1.25")), 1.25);
    EXPECT_EQ(floatToText(1.25), QStringLiteral("1.25"));
    platform::system::setDecimalSeparator(u',');
}

}  // namespace
