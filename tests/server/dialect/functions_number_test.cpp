/*
 * Checks the number functions of server::dialect: TO_CHAR with and without number format models,
 * the default number text, TO_NUMBER, ROUND and TRUNC. Most TO_CHAR cases are rows of a
 * value-parameterized suite, one FormatCase per call. The other tests loop over small local
 * tables. Every result goes through show(), which turns null into "null", quotes text and prints
 * numbers bare, so one string comparison covers the value and its kind. Expected failures are
 * matched by the exact error text that errorOf() returns.
 */
#include "functions_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace functions_test;
namespace fn = server::dialect;

namespace {

// One TO_CHAR call and its answer; a null format or nlsParams pointer means the argument is
// omitted, because opt() maps nullptr to std::nullopt.
struct FormatCase {
    Value value;
    const char* format;
    const char* nlsParams;
    // The expected text is written without the quotes that show() adds.
    const char* expected;  // nullptr: null
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to name a failing row as
// the SQL call. For example, the row with 1.5, '990D00' and ',.' prints as TO_CHAR(1.5, '990D00',
// "NLS_NUMERIC_CHARACTERS=',.'").
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << "TO_CHAR(" << show(c.value) << ", '" << c.format << "'"
        << (c.nlsParams ? std::string(", \"") + c.nlsParams + "\"" : std::string()) << ")";
}

// The fixture adds nothing; it only gives TEST_P a FormatCase parameter.
class ToCharNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ToCharNumber, WritesWhatOracleWrites) {
    const FormatCase& c = GetParam();
    // The session Nls is left at its defaults, so any change to the decimal or group character in
    // a row comes only from its nlsParams text.
    const Value result = fn::toChar(c.value, opt(c.format), opt(c.nlsParams), Nls{});
    // The expected text is quoted here to match show()'s form for strings, and a null expectation
    // is compared against "null".
    EXPECT_EQ(show(result), c.expected ? "'" + std::string(c.expected) + "'" : "null");
}

// The rows are grouped by model feature. A leading sign position is kept even for positives: 123
// with "000000000" gives " 000000123", which is ten characters. On overflow the whole result
// becomes '#', one per output position: 1234 with "999" gives four '#', three digits plus the sign
// slot. For 9.995 with "9.99", rounding yields 10.00, which no longer fits, so it gives five '#'.
// A "0" before the point keeps a zero integer digit, and a leading B blanks a zero result.
INSTANTIATE_TEST_SUITE_P(
    Models, ToCharNumber,
    ::testing::Values(
        // Leading sign position and zero padding.
        FormatCase{I(123), "000000000", nullptr, " 000000123"},
        FormatCase{I(-123), "000000000", nullptr, "-000000123"},
        FormatCase{F(123), "000000000", nullptr, " 000000123"},
        FormatCase{F(1.5), "990D00", nullptr, "   1.50"},
        FormatCase{F(1.5), "990D00", "NLS_NUMERIC_CHARACTERS=',.'", "   1,50"},
        FormatCase{F(12.5), "990D00", "NLS_NUMERIC_CHARACTERS=',.'", "  12,50"},
        FormatCase{F(1234.5), "9G999D99", "NLS_NUMERIC_CHARACTERS=',.'", " 1.234,50"},
        FormatCase{F(1234.5), "9,999.99", nullptr, " 1,234.50"},
        FormatCase{I(1234567), "9,999,999", nullptr, " 1,234,567"},
        FormatCase{I(123), "9,999", nullptr, "   123"},
        // Zero and the integer digit of 9 positions.
        FormatCase{I(0), "99.99", nullptr, "   .00"},
        FormatCase{F(0.1), "99.99", nullptr, "   .10"},
        FormatCase{F(-0.2), "99.99", nullptr, "  -.20"},
        FormatCase{I(0), "90.99", nullptr, "  0.00"},
        FormatCase{F(-0.2), "90.99", nullptr, " -0.20"}, FormatCase{I(0), "9999", nullptr, "    0"},
        FormatCase{F(0.4), "9999", nullptr, "    0"}, FormatCase{I(0), "B9999", nullptr, "     "},
        FormatCase{I(1), "B9999", nullptr, "    1"}, FormatCase{I(0), "B90.99", nullptr, "      "},
        FormatCase{F(-0.001), "990.99", nullptr, "  -0.00"},
        // Decimal-exact rounding, half away from zero.
        FormatCase{F(2.675), "0.00", nullptr, " 2.68"},
        FormatCase{F(1.005), "0.00", nullptr, " 1.01"}, FormatCase{F(-2.5), "0", nullptr, "-3"},
        FormatCase{F(123.456), "999.999", nullptr, " 123.456"},
        FormatCase{F(-123.456), "999.999", nullptr, "-123.456"},
        FormatCase{F(9.995), "9.99", nullptr, "#####"},
        // Overflow: one '#' per position of the result.
        FormatCase{I(1234), "999", nullptr, "####"}, FormatCase{I(1234), "FM999", nullptr, "####"},
        FormatCase{F(1.5), ".99", nullptr, "####"},
        FormatCase{F(1000000000), "000000000", nullptr, "##########"},
        // Fill mode.
        FormatCase{F(123.456), "FM999.009", nullptr, "123.456"},
        FormatCase{F(123.45), "FM999.009", nullptr, "123.45"},
        FormatCase{F(123.0), "FM999.009", nullptr, "123.00"},
        FormatCase{I(1), "FM999.99", nullptr, "1."}, FormatCase{F(0.5), "FM990.99", nullptr, "0.5"},
        FormatCase{I(-5), "fm999", nullptr, "-5"},
        // Signs.
        FormatCase{I(5), "S999", nullptr, "  +5"}, FormatCase{I(-5), "S999", nullptr, "  -5"},
        FormatCase{I(1234567890), "9999999999S", nullptr, "1234567890+"},
        FormatCase{I(5), "999MI", nullptr, "  5 "}, FormatCase{I(-5), "999MI", nullptr, "  5-"},
        FormatCase{I(5), "FM999MI", nullptr, "5"}, FormatCase{I(-5), "999PR", nullptr, "  <5>"},
        FormatCase{I(5), "999PR", nullptr, "   5 "},
        // Currency.
        FormatCase{F(-5.5), "$990.00", nullptr, "  -$5.50"},
        FormatCase{F(123.45), "FML999.99", nullptr, "$123.45"},
        FormatCase{F(123.45), "FML999.99", "NLS_CURRENCY='R$'", "R$123.45"},
        FormatCase{F(123.45), "L999.99", nullptr, "          $123.45"},
        FormatCase{I(7), "FMC99", nullptr, "USD7"},
        // Scale, scientific, hexadecimal and roman numerals.
        FormatCase{F(1.5), "99V99", nullptr, "  150"},
        FormatCase{F(123.456), "9.9EEEE", nullptr, "  1.2E+02"},
        FormatCase{F(1e123), "9.9EEEE", nullptr, " 1.0E+123"},
        FormatCase{F(123.456), "FM9.9EEEE", nullptr, "1.2E+02"},
        FormatCase{F(0.000123), "FM9.99eeee", nullptr, "1.23e-04"},
        FormatCase{F(9.96), "FM9.9EEEE", nullptr, "1.0E+01"},
        FormatCase{I(255), "XX", nullptr, " FF"}, FormatCase{I(255), "xx", nullptr, " ff"},
        FormatCase{I(255), "0XXX", nullptr, "00FF"}, FormatCase{I(255), "FMXXXX", nullptr, "FF"},
        FormatCase{I(256), "XX", nullptr, "###"}, FormatCase{I(-1), "XX", nullptr, "###"},
        FormatCase{I(1994), "RN", nullptr, "        MCMXCIV"},
        FormatCase{I(1994), "FMrn", nullptr, "mcmxciv"},
        FormatCase{I(4000), "RN", nullptr, "###############"},
        // Text minimum.
        FormatCase{F(0.5), "TM9", nullptr, ".5"},
        FormatCase{F(1234.5), "TME", nullptr, "1.2345E+03"},
        FormatCase{F(1.25), "TM", "NLS_NUMERIC_CHARACTERS=',.'", "1,25"},
        // Text that is a number, and nulls.
        FormatCase{S("12"), "000", nullptr, " 012"}, FormatCase{N(), "999", nullptr, nullptr},
        FormatCase{I(5), "", nullptr, nullptr}, FormatCase{I(5), "999", "", nullptr}));

// With no model the shortest text is written: no zero before the decimal point, no exponent even
// for 1e20, negative zero as "0", and text passed through unchanged.
TEST(ToCharNumber, WithoutFormatWritesTheShortestText) {
    const struct {
        Value value;
        const char* expected;
    } cases[] = {
        {F(0.5), ".5"},        {F(-0.5), "-.5"},
        {F(-1.25), "-1.25"},   {F(100), "100"},
        {F(1e-5), ".00001"},   {F(2.5e10), "25000000000"},
        {F(-0.0), "0"},        {I(-42), "-42"},
        {S("texto"), "texto"}, {F(1e20), "100000000000000000000"},
    };
    // Each failure is labelled with the input value, because the table rows have no names.
    for (const auto& c : cases) {
        EXPECT_EQ(show(fn::toChar(c.value, std::nullopt, std::nullopt, Nls{})),
                  "'" + std::string(c.expected) + "'")
            << show(c.value);
    }
    // numberText works on a bare double, and the Nls argument alone decides the decimal character,
    // here a comma.
    EXPECT_EQ(fn::numberText(1.5, commaNls()), QStringLiteral("1,5"));
    EXPECT_EQ(fn::numberText(std::numeric_limits<double>::infinity(), Nls{}),
              QStringLiteral("Inf"));
    // A null value stays null even when no format is given.
    EXPECT_TRUE(fn::toChar(N(), std::nullopt, std::nullopt, Nls{}).isNull());
}

// volatile keeps the compiler from folding these sums into constants, so the inexact runtime
// double arithmetic is what gets formatted.
TEST(ToCharNumber, FloatingPointNoiseIsNotWritten) {
    // Sums computed on doubles print as the decimal numbers they stand for.
    volatile double tenth = 0.1;
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet the text must be ".3".
    EXPECT_EQ(fn::numberText(tenth + 0.2, Nls{}), QStringLiteral(".3"));
    EXPECT_EQ(fn::numberText(12.3 + tenth * 41, Nls{}), QStringLiteral("16.4"));
    // Even a model asking for eighteen fraction digits shows 0.3 followed by zeros, not the binary
    // error digits of 0.1 * 3.
    EXPECT_EQ(show(fn::toChar(F(tenth * 3), opt("FM0.000000000000000000"), std::nullopt, Nls{})),
              "'0.300000000000000000'");
    // Numbers that need all their digits keep them.
    EXPECT_EQ(fn::numberText(1234567890123456.0, Nls{}), QStringLiteral("1234567890123456"));
    EXPECT_EQ(fn::numberText(0.1234567890123456, Nls{}), QStringLiteral(".1234567890123456"));
}

// The session decimal character replaces only the D element and the default text; a literal '.' in
// the model is written as '.'.
TEST(ToCharNumber, SessionDecimalCharacterAppliesToDAndTextMinimum) {
    const Nls nls = commaNls();
    EXPECT_EQ(show(fn::toChar(F(1.5), opt("990D00"), std::nullopt, nls)), "'   1,50'");
    EXPECT_EQ(show(fn::toChar(F(1.5), opt("990.00"), std::nullopt, nls)), "'   1.50'");
    // With no model, the default text uses the session comma and drops the leading zero: 0.25
    // gives ",25".
    EXPECT_EQ(show(fn::toChar(F(0.25), std::nullopt, std::nullopt, nls)), "',25'");
    // The third argument overrides the session.
    EXPECT_EQ(show(fn::toChar(F(1.5), opt("990D00"), opt("NLS_NUMERIC_CHARACTERS='.,'"), nls)),
              "'   1.50'");
}

// Infinity cannot be formatted, so it fills the width with '#': six positions from "990D00" plus
// the sign slot gives seven.
TEST(ToCharNumber, NonFiniteNumbersOverflowTheModel) {
    EXPECT_EQ(show(fn::toChar(F(std::numeric_limits<double>::infinity()), opt("990D00"),
                              std::nullopt, Nls{})),
              "'#######'");
}

// Each model breaks a structural rule, such as mixing G with ',', mixing D with '.', two decimal
// markers, a leading comma, two signs, MI before a digit, V with a point, or a digit after X. All
// of them must raise the same error.
TEST(ToCharNumber, RejectsInvalidModelsAsOracleDoes) {
    const char* invalid[] = {"#,##0.00", "9G999.99", "9,999D99", "99D99.9", ",999",
                             "9.9.9",    "S99S",     "99MI9",    "9V9.9",   "XX9"};
    for (const char* model : invalid) {
        EXPECT_EQ(errorOf([&] { fn::toChar(I(5), opt(model), std::nullopt, Nls{}); }),
                  "ORA-01481: invalid number format model")
            << model;
    }
    // Models made of unknown letters are expected to raise the date-format error rather than the
    // number-model one.
    for (const char* model : {"ABC", "HH24:MX"}) {
        EXPECT_EQ(errorOf([&] { fn::toChar(F(45000.5), opt(model), std::nullopt, Nls{}); }),
                  "ORA-01821: date format not recognized")
            << model;
    }
    // Text that does not read as a number fails before the model is applied.
    EXPECT_EQ(errorOf([] { fn::toChar(S("abc"), opt("999"), std::nullopt, Nls{}); }),
              "ORA-01722: invalid number");
    // Both an unknown parameter name and equal decimal and group characters are rejected with the
    // NLS parameter error.
    EXPECT_EQ(errorOf([] { fn::toChar(I(5), opt("999"), opt("NLS_FOO='x'"), Nls{}); }),
              "ORA-12702: invalid NLS parameter string used in SQL function");
    EXPECT_EQ(
        errorOf([] { fn::toChar(I(5), opt("999"), opt("NLS_NUMERIC_CHARACTERS='..'"), Nls{}); }),
        "ORA-12702: invalid NLS parameter string used in SQL function");
}

// Each row says whether the session uses a comma decimal. "1,5" reads as 1.5 only then, and it
// appears again among the bad inputs under the default session.
TEST(ToNumber, ReadsPlainNumbersWithTheSessionDecimalCharacter) {
    const struct {
        Value text;
        bool commaSession;
        const char* expected;
    } cases[] = {
        {S("123"), false, "123"},  {S(" 12.5 "), false, "12.5"}, {S("-.5"), false, "-0.5"},
        {S("+7"), false, "7"},     {S("1e3"), false, "1000"},    {S("1,5"), true, "1.5"},
        {S("0012"), false, "12"},  {N(), false, "null"},         {F(2.5), false, "2.5"},
        {S("2.50"), false, "2.5"},
    };
    for (const auto& c : cases) {
        // commaNls() swaps the decimal and group characters.
        const Nls nls = c.commaSession ? commaNls() : Nls{};
        // show() prints numbers through std::to_chars, so a leading zero appears here ("-0.5"),
        // unlike numberText.
        EXPECT_EQ(show(fn::toNumber(c.text, std::nullopt, std::nullopt, nls)), c.expected)
            << show(c.text);
    }
    // Any of these inputs must raise invalid number: a lone sign or point, an exponent with no
    // mantissa, inner blanks or trailing letters.
    for (const char* bad : {"abc", "1,5", "1.2.3", "-", ".", "12a", "1 2", "e5"}) {
        EXPECT_EQ(errorOf([&] { fn::toNumber(S(bad), std::nullopt, std::nullopt, Nls{}); }),
                  "ORA-01722: invalid number")
            << bad;
    }
}

// With a model, the text is read by the model's elements: G/D from nlsParams, MI/PR/S for signs, X
// for hexadecimal, V for the implied scale (150 with "99V99" gives 1.5), and EEEE for exponents.
TEST(ToNumber, ReadsTextWithAModel) {
    const struct {
        const char* text;
        const char* model;
        const char* nlsParams;
        const char* expected;
    } cases[] = {
        {"1.234,56", "9G999D99", "NLS_NUMERIC_CHARACTERS=',.'", "1234.56"},
        {"$1,234.50", "$9,999.99", nullptr, "1234.5"},
        {"12-", "99MI", nullptr, "-12"},
        {"<12>", "99PR", nullptr, "-12"},
        {"+12", "S99", nullptr, "12"},
        {"FF", "XX", nullptr, "255"},
        {"ff", "XXXX", nullptr, "255"},
        {"150", "99V99", nullptr, "1.5"},
        {"  42", "9999", nullptr, "42"},
        {"1.5E+02", "9.9EEEE", nullptr, "150"},
        {"7", "TM9", nullptr, "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(fn::toNumber(S(c.text), opt(c.model), opt(c.nlsParams), Nls{})), c.expected)
            << c.text << " / " << c.model;
    }
    // In these pairs the text does not fit the model, such as too many digits, a sign the model
    // lacks, or a non-hex digit.
    const struct {
        const char* text;
        const char* model;
    } bad[] = {{"1234", "99"}, {"12.345", "99.99"}, {"12.3", "99"}, {"12", "S99"},
               {"abc", "999"}, {"FFF", "XX"},       {"1-2", "9MI9"}};
    for (const auto& c : bad) {
        const std::string error =
            errorOf([&] { fn::toNumber(S(c.text), opt(c.model), std::nullopt, Nls{}); });
        // Either error text is accepted, because the test does not pin which of the two a mismatch
        // raises.
        EXPECT_TRUE(error == "ORA-01722: invalid number" ||
                    error == "ORA-01481: invalid number format model")
            << c.text << " / " << c.model << ": " << error;
    }
    // '#' is not a model element, so the model itself is rejected.
    EXPECT_EQ(errorOf([] { fn::toNumber(S("5"), opt("#0"), std::nullopt, Nls{}); }),
              "ORA-01481: invalid number format model");
}

// Rounding is done on the decimal value, half away from zero: 2.675 gives 2.68 although its double
// lies just below it. The digits argument is truncated (2.9 acts as 2), and negative digits work
// left of the point (1250 with -2 gives 1300). Text arguments are read as numbers, and a null
// value or null digits gives null.
TEST(RoundTrunc, NumbersRoundDecimallyHalfAwayFromZero) {
    const struct {
        Value value;
        std::optional<Value> digits;
        bool round;
        const char* expected;
    } cases[] = {
        {F(2.675), I(2), true, "2.68"},
        {F(1.005), I(2), true, "1.01"},
        {F(-2.5), std::nullopt, true, "-3"},
        {F(2.5), std::nullopt, true, "3"},
        {F(0.5), std::nullopt, true, "1"},
        {F(-0.5), std::nullopt, true, "-1"},
        {F(15.193), I(1), true, "15.2"},
        {F(1234.5678), I(-2), true, "1200"},
        {F(1250), I(-2), true, "1300"},
        {I(1250), I(-2), true, "1300"},
        {I(1249), I(-2), true, "1200"},
        {I(-1250), I(-2), true, "-1300"},
        {I(42), I(2), true, "42"},
        {F(123.456), F(2.9), true, "123.46"},
        {S("2.5"), std::nullopt, true, "3"},
        {F(999.95), I(1), true, "1000"},
        {F(-2.7), std::nullopt, false, "-2"},
        {F(2.7), std::nullopt, false, "2"},
        {F(1.999), I(2), false, "1.99"},
        {F(1234.5678), I(-2), false, "1200"},
        {I(-1299), I(-2), false, "-1200"},
        {F(0.001), I(2), false, "0"},
        {F(5), S("1"), false, "5"},
        {N(), std::nullopt, true, "null"},
        {F(1.5), N(), true, "null"},
    };
    for (const auto& c : cases) {
        // The same table drives both functions, with the round flag choosing between them.
        const Value r = c.round ? fn::round(c.value, c.digits) : fn::trunc(c.value, c.digits);
        EXPECT_EQ(show(r), c.expected) << (c.round ? "ROUND(" : "TRUNC(") << show(c.value) << ", "
                                       << (c.digits ? show(*c.digits) : "-") << ")";
    }
    // The result is the double nearest to the exact decimal answer.
    EXPECT_EQ(fn::round(F(2.675), I(2)).asFloat(), 2.68);
    EXPECT_EQ(fn::round(F(15.193), I(1)).asFloat(), 15.2);
    // TRUNC of an integer keeps the Integer kind instead of turning it into a float.
    EXPECT_EQ(fn::trunc(I(7), std::nullopt).kind(), FieldType::Integer);
    // Infinity passes through ROUND unchanged rather than failing.
    EXPECT_TRUE(std::isinf(fn::round(F(std::numeric_limits<double>::infinity()), I(2)).asFloat()));
}

}  // namespace
