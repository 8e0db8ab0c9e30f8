/*
 * Tests the text helpers: keeping only digits, 1-based substrings, and number parsing under the
 * current decimal separator. It also tests how the work folder path is built under the fixture's
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "peripherals/PastaTrabalho.h"
#include "peripherals/Texto.h"
#include "platform/system/NumberFormat.h"
#include "platform/system/TempFolder.h"
#include "tests/peripherals/PerifericosFixture.h"

namespace {

using namespace peripherals;

TEST(Texto, SomenteDigitos) {
    EXPECT_EQ(somenteDigitos(QStringLiteral("a1 2,3.4-5\r9")), QStringLiteral("123459"));
    EXPECT_EQ(somenteDigitos(QString()), QString());
    // Only ASCII digits are kept; Arabic-Indic digits are dropped.
    EXPECT_EQ(somenteDigitos(QStringLiteral("\u0661\u0662")), QString());  // other scripts' digits
}

// Positions are 1-based: copiar(t, 2, 3) is "bcd". A start of 0 or below counts as 1, and a count
// past the end is clipped. A start past the length, or a count of 0 or less, gives an empty
// string.
TEST(Texto, CopiarFollowsPositionRules) {
    const QString t = QStringLiteral("abcdef");
    EXPECT_EQ(copiar(t, 2, 3), QStringLiteral("bcd"));
    EXPECT_EQ(copiar(t, 0, 2), QStringLiteral("ab"));
    EXPECT_EQ(copiar(t, -5, 2), QStringLiteral("ab"));
    EXPECT_EQ(copiar(t, 5, 10), QStringLiteral("ef"));
    EXPECT_EQ(copiar(t, 7, 1), QString());
    EXPECT_EQ(copiar(t, 1, 0), QString());
    EXPECT_EQ(copiar(t, 1, -3), QString());
}

TEST(Texto, TextoParaNumeroUnderBothSeparators) {
    EXPECT_EQ(TextoParaNumero(QStringLiteral("0000012345"), -1), 12345);
    // With a comma decimal separator, dots group thousands, so "1.234.567,5" is 1234567.5. Invalid
    // text gives the default.
    EXPECT_EQ(TextoParaNumero(QStringLiteral("1.234.567,5"), -1), 1234567.5);
    EXPECT_EQ(TextoParaNumero(QStringLiteral("12a"), -1), -1);
    EXPECT_EQ(TextoParaNumero(QString(), 7), 7);
    platform::system::setDecimalSeparator(u'.');
    EXPECT_EQ(TextoParaNumero(QStringLiteral("0000012345"), -1), 12345);
    EXPECT_EQ(TextoParaNumero(QStringLiteral("1,234.5"), -1), 1234.5);
    // With a dot separator, a second dot makes the text invalid. The separator is then set back to
    // a comma for the tests that follow.
    EXPECT_EQ(TextoParaNumero(QStringLiteral("1.234.5"), -1), -1);
    platform::system::setDecimalSeparator(u',');
}

using PastaTrabalhoTest = PerifericosFixture;

TEST_F(PastaTrabalhoTest, SubfolderOfTemporaryFolderCreated) {
    const QString pasta = PastaTrabalho();
    // The work folder is the fixture's folder in native separators plus "/QUILDARO/", and it is
    // created on disk.
    EXPECT_EQ(pasta, QDir::toNativeSeparators(QDir(dir_.path()).absolutePath()) +
                         QStringLiteral("/QUILDARO/"));
    EXPECT_TRUE(QFileInfo(pasta).isDir());
}

TEST_F(PastaTrabalhoTest, ReserveFolderWithoutTemporaryFolder) {
    EXPECT_EQ(caminhoPastaTrabalho(QString()), PastaTrabalhoReserva());
    EXPECT_TRUE(PastaTrabalhoReserva().endsWith(QDir::separator()));
    qputenv("TMPDIR", dir_.filePath(QStringLiteral("gone")).toLocal8Bit());
    // With TMPDIR pointing at a folder that does not exist, the reserve folder is used. A given
    // "/t/" is joined as it is.
    EXPECT_EQ(caminhoPastaTrabalho(platform::system::temporaryFolder()), PastaTrabalhoReserva());
    EXPECT_EQ(caminhoPastaTrabalho(QStringLiteral("/t/")), QStringLiteral("/t/QUILDARO/"));
}

}  // namespace
