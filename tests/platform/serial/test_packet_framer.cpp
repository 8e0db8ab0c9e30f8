/*
 * Checks how PacketFramer cuts a byte stream into text packets by a start text and a stop text.
 * Each case sets both texts, feeds its chunks in order through feed and collects every packet
 * signal. A packet split over several reads must still come out once, and bytes outside start and
 * stop are dropped. Two further tests cover the bound on buffered bytes and reading straight from
 * an attached QIODevice.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>

#include <ostream>
#include <vector>

#include "platform/serial/PacketFramer.h"

namespace {

using platform::serial::PacketFramer;

struct FramerCase {
    const char* name;
    QString start;
    QString stop;
    std::vector<QByteArray> chunks;
    QStringList packets;
};

// Lets gtest name a failing case by its name field instead of printing its raw bytes.
void PrintTo(const FramerCase& c, std::ostream* os) {
    *os << c.name;
}

class PacketFramerTest : public ::testing::TestWithParam<FramerCase> {};

TEST_P(PacketFramerTest, CutsPackets) {
    const FramerCase& c = GetParam();
    PacketFramer framer;
    framer.setStartText(c.start);
    framer.setStopText(c.stop);
    QStringList received;
    QObject::connect(&framer, &PacketFramer::packet,
                     [&received](const QString& p) { received << p; });
    for (const QByteArray& chunk : c.chunks) {
        framer.feed(chunk);
    }
    EXPECT_EQ(received, c.packets);
}

// Single-character texts for the control codes 2, 3 and 13 that the cases use.
const QString STX(QChar(2));
const QString ETX(QChar(3));
const QString CR(QChar(13));

// With only a stop text, each stop ends a packet and the trailing "14" stays pending. With only a
// start text, a packet ends at the next start, so the final "c" is never emitted. With neither
// text, each read is a packet. The eight-bit case expects each byte to become the character of the
// same value.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacketFramerTest,
    ::testing::Values(
        FramerCase{"start_and_stop",
                   STX,
                   ETX,
                   {"\x02"
                    "abc\x03"},
                   {"abc"}},
        FramerCase{"bytes_outside_packets_dropped",
                   STX,
                   ETX,
                   {"xx\x02"
                    "abc\x03yy",
                    "zz\x02"
                    "d\x03"},
                   {"abc", "d"}},
        FramerCase{"packets_split_across_reads",
                   STX,
                   ETX,
                   {"\x02"
                    "ab",
                    "c\x03\x02"
                    "de",
                    "f\x03\x02"
                    "g"},
                   {"abc", "def"}},
        FramerCase{"texts_of_two_characters_split",
                   QStringLiteral("<<"),
                   QStringLiteral(">>"),
                   {"x<", "<12>", ">"},
                   {"12"}},
        FramerCase{"stop_only", {}, CR, {"12,5\r13", "\r14"}, {"12,5", "13"}},
        FramerCase{"start_only_ends_at_next_start",
                   STX,
                   {},
                   {"\x02"
                    "a\x02"
                    "b",
                    "\x02"
                    "c"},
                   {"a", "b"}},
        FramerCase{"neither_gives_each_read", {}, {}, {"ab", "cd"}, {"ab", "cd"}},
        FramerCase{"empty_packet", STX, ETX, {"\x02\x03"}, {""}},
        FramerCase{"eight_bit_text", STX, ETX, {"\x02\xe9\xff\x03"}, {QStringLiteral("é\u00ff")}},
        FramerCase{"stop_before_start_ignored",
                   STX,
                   ETX,
                   {"\x03\x02"
                    "a\x03"},
                   {"a"}}));

TEST(PacketFramer, PendingBytesStayBounded) {
    PacketFramer framer;
    framer.setStopText(QStringLiteral("\r"));
    // Caps how many bytes the framer keeps while waiting for a stop text.
    framer.setMaximumPending(16);
    QStringList received;
    QObject::connect(&framer, &PacketFramer::packet,
                     [&received](const QString& p) { received << p; });
    // These 1000 bytes hold no stop text and far exceed the bound of 16. At most 16 of them are
    // kept, so the packet ending in "yz" is at most 18 characters.
    framer.feed(QByteArray(1000, 'x'));
    framer.feed("yz\r");
    // At most the bound kept from before, plus what the last read brought.
    ASSERT_EQ(received.size(), 1);
    EXPECT_LE(received[0].size(), 16 + 2);
    EXPECT_TRUE(received[0].endsWith(QStringLiteral("yz")));
}

TEST(PacketFramer, ReadsFromAttachedDevice) {
    PacketFramer framer;
    framer.setStartText(QStringLiteral("\x02"));
    framer.setStopText(QStringLiteral("\x03"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // setDevice ties the framer to the buffer's readyRead. The signal is emitted by hand so the
    // framer reads without an event loop, and seek(0) rewinds over the bytes just written.
    framer.setDevice(&buffer);
    QSignalSpy spy(&framer, &PacketFramer::packet);
    buffer.write("\x02hello\x03");
    buffer.seek(0);
    emit buffer.readyRead();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("hello"));
    // Detaching with nullptr must stop reading, so a second readyRead yields no new packet.
    framer.setDevice(nullptr);
    buffer.seek(0);
    emit buffer.readyRead();
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
