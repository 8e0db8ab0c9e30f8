/*
 * Tests the database value helpers: day-count dates with the time of day as a fraction, null
 * values, conversions between float, integer, text and date kinds, number text that does not
 * depend on the locale, and the ordered key=value parameter list. Each test builds values through
 * the public factories and checks what the readers return.
 */
#include "platform/db/Value.h"
#include "platform/db/DbError.h"
#include "platform/db/ParameterList.h"
#include "tests/support/NumerosComVirgula.h"

#include <gtest/gtest.h>

using namespace platform::db;

TEST(Value, DayCountsStartAt1899_12_30AndKeepTheTimeAsFraction) {
    EXPECT_DOUBLE_EQ(toDayCount(QDateTime(QDate(1899, 12, 30), QTime(0, 0))).days, 0.0);
    // Worked number: 1899-12-30 to 1900-01-01 is two whole days, and noon adds half a day, giving
    // 2.5.
    EXPECT_DOUBLE_EQ(toDayCount(QDateTime(QDate(1900, 1, 1), QTime(12, 0))).days, 2.5);
    const QDateTime when(QDate(2026, 12, 15), QTime(23, 59, 59));
    EXPECT_EQ(fromDayCount(toDayCount(when)), when);
    // A value a hair below midnight rounds to the next day, not to 24:00:00.
    EXPECT_EQ(fromDayCount({45000.9999999999}), QDateTime(QDate(2023, 3, 16), QTime(0, 0)));
}

TEST(Value, NullReadsAsZeroEmptyAndNoDate) {
    const Value v;
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(v.asFloat(), 0);
    EXPECT_EQ(v.asInteger(), 0);
    EXPECT_EQ(v.asString(), QString());
    // Both a null QString and an empty literal yield a null Value, so reading text back cannot
    // tell them apart.
    EXPECT_TRUE(Value::fromString(QString()).isNull());
    EXPECT_TRUE(Value::fromString(QStringLiteral("")).isNull());
}

TEST(Value, ConversionsBetweenKinds) {
    EXPECT_EQ(Value::fromFloat(12.5).asString(), QStringLiteral("12.5"));
    EXPECT_EQ(Value::fromFloat(3.0).asString(), QStringLiteral("3"));
    EXPECT_EQ(Value::fromFloat(0.1 + 0.2).asString(), QStringLiteral("0.3"));
    // The conversion truncates toward zero, so -2.75 becomes -2 and not -3.
    EXPECT_EQ(Value::fromFloat(-2.75).asInteger(), -2);
    EXPECT_EQ(Value::fromString(QStringLiteral(" 42.5 ")).asFloat(), 42.5);
    EXPECT_THROW(Value::fromString(QStringLiteral("abc")).asFloat(), DbError);
    EXPECT_EQ(Value::fromDate({2.5}).asString(), QStringLiteral("01/01/1900 12:00:00"));
    // A whole day count prints as the date alone. A fractional one, as on the line above, also
    // prints the time.
    EXPECT_EQ(Value::fromDate({2}).asString(), QStringLiteral("01/01/1900"));
    EXPECT_EQ(Value::fromString(QStringLiteral("01/01/1900")).asDate().days, 2);
    EXPECT_EQ(Value::fromInteger(7).kind(), FieldType::Integer);
}

// Numbers become the same text whatever the process locale: labels, lookup keys and statements
// read them.
TEST(Value, NumberTextIgnoresTheProcessLocale) {
    NumerosComVirgula virgula;
    // The skip keeps the test from passing vacuously on a machine with only dot-decimal locales.
    if (!virgula.ativo()) {
        GTEST_SKIP() << "no comma-decimal locale is installed (./run setup generates pt_BR)";
    }
    const struct {
        double valor;
        const char* texto;
    } casos[] = {{12.5, "12.5"},
                 {-0.25, "-0.25"},
                 {0.1 + 0.2, "0.3"},
                 {1e-7, "0.0000001"},
                 {123456.789, "123456.789"},
                 {3, "3"},
                 {1.5e20, "150000000000000000000"}};
    for (const auto& c : casos) {
        EXPECT_EQ(plainNumber(c.valor), QLatin1String(c.texto)) << c.texto;
    }
    EXPECT_EQ(Value::fromFloat(12.5).asString(), QStringLiteral("12.5"));
    EXPECT_EQ(Value::fromString(QStringLiteral("12.5")).asFloat(), 12.5);
}

TEST(ParameterList, KeepsOrderAndComparesKeysWithoutCase) {
    // The blank line is dropped. The bare "X" becomes a key with an empty value, which gives three
    // entries.
    auto list = ParameterList::fromText(QStringLiteral("USER NAME=ana\r\nLANGUAGE=3\n\nX"));
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.value(QStringLiteral("language")), QStringLiteral("3"));
    EXPECT_EQ(list.value(QStringLiteral("missing")), QString());
    list.setValue(QStringLiteral("Language"), QStringLiteral("2"));
    list.setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    // Updating an existing key keeps its first spelling and its position. New keys are appended at
    // the end, and every line ends with "\n" even when the input used "\r\n".
    EXPECT_EQ(list.text(), QStringLiteral("USER NAME=ana\nLANGUAGE=2\nX=\nDEFAULT COMPANY=1"));
    list.remove(QStringLiteral("x"));
    EXPECT_FALSE(list.contains(QStringLiteral("X")));
}
