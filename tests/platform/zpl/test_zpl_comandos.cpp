// One ZPL snippet per command, each checked by what can be measured in its picture: where ink
// lies, how large the picture is, what a scanner reads from its barcodes.
#include "platform/zpl/ZplRenderer.h"
#include "tests/platform/zpl/LeitorZbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using platform::zpl::RenderedLabel;
using platform::zpl::renderZpl;

namespace {

// Renders a snippet at the given dpi (203 unless told otherwise), expects exactly one label and
// returns the first.
RenderedLabel desenhar(const char* zpl, int dpi = 203) {
    auto labels = renderZpl(QByteArray(zpl), dpi);
    EXPECT_EQ(labels.size(), 1u);
    return labels.front();
}

// Gives the decoded text when zbar finds exactly one barcode, otherwise a marker such as "<0
// codes>", so a failed comparison shows how many were found.
QString lido(const RenderedLabel& l) {
    const auto codigos = lerCodigos(l.image);
    return codigos.size() == 1 ? codigos.front().dados
                               : QStringLiteral("<%1 codes>").arg(codigos.size());
}

// One table row: the test name, the ZPL stream, and the checks run on its rendered label.
struct Caso {
    const char* nome;
    const char* zpl;
    std::function<void(const RenderedLabel&)> verificar;
};

// Prints only the name so each parameter shows readably in gtest output.
void PrintTo(const Caso& c, std::ostream* os) {
    *os << c.nome;
}

// At the 203 dpi used by the table, ^FO and ^GB values are dots and map straight to pixels.
const Caso kCasos[] = {
    {"PW_LL_size", "^XA^PW400^LL300^FO10,10^GB10,10,10^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(l.image.size(), QSize(400, 300)); }},
    {"GB_border_pixels", "^XA^PW400^LL300^FO50,60^GB100,80,5^FS^XZ",
     [](const RenderedLabel& l) {
         // A 100 by 80 box at 50,60 spans x 50..149 and y 60..139. With thickness 5 the left edge
         // covers x 50..54, so 54 is ink and 55 is not.
         EXPECT_EQ(tinta(l.image), QRect(50, 60, 100, 80));
         EXPECT_TRUE(escuro(l.image, 54, 100));   // left edge, 5 dots thick
         EXPECT_FALSE(escuro(l.image, 55, 100));  // inside
         // The top edge likewise covers y 60..64.
         EXPECT_TRUE(escuro(l.image, 100, 64));
         EXPECT_FALSE(escuro(l.image, 100, 65));
         // The bottom-right border covers x 145..149 and y 135..139; 144,134 lies just inside it.
         EXPECT_TRUE(escuro(l.image, 145, 135));
         EXPECT_FALSE(escuro(l.image, 144, 134));
     }},
    {"GB_thickness_fills_small_box", "^XA^PW200^LL200^FO20,20^GB30,30,15^FS^XZ",
     [](const RenderedLabel& l) {
         // A thickness of 15 on a 30-dot box meets in the middle, so the box is solid and its
         // centre at 35,35 is ink.
         EXPECT_EQ(tinta(l.image), QRect(20, 20, 30, 30));
         EXPECT_TRUE(escuro(l.image, 35, 35));
     }},
    {"GB_rounded_corners", "^XA^PW300^LL300^FO50,50^GB100,100,10,B,8^FS^XZ",
     [](const RenderedLabel& l) {
         EXPECT_FALSE(escuro(l.image, 51, 51));  // the corner is cut round
         EXPECT_TRUE(escuro(l.image, 100, 52));  // the edge is there
     }},
    {"LH_shifts_fields", "^XA^PW200^LL200^LH20,30^FO10,10^GB10,10,10^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(tinta(l.image), QRect(30, 40, 10, 10)); }},
    {"FT_places_bottom_left", "^XA^PW200^LL200^FT50,100^GB20,30,20^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(tinta(l.image), QRect(50, 70, 20, 30)); }},
    {"PO_inverts_label", "^XA^PW200^LL100^POI^FO0,0^GB10,10,10^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(tinta(l.image), QRect(190, 90, 10, 10)); }},
    {"GC_circle", "^XA^PW300^LL300^FO50,50^GC100,5^FS^XZ",
     [](const RenderedLabel& l) {
         // ^GC100 is the diameter, so ink spans x 50..149 with a dot of slack for antialiasing.
         // With a border of 5 the top at 100,52 is ink and the centre stays empty.
         const QRect r = tinta(l.image);
         EXPECT_NEAR(r.left(), 50, 1);
         EXPECT_NEAR(r.right(), 149, 1);
         EXPECT_TRUE(escuro(l.image, 100, 52));
         EXPECT_FALSE(escuro(l.image, 100, 100));
     }},
    {"GE_ellipse", "^XA^PW300^LL300^FO20,40^GE200,100,4^FS^XZ",
     [](const RenderedLabel& l) {
         // The ellipse is 200 wide and 100 tall. Its centre, 20+100 by 40+50 = 120,90, is left
         // white by the 4-dot border.
         const QRect r = tinta(l.image);
         EXPECT_NEAR(r.width(), 200, 2);
         EXPECT_NEAR(r.height(), 100, 2);
         EXPECT_FALSE(escuro(l.image, 120, 90));
     }},
    {"GD_right_and_left_leaning",
     "^XA^PW300^LL300^FO10,10^GD100,100,6,B,R^FS"
     "^FO150,10^GD100,100,6,B,L^FS^XZ",
     [](const RenderedLabel& l) {
         // In the box at 10..109, R draws the line from bottom left to top right, so the top-left
         // corner 12,12 stays white.
         EXPECT_TRUE(escuro(l.image, 12, 108));  // '/' starts bottom left
         EXPECT_TRUE(escuro(l.image, 107, 12));  // and ends top right
         EXPECT_FALSE(escuro(l.image, 12, 12));
         // The L line in the box at x 150 runs from top left down to bottom right, so the
         // bottom-left corner is white.
         EXPECT_TRUE(escuro(l.image, 152, 12));  // '\' starts top left
         EXPECT_FALSE(escuro(l.image, 152, 108));
     }},
    {"FR_reverses_over_black",
     "^XA^PW300^LL200^FO50,50^GB200,100,100^FS"
     "^FO100,80^FR^GB50,40,40^FS^XZ",
     [](const RenderedLabel& l) {
         // The ^FR box at 100..149 by 80..119 is drawn reversed over the solid 200 by 100 box, so
         // the overlap turns white. 60,60 lies under the first box only.
         EXPECT_FALSE(escuro(l.image, 120, 100));  // white where both are
         EXPECT_TRUE(escuro(l.image, 60, 60));
     }},
    {"FR_text_white_on_black",
     "^XA^PW400^LL200^FO20,20^GB360,100,100^FS"
     "^FO40,40^A0N,60,60^FR^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) {
         // Counts white pixels along y 75, a row that crosses the 60-dot letters placed at y 40.
         int brancos = 0;
         for (int x = 40; x < 300; ++x) {
             brancos += escuro(l.image, x, 75) ? 0 : 1;
         }
         EXPECT_GT(brancos, 10);  // the letters show white through the black box
     }},
    {"LR_reverses_all_fields",
     "^XA^PW300^LL200^LRY^FO50,50^GB100,100,100^FS"
     "^FO75,75^GB50,50,50^FS^XZ",
     [](const RenderedLabel& l) {
         // With ^LRY every field reverses. The solid outer box paints black, and the inner 50-dot
         // box at 75..124 flips its area back to white.
         EXPECT_TRUE(escuro(l.image, 60, 60));
         EXPECT_FALSE(escuro(l.image, 100, 100));
     }},
    {"A0_text_at_FO", "^XA^PW600^LL300^FO100,100^A0N,40,40^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) {
         // The first glyph may start up to 6 dots right of the origin because of side bearing.
         // Five letters in a 40-dot cell are loosely bounded to 80..160 dots wide.
         const QRect r = tinta(l.image);
         EXPECT_GE(r.left(), 100);
         EXPECT_LE(r.left(), 106);
         EXPECT_GE(r.top(), 100);
         EXPECT_NEAR(r.height(), 29, 4);  // capitals are about 0.73 of the cell height
         EXPECT_GT(r.width(), 80);
         EXPECT_LT(r.width(), 160);
     }},
    {"FT_text_baseline", "^XA^PW600^LL300^FT100,150^A0N,40,40^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_NEAR(tinta(l.image).bottom(), 149, 1); }},
    {"A0_width_stretches",
     "^XA^PW800^LL300^FO10,10^A0N,40,40^FDWIDE^FS"
     "^FO10,100^A0N,40,80^FDWIDE^FS^XZ",
     [](const RenderedLabel& l) {
         // Both lines print WIDE at a 40-dot height. The second doubles the width argument, so its
         // ink should be about twice as wide and just as tall.
         const QRect n = tinta(l.image, QRect(0, 0, 800, 90));
         const QRect w = tinta(l.image, QRect(0, 90, 800, 100));
         EXPECT_NEAR(double(w.width()) / n.width(), 2.0, 0.15);
         EXPECT_NEAR(w.height(), n.height(), 1);
     }},
    {"A_rotation_R", "^XA^PW600^LL600^FO100,100^A0R,40,40^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) {
         // R turns the text a quarter turn, so the ink is more than twice as tall as it is wide,
         // with its top within 6 dots of the origin.
         const QRect r = tinta(l.image);
         EXPECT_GT(r.height(), 2 * r.width());
         EXPECT_GE(r.left(), 100);
         EXPECT_GE(r.top(), 100);
         EXPECT_LE(r.top(), 106);
     }},
    {"A_rotation_I", "^XA^PW600^LL600^FO100,100^A0I,40,40^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) {
         const QRect r = tinta(l.image);
         EXPECT_GT(r.width(), 2 * r.height());
         EXPECT_GE(r.top(), 100);
         EXPECT_LE(r.bottom(), 141);
     }},
    {"A_rotation_B", "^XA^PW600^LL600^FO100,100^A0B,40,40^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) {
         // B turns the text the other way, so the ink is tall and starts within 10 dots right of
         // the origin.
         const QRect r = tinta(l.image);
         EXPECT_GT(r.height(), 2 * r.width());
         EXPECT_GE(r.left(), 100);
         EXPECT_LE(r.left(), 110);
     }},
    {"FW_default_rotation", "^XA^PW600^LL600^FWR^FO100,100^A0,40,40^FDHELLO^FS^XZ",
     [](const RenderedLabel& l) {
         // ^A0 given without an orientation takes the ^FWR default, which gives the same tall ink
         // as an explicit R.
         const QRect r = tinta(l.image);
         EXPECT_GT(r.height(), 2 * r.width());
     }},
    {"CF_default_font", "^XA^PW800^LL400^CF0,80^FO10,10^FDHI^FS^CF0,20^FO10,200^FDHI^FS^XZ",
     [](const RenderedLabel& l) {
         // ^CF sets the font height used by a following ^FD that has no ^A. Heights 80 and 20
         // should give ink heights in a ratio of about 4 to 1.
         const QRect grande = tinta(l.image, QRect(0, 0, 800, 150));
         const QRect pequeno = tinta(l.image, QRect(0, 150, 800, 250));
         EXPECT_NEAR(double(grande.height()) / pequeno.height(), 4.0, 0.5);
     }},
    {"A_bitmap_font_scales",
     "^XA^PW800^LL400^FO10,10^ADN,18,10^FDABC^FS"
     "^FO10,200^ADN,36,20^FDABC^FS^XZ",
     [](const RenderedLabel& l) {
         // ^AD is a bitmap font. Doubling its height and width should double the text width, and
         // the font must not be refused.
         const QRect um = tinta(l.image, QRect(0, 0, 800, 150));
         const QRect dois = tinta(l.image, QRect(0, 150, 800, 250));
         EXPECT_NEAR(double(dois.width()) / um.width(), 2.0, 0.25);
         EXPECT_TRUE(l.refused.isEmpty()) << l.refused.join(u'\n').toStdString();
     }},
    {"FB_wraps_and_centres",
     "^XA^PW600^LL400^FO100,50^A0N,30,30^FB400,3,0,C"
     "^FDONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN^FS^XZ",
     [](const RenderedLabel& l) {
         // ^FB400,3,0,C wraps into at most 3 centred lines of a 400-dot block starting at x 100.
         // So the ink stays within 100..500, is taller than two lines, ends before three 30-dot
         // lines plus slack, and centres near x 300.
         const QRect r = tinta(l.image);
         EXPECT_GE(r.left(), 100);
         EXPECT_LE(r.right(), 500);
         EXPECT_GT(r.height(), 60);  // more than two lines
         EXPECT_LE(r.bottom(), 50 + 3 * 30 + 8);
         EXPECT_NEAR((r.left() + r.right()) / 2.0, 300, 30);
     }},
    {"FB_right_justified", "^XA^PW600^LL200^FO100,50^A0N,30,30^FB400,1,0,R^FDEND^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_NEAR(tinta(l.image).right(), 499, 5); }},
    {"FB_line_break", "^XA^PW600^LL300^FO100,50^A0N,30,30^FB400,2,10,L^FDA\\&B^FS^XZ",
     [](const RenderedLabel& l) {
         // The \& in the field data breaks the line. Two single letters with 10 extra dots of
         // spacing sit 40 dots apart, so the ink is tall and narrow.
         const QRect r = tinta(l.image);
         EXPECT_GT(r.height(), 50);  // two lines, 40 dots apart
         EXPECT_LT(r.width(), 40);
     }},
    {"FX_comment_ignored", "^XA^PW200^LL200^FO10,10^FXa comment, 99,99^GB10,10,10^FS^XZ",
     [](const RenderedLabel& l) {
         // Everything after ^FX up to the next command is comment text. Its numbers therefore do
         // not move the box, and nothing is refused.
         EXPECT_EQ(tinta(l.image), QRect(10, 10, 10, 10));
         EXPECT_TRUE(l.refused.isEmpty());
     }},
    {"BC_code128_reads_back", "^XA^PW600^LL300^FO60,50^BY2^BCN,100,Y,N,N^FD0001234500701^FS^XZ",
     [](const RenderedLabel& l) {
         // The Code 128 must read back. With interpretation Y the printed digits push the ink
         // below the bars, which end at 50 + 100 - 1 = 149.
         EXPECT_EQ(lido(l), QStringLiteral("0001234500701"));
         EXPECT_GE(tinta(l.image).left(), 60);
         EXPECT_GE(tinta(l.image).top(), 50);
         EXPECT_GT(tinta(l.image).bottom(), 150 + 5);  // the interpretation line below
     }},
    {"BC_without_interpretation", "^XA^PW600^LL300^FO60,50^BY2^BCN,100,N^FDABC-123^FS^XZ",
     [](const RenderedLabel& l) {
         // With interpretation N the ink stops at the bottom of the bars: 50 + 100 - 1 = 149.
         EXPECT_EQ(lido(l), QStringLiteral("ABC-123"));
         EXPECT_EQ(tinta(l.image).bottom(), 149);
     }},
    {"BY_module_width",
     "^XA^PW900^LL400^FO60,20^BY2^BCN,50,N^FD12345678^FS"
     "^FO60,200^BY4^BCN,50,N^FD12345678^FS^XZ",
     [](const RenderedLabel& l) {
         // The same data at module widths 2 and 4, so the second symbol is exactly twice as wide
         // as the first. The bars are 50 dots tall.
         const QRect a = tinta(l.image, QRect(0, 0, 900, 150));
         const QRect b = tinta(l.image, QRect(0, 150, 900, 250));
         EXPECT_EQ(b.width() + 4, 2 * (a.width() + 2));
         EXPECT_EQ(a.height(), 50);
     }},
    {"BC_rotated_R", "^XA^PW400^LL700^FO100,60^BY2^BCR,100,N^FDROTATED^FS^XZ",
     [](const RenderedLabel& l) {
         // Rotated with R, the 100-dot bar height becomes the ink width, starting at x 100.
         const QRect r = tinta(l.image);
         EXPECT_EQ(r.width(), 100);
         EXPECT_EQ(r.left(), 100);
         EXPECT_EQ(lido(l), QStringLiteral("ROTATED"));
     }},
    {"FH_hex_escapes", "^XA^PW600^LL300^FO60,50^BY2^BCN,80,N^FH^FD_41_42C^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(lido(l), QStringLiteral("ABC")); }},
    {"BE_ean13_check_digit", "^XA^PW600^LL300^FO80,50^BY2^BEN,100,Y,N^FD590123412345^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(lido(l), QStringLiteral("5901234123457")); }},
    {"B2_interleaved", "^XA^PW600^LL300^FO60,50^BY2^B2N,100,Y,N,N^FD12345670^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(lido(l), QStringLiteral("12345670")); }},
    {"B3_code39", "^XA^PW800^LL300^FO60,50^BY2^B3N,N,100,Y,N^FDCODE39^FS^XZ",
     [](const RenderedLabel& l) { EXPECT_EQ(lido(l), QStringLiteral("CODE39")); }},
    {"BQ_qr_code", "^XA^PW400^LL400^FO60,60^BQN,2,5^FDQA,Caixa 0001234500701^FS^XZ",
     [](const RenderedLabel& l) {
         // The "QA," prefix is taken as field options, so only the text after it reads back.
         // Magnification 5 makes each module 5 dots.
         EXPECT_EQ(lido(l), QStringLiteral("Caixa 0001234500701"));
         EXPECT_EQ(tinta(l.image).width() % 5, 0);  // whole modules of 5 dots
     }},
    {"BX_data_matrix_size", "^XA^PW400^LL400^FO60,60^BXN,6,200^FD12345^FS^XZ",
     [](const RenderedLabel& l) {
         // "12345" fits the smallest symbol, 10 by 10 modules of 6 dots.
         EXPECT_EQ(tinta(l.image), QRect(60, 60, 60, 60));
     }},
    {"CI28_utf8_one_glyph",
     "^XA^CI28^PW600^LL200^FO10,10^A0N,40,40^FD\xC3\x87^FS"
     "^CI0^FO10,100^A0N,40,40^FD\xC3\x87^FS^XZ",
     [](const RenderedLabel& l) {
         // The same two bytes: one letter in UTF-8, two in the 8-bit set.
         const QRect utf8 = tinta(l.image, QRect(0, 0, 600, 90));
         // In the 8-bit set the two bytes print as two glyphs, so that line's ink must be more
         // than 1.5 times as wide.
         const QRect latin = tinta(l.image, QRect(0, 90, 600, 110));
         EXPECT_GT(latin.width(), utf8.width() * 3 / 2);
     }},
    {"PQ_copies", "^XA^PW100^LL100^PQ3^XZ", [](const RenderedLabel& l) { EXPECT_EQ(l.copies, 3); }},
    {"tilde_commands", "~SD15^XA^PW200^LL200^FO10,10^GB10,10,10^FS^XZ~JX",
     [](const RenderedLabel& l) {
         // ~SD is accepted silently. The ~JX after ^XZ is the only refusal, and it is attached to
         // this label.
         EXPECT_EQ(tinta(l.image), QRect(10, 10, 10, 10));
         ASSERT_EQ(l.refused.size(), 1);
         EXPECT_TRUE(l.refused.first().contains(QStringLiteral("~JX")));
     }},
    {"unknown_command_listed_rest_drawn", "^XA^PW200^LL200^ZZ12^FO10,10^GB10,10,10^FS^XZ",
     [](const RenderedLabel& l) {
         // The unknown ^ZZ12 is listed with its command name first, and the box is still drawn.
         EXPECT_EQ(tinta(l.image), QRect(10, 10, 10, 10));
         ASSERT_EQ(l.refused.size(), 1);
         EXPECT_TRUE(l.refused.first().startsWith(QStringLiteral("^ZZ")));
     }},
};

class ComandosZpl : public ::testing::TestWithParam<Caso> {};

// Each row's snippet is rendered at 203 dpi. Its checks run only when a picture was made.
TEST_P(ComandosZpl, MeasuredInThePicture) {
    const RenderedLabel l = desenhar(GetParam().zpl);
    ASSERT_FALSE(l.image.isNull());
    GetParam().verificar(l);
}

// Each test is named after its table row.
INSTANTIATE_TEST_SUITE_P(Tabela, ComandosZpl, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nome); });

// Without ^PW the picture is four inches wide (dpi * 4 dots) and at least half an inch tall.
TEST(ResolucaoZpl, DefaultWidthIsFourInchesAtEachResolution) {
    for (int dpi : {203, 300, 600}) {
        const RenderedLabel l = desenhar("^XA^FO10,10^GB10,10,10^FS^XZ", dpi);
        EXPECT_EQ(l.image.width(), dpi * 4) << dpi;
        EXPECT_GE(l.image.height(), dpi / 2) << dpi;
    }
}

// Codes 1, 2 and 3 give 203, 300 and 600 dpi. The unlisted code "4" gives 203.
TEST(ResolucaoZpl, ResolutionCodes) {
    EXPECT_EQ(platform::zpl::dpiForResolutionCode(QStringLiteral("1")), 203);
    EXPECT_EQ(platform::zpl::dpiForResolutionCode(QStringLiteral("2")), 300);
    EXPECT_EQ(platform::zpl::dpiForResolutionCode(QStringLiteral("3")), 600);
    EXPECT_EQ(platform::zpl::dpiForResolutionCode(QStringLiteral("4")), 203);
}

// Each ^XA..^XZ pair yields its own picture, in stream order, sized by its own ^PW and ^LL.
TEST(ResolucaoZpl, SeveralLabelsGiveSeveralPictures) {
    const auto labels = renderZpl("^XA^PW100^LL50^XZ\n^XA^PW200^LL80^XZ", 203);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].image.size(), QSize(100, 50));
    EXPECT_EQ(labels[1].image.size(), QSize(200, 80));
}

}  // namespace
