/*
 * Tests the scale frame texts, the frame generator, the weight-list and format parsers, and the
 * reader packet helpers. scaleFrameText renders one weight step in the chosen format, padded with
 * spaces or cut to `length` when that is non-zero. ScaleFrameGenerator walks the weight list,
 * emitting each frame framesPerWeight times. When startCode and endCode are non-zero, it wraps
 * each frame in those bytes. When the list ends, it returns an empty optional, or starts over if
 * repeat is set.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "sim/ScaleFrames.h"

namespace {

using namespace sim;

struct FrameCase {
    const char* name;
    ScaleFormat format;
    WeightStep step;
    int length;
    const char* text;
};

// Makes gtest name a failing parameter by its case name instead of dumping the struct bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class ScaleFrameTextTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ScaleFrameTextTest, Formats) {
    const FrameCase& c = GetParam();
    ScaleOptions o;
    o.format = c.format;
    o.length = c.length;
    // 12 is the sequence number, which shows only in the Sequence format as "0012".
    EXPECT_EQ(scaleFrameText(o, c.step, 12), QString::fromLatin1(c.text));
}

// In the Positional format, E marks stable and O unstable, and 12.5 kg becomes "012500", with a
// minus sign taking the first digit place. Bracketed shows three decimals, with U for unstable. A
// length of 14 pads with spaces, and a length of 8 cuts the text after "E 001000".
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleFrameTextTest,
    ::testing::Values(
        FrameCase{"positional_stable", ScaleFormat::Positional, {12.5, true}, 0, "E 012500 kg"},
        FrameCase{"positional_unstable", ScaleFormat::Positional, {0.35, false}, 0, "O 000350 kg"},
        FrameCase{"positional_negative", ScaleFormat::Positional, {-1.2, true}, 0, "E -01200 kg"},
        FrameCase{"positional_padded", ScaleFormat::Positional, {1, true}, 14, "E 001000 kg   "},
        FrameCase{"positional_cut", ScaleFormat::Positional, {1, true}, 8, "E 001000"},
        FrameCase{"bracketed_stable", ScaleFormat::Bracketed, {12.5, true}, 0, "[12.500]"},
        FrameCase{"bracketed_unstable", ScaleFormat::Bracketed, {12.5, false}, 0, "[U12.500]"},
        FrameCase{"sequence", ScaleFormat::Sequence, {12.5, true}, 0, "0012 012500"}));

TEST(ScaleFrameGenerator, FramesPerWeightSequenceAndEnd) {
    ScaleOptions o;
    o.format = ScaleFormat::Sequence;
    o.weights = {{1, true}, {2, true}};
    o.framesPerWeight = 2;
    o.repeat = false;
    o.startCode = 2;
    o.endCode = 13;
    ScaleFrameGenerator g(o);
    // Start code 2 and end code 13 become the bytes "\x02" and "\r" around each frame. Both frames
    // of the first weight carry number 0001, so the number advances per weight, not per frame.
    EXPECT_EQ(g.next(), QByteArray("\x02"
                                   "0001 001000\r"));
    EXPECT_EQ(g.next(), QByteArray("\x02"
                                   "0001 001000\r"));
    EXPECT_EQ(g.next(), QByteArray("\x02"
                                   "0002 002000\r"));
    EXPECT_EQ(g.next(), QByteArray("\x02"
                                   "0002 002000\r"));
    // With repeat off, the generator ends after the last frame of the last weight.
    EXPECT_FALSE(g.next().has_value());
}

TEST(ScaleFrameGenerator, RepeatsListWithoutFraming) {
    ScaleOptions o;
    o.weights = {{1, true}, {2, false}};
    // Zero codes leave frames unwrapped. This case also relies on the defaults of the Positional
    // format, one frame per weight and repeating.
    o.startCode = 0;
    o.endCode = 0;
    ScaleFrameGenerator g(o);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(g.next(), QByteArray("E 001000 kg"));
        EXPECT_EQ(g.next(), QByteArray("O 002000 kg"));
    }
}

TEST(ScaleOptionsText, ParsesWeightListsAndFormats) {
    // A trailing "u" marks a weight unstable, while a plain "0" is stable. A decimal comma with a
    // unit, and an empty list, are both refused.
    const auto list = parseWeightList(QStringLiteral("12.5, 13u,0"));
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value().size(), 3u);
    EXPECT_EQ(list.value()[1].kilograms, 13.0);
    EXPECT_FALSE(list.value()[1].stable);
    EXPECT_TRUE(list.value()[2].stable);
    EXPECT_FALSE(parseWeightList(QStringLiteral("12,5kg")).ok());
    EXPECT_FALSE(parseWeightList(QString()).ok());
    EXPECT_TRUE(parseScaleFormat(QStringLiteral("bracketed")).ok());
    EXPECT_FALSE(parseScaleFormat(QStringLiteral("toledo")).ok());
}

TEST(ReaderPacket, TwentyFiveCharactersInReadingLayout) {
    const QString p = readerPacket(1234, 987, u'R', u'1', 12);
    EXPECT_EQ(p, QStringLiteral("0000012340000000987R1012%"));
    EXPECT_EQ(p.size(), 25);
    // readingText yields the same 25-character packet followed by the third number and "g".
    EXPECT_EQ(readingText(1234, 987, 12340, 12), QStringLiteral("0000012340000000987R1012%12340g"));
}

}  // namespace
