// Broken printer streams: what can be drawn is drawn, what was refused is listed, and nothing
// crashes or grows past the renderer's bounds.
#include "platform/zpl/ZplParser.h"
#include "platform/zpl/ZplRenderer.h"
#include "tests/platform/zpl/LeitorZbar.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdint>

// Declared here so the tests can drive the fuzz entry from fuzz_zpl.cpp directly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

using platform::zpl::RenderedLabel;
using platform::zpl::renderZpl;

namespace {

// True when any refusal message of the label contains the given text.
bool lista(const RenderedLabel& l, const char* trecho) {
    for (const QString& r : l.refused) {
        if (r.contains(QString::fromUtf8(trecho))) {
            return true;
        }
    }
    return false;
}

// Total pixels over all pictures, summed in 64 bits so that large labels do not overflow int.
qint64 pixels(const std::vector<RenderedLabel>& labels) {
    qint64 n = 0;
    for (const auto& l : labels) {
        n += qint64(l.image.width()) * l.image.height();
    }
    return n;
}

// Without ^XZ the label is still drawn, flagged as unterminated and listed. The second box, 5 dots
// at 50,50, makes the ink run from 10 to 54, a 45-dot square.
TEST(ZplMalformado, UnterminatedLabelIsDrawnAndSaysSo) {
    const auto labels = renderZpl("^XA^PW200^LL200^FO10,10^GB10,10,10^FS^FO50,50^GB5,5,5", 203);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_FALSE(labels[0].terminated);
    EXPECT_TRUE(lista(labels[0], "^XZ missing"));
    EXPECT_EQ(tinta(labels[0].image), QRect(10, 10, 45, 45));  // both boxes, the last unclosed
}

// At 600 dpi each oversize value is cut. The picture stays within kMaxPixels and 8.5 inches of
// width, each cut command is listed, and the box still puts ink near its origin.
TEST(ZplMalformado, HugeSizesAreCutAndListed) {
    const auto labels = renderZpl(
        "^XA^PW99999^LL99999^FO10,10^GB99999,99999,99999^FS^FO0,0^A0N,99999,99999^FDX^FS"
        "^FO5,5^BY99^BCN,99999^FD123^FS^XZ",
        600);
    ASSERT_EQ(labels.size(), 1u);
    const RenderedLabel& l = labels[0];
    EXPECT_LE(qint64(l.image.width()) * l.image.height(), platform::zpl::kMaxPixels);
    EXPECT_LE(l.image.width(), static_cast<int>(8.5 * 600));
    EXPECT_TRUE(lista(l, "^PW"));
    EXPECT_TRUE(lista(l, "^LL"));
    EXPECT_TRUE(lista(l, "^GB"));
    EXPECT_TRUE(escuro(l.image, 20, 20));
}

// Negative ^FO values are held at 0 and reported as out of range.
TEST(ZplMalformado, NegativePositionsAreHeldAtTheEdge) {
    const auto labels = renderZpl("^XA^PW200^LL200^FO-50,-20^GB10,10,10^FS^XZ", 203);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(tinta(labels[0].image), QRect(0, 0, 10, 10));
    EXPECT_TRUE(lista(labels[0], "out of range"));
}

// EAN-13 refuses letters and the interleaved code refuses ABC. Both refusals are listed with their
// data, and the box between them is the only ink.
TEST(ZplMalformado, InvalidBarcodeDataIsListedAndTheRestDrawn) {
    const auto labels = renderZpl(
        "^XA^PW400^LL200^FO50,20^BEN,80^FDNOT DIGITS^FS^FO10,150^GB20,20,20^FS"
        "^FO100,20^B2N,80^FDABC^FS^XZ",
        203);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(lista(labels[0], "NOT DIGITS"));
    EXPECT_TRUE(lista(labels[0], "ABC"));
    EXPECT_EQ(tinta(labels[0].image), QRect(10, 150, 20, 20));
}

// A stream with no ^XA still returns one picture, whose refusals say there was no label and that
// text lay outside ^XA.
TEST(ZplMalformado, NoLabelAtAllGivesOnePictureWithTheReason) {
    const auto labels = renderZpl("hello printer", 203);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_TRUE(lista(labels[0], "no label"));
    EXPECT_TRUE(lista(labels[0], "outside ^XA"));
    EXPECT_FALSE(labels[0].image.isNull());
}

TEST(ZplMalformado, OneMegabyteOfJunkStaysWithinBounds) {
    // A fixed seed makes the random megabyte the same on every run.
    QRandomGenerator rng(20);
    QByteArray lixo(1 << 20, '\0');
    for (char& c : lixo) {
        c = static_cast<char>(rng.bounded(256));
    }
    auto labels = renderZpl(lixo, 203);
    EXPECT_LE(pixels(labels), platform::zpl::kMaxStreamPixels + platform::zpl::kMaxPixels);

    // The same megabyte made of label openings and fields.
    QByteArray campos;
    // Label openings are never closed here. The label count must stay within kMaxLabels, and the
    // cap must be reported on the last picture or the first.
    while (campos.size() < (1 << 20)) {
        campos += "^XA^PW9000^LL9000^FO1,1^GB30000,30000,2^FS^FO5,5^A0N,50^FDJUNK^FS";
    }
    labels = renderZpl(campos, 203);
    EXPECT_LE(static_cast<int>(labels.size()), platform::zpl::kMaxLabels);
    EXPECT_LE(pixels(labels), platform::zpl::kMaxStreamPixels + platform::zpl::kMaxPixels);
    EXPECT_TRUE(lista(labels.back(), "not drawn") || lista(labels.front(), "more than"));
    for (const auto& l : labels) {
        EXPECT_LE(l.refused.size(), platform::zpl::kMaxRefusals + 3);
    }
}

// The fuzz entry and the renderer driven by bounded random streams built from printer
// commands, so that every build exercises them.
TEST(ZplMalformado, RandomCommandStreams) {
    // Fragments joined at random into streams shaped like ZPL, including a lone high byte, an
    // ^FH-style escape and a line break.
    static const char* const pecas[] = {
        "^XA", "^XZ", "^FO",   "^FT", "^A0N,", "^ADR,", "^CF0,", "^FB",   "^FD", "^FS", "^FH",
        "^FR", "^GB", "^GC",   "^GD", "^GE",   "^BY",   "^BCN,", "^BEN,", "^B2", "^B3", "^BQN,2,",
        "^BX", "^LH", "^LL",   "^PW", "^POI",  "^PQ",   "^CI28", "^FW",   "~SD", "^FX", ",",
        "-1",  "0",   "99999", "12",  "\xC3",  "_4",    "\\&",   "Y",     "N",   "ABC", " "};
    QRandomGenerator rng(7);
    // 300 streams of 1 to 59 pieces each. Every stream must pass the fuzz bounds and render at
    // least one picture, at 203 and 600 dpi in turn.
    for (int i = 0; i < 300; ++i) {
        QByteArray s;
        const int n = rng.bounded(1, 60);
        for (int k = 0; k < n; ++k) {
            s += pecas[rng.bounded(static_cast<int>(std::size(pecas)))];
        }
        ASSERT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.constData()),
                                         static_cast<size_t>(s.size())),
                  0);
        const auto labels = renderZpl(s, i % 2 == 0 ? 203 : 600);
        ASSERT_FALSE(labels.empty()) << s.toStdString();
    }
}

}  // namespace
