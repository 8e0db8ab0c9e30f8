/*
 * Checks the text functions of server::dialect: SUBSTR, INSTR, LPAD/RPAD, the TRIM family,
 * REPLACE, UPPER/LOWER/LENGTH, concatenation, DECODE, NVL and NVL2. Most tests are tables of calls
 * whose results are rendered by show() and compared as strings. Across the cases, positions and
 * lengths count code points, so an emoji is one character. Numeric arguments are first written as
 * text the way TO_CHAR does without a model, so 0.5 becomes ".5". Null arguments usually yield
 * null, and an empty text result shows as null.
 */
#include "functions_test_support.h"

#include <gtest/gtest.h>

using namespace functions_test;
namespace fn = server::dialect;

namespace {

// Wraps a present optional argument so that table rows read alongside the none rows.
std::optional<Value> O(const Value& v) {
    return v;
}
constexpr std::nullopt_t none = std::nullopt;

// Position 0 acts as 1, a negative position counts from the end, and a start outside the text
// gives null. A length of zero or less gives null, and fractional arguments are truncated: 2.7 and
// 1.9 take one character from position 2, giving 'b'.
TEST(Substr, PositionsAndLengthsAsOracle) {
    const struct {
        Value s;
        Value position;
        std::optional<Value> length;
        const char* expected;
    } cases[] = {
        {S("abcdef"), I(0), O(I(2)), "'ab'"},
        {S("abcdef"), I(1), O(I(2)), "'ab'"},
        {S("abcdef"), I(2), none, "'bcdef'"},
        {S("abcdef"), I(2), O(I(100)), "'bcdef'"},
        {S("abcdef"), I(-2), none, "'ef'"},
        {S("abcdef"), I(-6), O(I(1)), "'a'"},
        {S("abcdef"), I(-7), none, "null"},
        {S("abcdef"), I(7), none, "null"},
        {S("abcdef"), I(2), O(I(0)), "null"},
        {S("abcdef"), I(2), O(I(-1)), "null"},
        {S("abcdef"), F(2.7), O(F(1.9)), "'b'"},
        {S("abcdef"), S("3"), O(S("2")), "'cd'"},
        {S("abcdef"), N(), none, "null"},
        {S("abcdef"), I(1), O(N()), "null"},
        {N(), I(1), O(I(1)), "null"},
        {I(12345), I(2), O(I(2)), "'23'"},
        {F(0.5), I(1), O(I(1)), "'.'"},
        {S("Ação"), I(2), O(I(2)), "'çã'"},
        {S("a😀b"), I(2), O(I(1)), "'😀'"},
        {S("a😀b"), I(-1), none, "'b'"},
    };
    // Each failure prints all three arguments, with "-" for an omitted length.
    for (const auto& c : cases) {
        EXPECT_EQ(show(fn::substr(c.s, c.position, c.length)), c.expected)
            << show(c.s) << " " << show(c.position) << " " << (c.length ? show(*c.length) : "-");
    }
}

// A negative position searches backward. For "CORPORATE FLOOR", -3 starts at character 13, so the
// matches met going back start at 5 and then at 2, and the second occurrence is 2. Matches may
// overlap: "aa" occurs in "aaa" at 1 and 2. Position 0 finds nothing.
TEST(Instr, PositionOccurrenceAndBackwardSearch) {
    const struct {
        Value s;
        Value sub;
        std::optional<Value> position;
        std::optional<Value> occurrence;
        const char* expected;
    } cases[] = {
        {S("CORPORATE FLOOR"), S("OR"), O(I(3)), O(I(2)), "14"},
        {S("CORPORATE FLOOR"), S("OR"), O(I(-3)), O(I(2)), "2"},
        {S("CORPORATE FLOOR"), S("OR"), none, none, "2"},
        {S("CORPORATE FLOOR"), S("OR"), O(I(-1)), none, "14"},
        {S("abc"), S("d"), none, none, "0"},
        {S("abc"), S("b"), O(I(0)), none, "0"},
        {S("abc"), S("c"), O(I(5)), none, "0"},
        {S("abc"), S("a"), O(I(-1)), none, "1"},
        {S("abc"), S("a"), O(I(-4)), none, "0"},
        {S("aaa"), S("aa"), O(I(1)), O(I(2)), "2"},
        {S("aaa"), S("aa"), O(I(-1)), O(I(2)), "1"},
        {S("a😀b😀"), S("😀"), O(I(1)), O(I(2)), "4"},
        {S("ação e ação"), S("ção"), O(I(3)), none, "9"},
        {I(12345), I(34), none, none, "3"},
        {N(), S("a"), none, none, "null"},
        {S("abc"), N(), none, none, "null"},
        {S("abc"), S("b"), O(N()), none, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(show(fn::instr(c.s, c.sub, c.position, c.occurrence)), c.expected)
            << show(c.s) << " " << show(c.sub) << " " << (c.position ? show(*c.position) : "-")
            << " " << (c.occurrence ? show(*c.occurrence) : "-");
    }
    // An occurrence of zero raises the out-of-range error instead of returning 0.
    EXPECT_EQ(errorOf([] { fn::instr(S("abc"), S("b"), I(1), I(0)); }),
              "ORA-01428: argument '0' is out of range");
}

// The pad text repeats and is cut to fit ("xy" to six characters gives "xyxabc"). A longer text is
// cut to the length, a length of zero or less gives null, and 9.9 is truncated to 9.
TEST(Pad, LeftAndRight) {
    const struct {
        bool left;
        Value s;
        Value length;
        std::optional<Value> pad;
        const char* expected;
    } cases[] = {
        {true, S("abc"), I(5), none, "'  abc'"},
        {true, S("abc"), I(5), O(S("xy")), "'xyabc'"},
        {true, S("abc"), I(6), O(S("xy")), "'xyxabc'"},
        {true, S("abcdef"), I(3), none, "'abc'"},
        {true, S("abc"), I(0), none, "null"},
        {true, S("abc"), I(-1), none, "null"},
        {true, N(), I(3), none, "null"},
        {true, S("abc"), N(), none, "null"},
        {true, S("abc"), I(5), O(N()), "null"},
        {true, I(7), I(3), O(S("0")), "'007'"},
        {true, F(123), F(9.9), O(S("0")), "'000000123'"},
        {true, S("ção"), I(5), O(S("-")), "'--ção'"},
        {false, S("abc"), I(5), O(S("*")), "'abc**'"},
        {false, S("abc"), I(6), O(S("xy")), "'abcxyx'"},
        {false, S("abcdef"), I(3), none, "'abc'"},
        {false, S("ab"), I(4), none, "'ab  '"},
        {false, S("a😀"), I(3), O(S("😀")), "'a😀😀'"},
    };
    for (const auto& c : cases) {
        const Value r = c.left ? fn::lpad(c.s, c.length, c.pad) : fn::rpad(c.s, c.length, c.pad);
        EXPECT_EQ(show(r), c.expected)
            << (c.left ? "LPAD " : "RPAD ") << show(c.s) << " " << show(c.length);
    }
    // Padding never grows a text beyond what a SQL text may hold.
    EXPECT_EQ(fn::rpad(S("a"), I(1000000000), none).asString().size(), 4000);
}

// Only spaces are trimmed by default, not tabs. A text trimmed to nothing becomes null, and a set
// argument removes any of its characters, in any order.
TEST(Trim, BlanksAndSets) {
    EXPECT_EQ(show(fn::trim(S("  a b  "))), "'a b'");
    EXPECT_EQ(show(fn::trim(S("   "))), "null");
    EXPECT_EQ(show(fn::trim(S("\ta\t"))), "'\ta\t'");
    EXPECT_EQ(show(fn::trim(I(5))), "'5'");
    EXPECT_EQ(show(fn::ltrim(S("  a  "), none)), "'a  '");
    EXPECT_EQ(show(fn::rtrim(S("  a  "), none)), "'  a'");
    EXPECT_EQ(show(fn::ltrim(S("xxaxx"), S("x"))), "'axx'");
    EXPECT_EQ(show(fn::rtrim(S("xxaxx"), S("x"))), "'xxa'");
    EXPECT_EQ(show(fn::ltrim(S("abcba"), S("ab"))), "'cba'");
    EXPECT_EQ(show(fn::rtrim(S("aaa"), S("a"))), "null");
    EXPECT_EQ(show(fn::rtrim(S("abc"), N())), "null");
    EXPECT_EQ(show(fn::ltrim(N(), S("a"))), "null");
    EXPECT_EQ(show(fn::ltrim(S("0001230"), S("0"))), "'1230'");
    EXPECT_EQ(show(fn::rtrim(S("çãoçç"), S("ç"))), "'ção'");
}

// A null or omitted replacement deletes each match, a null search leaves the text as it is,
// matching is case-sensitive, and matches are taken left to right without overlap ("aaa" gives
// "ba").
TEST(Replace, NullSearchAndReplacement) {
    EXPECT_EQ(show(fn::replace(S("banana"), S("an"), S("AN"))), "'bANANa'");
    EXPECT_EQ(show(fn::replace(S("banana"), S("an"), none)), "'ba'");
    EXPECT_EQ(show(fn::replace(S("banana"), S("an"), N())), "'ba'");
    EXPECT_EQ(show(fn::replace(S("banana"), N(), S("x"))), "'banana'");
    EXPECT_EQ(show(fn::replace(N(), S("a"), S("b"))), "null");
    EXPECT_EQ(show(fn::replace(S("aa"), S("a"), none)), "null");
    EXPECT_EQ(show(fn::replace(S("Ação"), S("ç"), S("c"))), "'Acão'");
    EXPECT_EQ(show(fn::replace(S("aaa"), S("aa"), S("b"))), "'ba'");
    EXPECT_EQ(show(fn::replace(S("Abc"), S("a"), S("x"))), "'Abc'");
    EXPECT_EQ(show(fn::replace(I(1001), I(0), S("-"))), "'1--1'");
}

// LENGTH counts code points, and a number is measured by its text: -12345 has six characters and
// 0.5 (".5") has two.
TEST(CaseAndLength, UnicodeText) {
    EXPECT_EQ(show(fn::upper(S("ação"))), "'AÇÃO'");
    EXPECT_EQ(show(fn::lower(S("AÇÃO Ñ"))), "'ação ñ'");
    EXPECT_EQ(show(fn::upper(N())), "null");
    EXPECT_EQ(show(fn::lower(N())), "null");
    EXPECT_EQ(show(fn::length(S("ação"))), "4");
    EXPECT_EQ(show(fn::length(S("a😀b"))), "3");
    EXPECT_EQ(show(fn::length(N())), "null");
    EXPECT_EQ(show(fn::length(I(-12345))), "6");
    EXPECT_EQ(show(fn::length(F(0.5))), "2");
}

// Null parts count as empty text, and a result with no text at all is null. Numbers use the
// default number text, with the decimal character taken from the optional Nls.
TEST(Concat, NullsCountAsEmptyAndNumbersAsOracleWritesThem) {
    EXPECT_EQ(show(fn::concat({S("a"), N(), S("b")})), "'ab'");
    EXPECT_EQ(show(fn::concat({N(), N()})), "null");
    EXPECT_EQ(show(fn::concat({})), "null");
    EXPECT_EQ(show(fn::concat({S("Caixa "), I(12)})), "'Caixa 12'");
    EXPECT_EQ(show(fn::concat({S("Peso "), F(0.5), S(" kg")})), "'Peso .5 kg'");
    EXPECT_EQ(show(fn::concat({S("Peso "), F(12.25)}, commaNls())), "'Peso 12,25'");
    EXPECT_EQ(show(fn::concat({S("Produção"), S(" ç")})), "'Produção ç'");
    EXPECT_EQ(show(fn::concat({F(10.0), F(-1.5)})), "'10-1.5'");
}

// The arguments are the expression, then search/result pairs, then an optional default; with an
// even count the last value is the default. Null matches null. The first search's type sets the
// comparison: a text search compares text, so 0.5 (".5") matches ".5" but not "0.5", while a
// number search reads the expression as a number.
TEST(Decode, NullMatchesNullAndTheFirstSearchSetsTheComparison) {
    const struct {
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {{I(1), I(1), S("one"), I(2), S("two"), S("other")}, "'one'"},
        {{I(2), I(1), S("one"), I(2), S("two"), S("other")}, "'two'"},
        {{I(3), I(1), S("one"), I(2), S("two"), S("other")}, "'other'"},
        {{I(3), I(1), S("one")}, "null"},
        {{N(), N(), S("null"), S("x")}, "'null'"},
        {{N(), I(0), S("zero"), S("x")}, "'x'"},
        {{I(0), N(), S("null"), S("x")}, "'x'"},
        {{I(0), I(0), N(), F(5)}, "null"},
        {{S("0"), S("0"), S("any"), S("x")}, "'any'"},
        {{F(1.0), I(1), S("a")}, "'a'"},
        {{S("1.0"), I(1), S("a")}, "'a'"},
        {{I(5), S("5"), S("a")}, "'a'"},
        {{F(0.5), S(".5"), S("a"), S("b")}, "'a'"},
        {{F(0.5), S("0.5"), S("a"), S("b")}, "'b'"},
        {{S("A"), S("a"), I(1), I(2)}, "2"},
        {{D(2024, 1, 5), F(days(2024, 1, 5)), S("same")}, "'same'"},
        {{I(7), I(1), S("one"), I(7)}, "7"},
    };
    for (const auto& c : cases) {
        std::string call;
        for (const Value& v : c.args) {
            call += show(v) + " ";
        }
        EXPECT_EQ(show(fn::decode(c.args)), c.expected) << call;
    }
    // With a numeric first search, the text expression "x" cannot be read as a number.
    EXPECT_EQ(errorOf([] { fn::decode({S("x"), I(1), S("a")}); }), "ORA-01722: invalid number");
    // Fewer than three arguments are rejected.
    EXPECT_EQ(errorOf([] {
                  fn::decode({I(1), I(1)});
              }),
              "ORA-00938: not enough arguments for function");
}

// NVL treats empty text as null. NVL2 returns its second argument for any non-null first,
// including 0, even when that second argument is null.
TEST(Nvl, NullAndEmptyText) {
    EXPECT_EQ(show(fn::nvl(N(), I(0))), "0");
    EXPECT_EQ(show(fn::nvl(S(""), S("x"))), "'x'");
    EXPECT_EQ(show(fn::nvl(I(1), I(0))), "1");
    EXPECT_EQ(show(fn::nvl(N(), N())), "null");
    EXPECT_EQ(show(fn::nvl(S("a"), N())), "'a'");
    EXPECT_EQ(show(fn::nvl2(N(), S("a"), S("b"))), "'b'");
    EXPECT_EQ(show(fn::nvl2(I(0), S("a"), S("b"))), "'a'");
    EXPECT_EQ(show(fn::nvl2(I(0), N(), S("b"))), "null");
}

}  // namespace
