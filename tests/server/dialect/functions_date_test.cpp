/*
 * Unit tests for the date side of the dialect functions: TO_CHAR with date models, TO_DATE
 * parsing, and ROUND and TRUNC to date units. Each calls fn:: directly with an Nls session, built
 * empty or with a fixed clock, and compares the text that show gives. Errors are compared through
 * their Oracle text. Dates are also tried as plain day counts, and the expected results fix day 0
 * at 30/12/1899. TO_DATE runs as a parameterized suite over ParseCase rows that give the expected
 * date or the expected error.
 */
#include "functions_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace functions_test;
namespace fn = server::dialect;

namespace {

// A session whose clock stands at 2024-03-10 08:00, for the defaults of TO_DATE.
Nls clockNls() {
    // TO_DATE fills the parts a model leaves out from this clock: the cases expect its year and
    // month, day 1 and midnight, e.g. "2023" with YYYY gives 2023-03-01 00:00:00.
    Nls nls;
    nls.clock = [] { return QDateTime(QDate(2024, 3, 10), QTime(8, 0)); };
    return nls;
}

// A readable name for show in the TO_DATE checks, where a date comes out as "date yyyy-MM-dd
// hh:mm:ss".
std::string dateText(const Value& v) {
    return show(v);
}

// Expected values traced from 14:07:09: SSSSS is 14*3600 + 7*60 + 9 = 50829. Month and Day are
// padded to nine characters (January plus two blanks, Friday plus three), FM removes the padding,
// and D is 6 with the week counted from Sunday.
TEST(ToCharDate, WritesEachElement) {
    // 2024-01-05 is a Friday.
    const Value when = D(2024, 1, 5, 14, 7, 9);
    const struct {
        const char* model;
        const char* expected;
    } cases[] = {
        {"DD/MM/YYYY", "05/01/2024"},
        {"HH24:MI", "14:07"},
        {"HH:MI:SS AM", "02:07:09 PM"},
        {"HH12 a.m.", "02 p.m."},
        {"DD-MON-RR", "05-JAN-24"},
        {"RRRR YY Y YYY", "2024 24 4 024"},
        {"Y,YYY", "2,024"},
        {"Month", "January  "},
        {"MONTH", "JANUARY  "},
        {"month", "january  "},
        {"FMMonth", "January"},
        {"Mon mon MON", "Jan jan JAN"},
        {"Day", "Friday   "},
        {"DY Dy", "FRI Fri"},
        {"D DDD J", "6 005 2460315"},
        {"Q WW W IW", "1 01 1 01"},
        {"SSSSS", "50829"},
        {"YYYY-MM-DD\"T\"HH24:MI:SS", "2024-01-05T14:07:09"},
        {"\"Dia\" DD \"de\" FMMonth", "Dia 05 de January"},
        {"FMDD/FMMM", "5/01"},
        {"DDTH DDth", "05TH 05th"},
        {"DDSP", "FIVE"},
        {"FMDdspth", "Fifth"},
        {"YEAR", "TWENTY TWENTY-FOUR"},
        {"Year", "Twenty Twenty-Four"},
        {"CC AD A.D. BC", "21 AD A.D. AD"},
        {"RM|FMRM|FMrm", "I   |I|i   "},
        {"DL", "Friday, January 5, 2024"},
        {"DS TS", "01/05/2024 02:07:09 PM"},
        {"IYYY", "2024"},
    };
    for (const auto& c : cases) {
        // The expected text is wrapped in single quotes, the form show gives for a string.
        EXPECT_EQ(show(fn::toChar(when, opt(c.model), std::nullopt, Nls{})),
                  "'" + std::string(c.expected) + "'")
            << c.model;
    }
}

TEST(ToCharDate, EdgesOfTheDayAndYear) {
    // Midnight is 12 AM in HH and 00 in HH24; noon is 12 PM.
    EXPECT_EQ(show(fn::toChar(D(2024, 1, 1), opt("HH:MI AM HH24"), std::nullopt, Nls{})),
              "'12:00 AM 00'");
    EXPECT_EQ(show(fn::toChar(D(2024, 1, 1, 12), opt("HH AM"), std::nullopt, Nls{})), "'12 PM'");
    // 2024 is a leap year, so 31/12 is day 366, while its ISO week is week 01 of ISO year 2025.
    EXPECT_EQ(
        show(fn::toChar(D(2024, 12, 31, 23, 59, 59), opt("DDD WW IW IYYY"), std::nullopt, Nls{})),
        "'366 53 01 2025'");
    EXPECT_EQ(show(fn::toChar(D(2000, 6, 1), opt("CC YEAR"), std::nullopt, Nls{})),
              "'20 TWO THOUSAND'");
    EXPECT_EQ(show(fn::toChar(D(1905, 6, 1), opt("YEAR"), std::nullopt, Nls{})), "'NINETEEN FIVE'");
    EXPECT_EQ(show(fn::toChar(D(24, 6, 1), opt("YYYY"), std::nullopt, Nls{})), "'0024'");
    // A fraction of a second short of midnight is the next day to the second.
    EXPECT_EQ(show(fn::toChar(F(days(2024, 1, 1) + 0.9999999999), opt("DD HH24:MI:SS"),
                              std::nullopt, Nls{})),
              "'02 00:00:00'");
}

TEST(ToCharDate, NumbersAndTextAreDayCounts) {
    // The embedded server keeps dates as day counts; a date model formats them as dates.
    EXPECT_EQ(show(fn::toChar(F(days(2024, 5, 17, 6, 30)), opt("DD/MM/YYYY HH24:MI"), std::nullopt,
                              Nls{})),
              "'17/05/2024 06:30'");
    // Day count 0 is 30/12/1899, and the text "2" is read as day 2, which is 01/01/1900.
    EXPECT_EQ(show(fn::toChar(I(0), opt("DD/MM/YYYY"), std::nullopt, Nls{})), "'30/12/1899'");
    EXPECT_EQ(show(fn::toChar(S("2"), opt("DD/MM/YYYY"), std::nullopt, Nls{})), "'01/01/1900'");
    // Text that is not a number cannot be a day count, so plain toChar fails with ORA-01722
    // instead of parsing it as a date.
    EXPECT_EQ(errorOf([] { fn::toChar(S("05-JAN-24"), opt("YYYY"), std::nullopt, Nls{}); }),
              "ORA-01722: invalid number");
    // When the engine knows the value is a date, text is read in the session's date format.
    EXPECT_EQ(show(fn::toCharDate(S("05-JAN-24"), opt("YYYY-MM-DD"), Nls{})), "'2024-01-05'");
    // With no model, toCharDate writes in the session's default format, DD-MON-RR in an empty Nls.
    EXPECT_EQ(show(fn::toCharDate(F(days(2024, 1, 5)), std::nullopt, Nls{})), "'05-JAN-24'");
}

TEST(ToCharDate, WithoutFormatUsesTheSessionDateFormat) {
    Nls nls;
    EXPECT_EQ(show(fn::toChar(D(2024, 1, 5, 10), std::nullopt, std::nullopt, nls)), "'05-JAN-24'");
    nls.dateFormat = QStringLiteral("DD/MM/YYYY HH24:MI:SS");
    EXPECT_EQ(show(fn::toChar(D(2024, 1, 5, 10), std::nullopt, std::nullopt, nls)),
              "'05/01/2024 10:00:00'");
    // concat turns a date into text with the session's format, just as toChar does without a
    // model.
    EXPECT_EQ(show(fn::concat({S("Data: "), D(2024, 1, 5, 10)}, nls)),
              "'Data: 05/01/2024 10:00:00'");
    EXPECT_TRUE(fn::toChar(N(), opt("DD/MM/YYYY"), std::nullopt, nls).isNull());
}

TEST(ToCharDate, UnknownElementsAreRejected) {
    // A stray letter, an hour 25, an unclosed quote, elements outside the DATE set and a trailing
    // digit are each rejected with ORA-01821.
    for (const char* model : {"DD/MM/YYYT", "HH25", "DD/MM/\"YYYY", "FF", "TZH", "DD7"}) {
        EXPECT_EQ(errorOf([&] { fn::toChar(D(2024, 1, 5), opt(model), std::nullopt, Nls{}); }),
                  "ORA-01821: date format not recognized")
            << model;
    }
    // A date does not take a number model.
    EXPECT_EQ(errorOf([] { fn::toChar(D(2024, 1, 5), opt("999"), std::nullopt, Nls{}); }),
              "ORA-01821: date format not recognized");
    // 1e12 days lies far beyond year 9999, so formatting it fails on the year range.
    EXPECT_EQ(errorOf([] { fn::toChar(F(1e12), opt("DD/MM/YYYY"), std::nullopt, Nls{}); }),
              "ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
}

// One TO_DATE case; a null model means the session's date format.
struct ParseCase {
    const char* text;
    const char* model;
    const char* expected;  // "yyyy-MM-dd hh:mm:ss" or an Oracle error
};

// Lets googletest print a failing case as the TO_DATE call it stands for.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "TO_DATE('" << c.text << "', '" << (c.model ? c.model : "<session>") << "')";
}

class ToDate : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ToDate, ReadsAsOracleReads) {
    const ParseCase& c = GetParam();
    std::string actual;
    // errorOf gives the failure text, which stays empty when the parse succeeds and actual is set.
    const std::string error =
        errorOf([&] { actual = dateText(fn::toDate(S(c.text), opt(c.model), clockNls())); });
    // An expected value starting with "ORA-" is compared as an error; any other value gets the
    // "date " prefix that show puts on a date.
    EXPECT_EQ(error.empty() ? actual : error, std::string(c.expected).rfind("ORA-", 0) == 0
                                                  ? std::string(c.expected)
                                                  : "date " + std::string(c.expected));
}

// Loose input is accepted without FX: missing zeros, blanks, other separators, month names for MM
// and numbers for MON. RR puts 00-49 in 2000-2099 and 50-99 in 1900-1999, while YYYY keeps "24" as
// year 0024.
INSTANTIATE_TEST_SUITE_P(
    Models, ToDate,
    ::testing::Values(
        ParseCase{"05/01/2024", "DD/MM/YYYY", "2024-01-05 00:00:00"},
        ParseCase{"5/1/2024", "DD/MM/YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05012024", "DD/MM/YYYY", "2024-01-05 00:00:00"},
        ParseCase{"2024-01-05", "YYYY/MM/DD", "2024-01-05 00:00:00"},
        ParseCase{"2024-01-05", "YYYYMMDD", "2024-01-05 00:00:00"},
        ParseCase{" 05 / 01 / 2024 ", "DD/MM/YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05-jan-2024", "DD-MON-YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05-January-2024", "DD-MON-YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05-01-2024", "DD-MON-YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05/JAN/2024", "DD/MM/YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05-JAN-24", nullptr, "2024-01-05 00:00:00"},
        ParseCase{"Friday 05 January 2024", "Day DD Month YYYY", "2024-01-05 00:00:00"},
        ParseCase{"05/01/2024 14:07:09", "DD/MM/YYYY HH24:MI:SS", "2024-01-05 14:07:09"},
        ParseCase{"05/01/2024", "DD/MM/YYYY HH24:MI:SS", "2024-01-05 00:00:00"},
        ParseCase{"05/01/2024 14", "DD/MM/YYYY HH24:MI:SS", "2024-01-05 14:00:00"},
        ParseCase{"02:07 PM", "HH:MI AM", "2024-03-01 14:07:00"},
        ParseCase{"12:30 a.m.", "HH12:MI A.M.", "2024-03-01 00:30:00"},
        ParseCase{"12:30", "HH:MI", "2024-03-01 00:30:00"},
        ParseCase{"2023", "YYYY", "2023-03-01 00:00:00"},
        ParseCase{"2460315", "J", "2024-01-05 00:00:00"},
        ParseCase{"005 2024", "DDD YYYY", "2024-01-05 00:00:00"},
        ParseCase{"2024 50829", "YYYY SSSSS", "2024-03-01 14:07:09"},
        ParseCase{"05.01.2024T10", "DD.MM.YYYY\"T\"HH24", "2024-01-05 10:00:00"},
        ParseCase{"XII 2024", "RM YYYY", "2024-12-01 00:00:00"},
        // Two-digit years.
        ParseCase{"05/01/49", "DD/MM/RR", "2049-01-05 00:00:00"},
        ParseCase{"05/01/50", "DD/MM/RR", "1950-01-05 00:00:00"},
        ParseCase{"05/01/99", "DD/MM/RRRR", "1999-01-05 00:00:00"},
        ParseCase{"05/01/2024", "DD/MM/RR", "2024-01-05 00:00:00"},
        ParseCase{"05/01/24", "DD/MM/YY", "2024-01-05 00:00:00"},
        ParseCase{"05/01/1999", "DD/MM/YY", "1999-01-05 00:00:00"},
        ParseCase{"05/01/24", "DD/MM/YYYY", "0024-01-05 00:00:00"},
        ParseCase{"050124", "DDMMYY", "2024-01-05 00:00:00"},
        // Errors.
        ParseCase{"13/13/2024", "DD/MM/YYYY", "ORA-01843: not a valid month"},
        ParseCase{"05-XYZ-2024", "DD-MON-YYYY", "ORA-01843: not a valid month"},
        ParseCase{"32/01/2024", "DD/MM/YYYY",
                  "ORA-01847: day of month must be between 1 and last day of month"},
        ParseCase{"00/01/2024", "DD/MM/YYYY",
                  "ORA-01847: day of month must be between 1 and last day of month"},
        ParseCase{"30/02/2024", "DD/MM/YYYY", "ORA-01839: date not valid for month specified"},
        ParseCase{"29/02/2023", "DD/MM/YYYY", "ORA-01839: date not valid for month specified"},
        ParseCase{"05x01x2024", "DD/MM/YYYY", "ORA-01861: literal does not match format string"},
        ParseCase{"05/01/2024", "DD\"de\"MM/YYYY",
                  "ORA-01861: literal does not match format string"},
        ParseCase{"ab/01/2024", "DD/MM/YYYY",
                  "ORA-01858: a non-numeric character was found where a numeric was expected"},
        ParseCase{"05/01", "DD/MM/YYYY", "ORA-01840: input value not long enough for date format"},
        ParseCase{"05/01/2024 x", "DD/MM/YYYY",
                  "ORA-01830: date format picture ends before converting entire input string"},
        ParseCase{"05/01/2024 24:00", "DD/MM/YYYY HH24:MI",
                  "ORA-01850: hour must be between 0 and 23"},
        ParseCase{"05/01/2024 10:60", "DD/MM/YYYY HH24:MI",
                  "ORA-01851: minutes must be between 0 and 59"},
        ParseCase{"10:00:61", "HH24:MI:SS", "ORA-01852: seconds must be between 0 and 59"},
        ParseCase{"13:00 PM", "HH:MI AM", "ORA-01849: hour must be between 1 and 12"},
        ParseCase{"10:00 XM", "HH:MI AM", "ORA-01855: AM/A.M. or PM/P.M. required"},
        ParseCase{"Funday 05", "Day DD", "ORA-01846: not a valid day of the week"},
        ParseCase{"0000", "YYYY",
                  "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        ParseCase{"5/1/2024", "FXDD/MM/YYYY",
                  "ORA-01862: the numeric value does not match the length of the format item"},
        ParseCase{"05/01/2024 1", "DD/MM/YYYY Q",
                  "ORA-01820: format code cannot appear in date input format"},
        ParseCase{"05 05", "DD DD", "ORA-01810: format code appears twice"},
        ParseCase{"2024 24", "YYYY RR", "ORA-01812: year may only be specified once"},
        ParseCase{"10 AM", "HH24 AM", "ORA-01818: 'HH24' precludes use of meridian indicator"},
        ParseCase{"05/01/2024", "DD/MM/YYYT", "ORA-01821: date format not recognized"}));

TEST(ToDate, NullsNumbersAndDates) {
    // A NULL input and an empty model both give NULL.
    EXPECT_TRUE(fn::toDate(N(), opt("DD/MM/YYYY"), Nls{}).isNull());
    EXPECT_TRUE(fn::toDate(S("05/01/2024"), opt(""), Nls{}).isNull());
    // Oracle reads a number through its text: TO_DATE(20240105, 'YYYYMMDD').
    EXPECT_EQ(show(fn::toDate(I(20240105), opt("YYYYMMDD"), Nls{})), "date 2024-01-05 00:00:00");
    const Value result = fn::toDate(S("05/01/2024 14:07"), opt("DD/MM/YYYY HH24:MI"), Nls{});
    EXPECT_EQ(result.kind(), FieldType::DateTime);
    // The result is a DateTime whose day count equals days() for the same moment, time of day
    // included.
    EXPECT_DOUBLE_EQ(result.asDate().days, days(2024, 1, 5, 14, 7));
}

TEST(RoundTruncDate, ToTheUnitOfTheFormat) {
    // 2024-05-17 15:40:30 is a Friday.
    const Value when = D(2024, 5, 17, 15, 40, 30);
    const struct {
        const char* unit;  // nullptr: no second argument
        const char* trunc;
        const char* round;
    } cases[] = {
        {nullptr, "2024-05-17 00:00:00", "2024-05-18 00:00:00"},
        {"DD", "2024-05-17 00:00:00", "2024-05-18 00:00:00"},
        {"J", "2024-05-17 00:00:00", "2024-05-18 00:00:00"},
        {"MM", "2024-05-01 00:00:00", "2024-06-01 00:00:00"},
        {"mon", "2024-05-01 00:00:00", "2024-06-01 00:00:00"},
        {"YYYY", "2024-01-01 00:00:00", "2024-01-01 00:00:00"},
        {"Q", "2024-04-01 00:00:00", "2024-07-01 00:00:00"},
        {"HH24", "2024-05-17 15:00:00", "2024-05-17 16:00:00"},
        {"HH", "2024-05-17 15:00:00", "2024-05-17 16:00:00"},
        {"MI", "2024-05-17 15:40:00", "2024-05-17 15:41:00"},
        {"DAY", "2024-05-12 00:00:00", "2024-05-19 00:00:00"},
        {"IW", "2024-05-13 00:00:00", "2024-05-20 00:00:00"},
        {"WW", "2024-05-13 00:00:00", "2024-05-20 00:00:00"},
        {"W", "2024-05-15 00:00:00", "2024-05-15 00:00:00"},
        {"CC", "2001-01-01 00:00:00", "2001-01-01 00:00:00"},
        {"IYYY", "2024-01-01 00:00:00", "2024-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        // A null c.unit becomes an empty optional, the one-argument form.
        const std::optional<Value> unit =
            c.unit ? std::optional<Value>(S(c.unit)) : std::optional<Value>();
        EXPECT_EQ(show(fn::trunc(when, unit)), "date " + std::string(c.trunc))
            << "TRUNC " << (c.unit ? c.unit : "-");
        EXPECT_EQ(show(fn::round(when, unit)), "date " + std::string(c.round))
            << "ROUND " << (c.unit ? c.unit : "-");
    }
    // YYYY rounds up from 1 July; MM rounds up only from the 16th, so the 15th at 23:59 stays in
    // May; a day rounds up from noon.
    EXPECT_EQ(show(fn::round(D(2024, 7, 1), S("YYYY"))), "date 2025-01-01 00:00:00");
    EXPECT_EQ(show(fn::round(D(2024, 5, 15, 23, 59), S("MM"))), "date 2024-05-01 00:00:00");
    EXPECT_EQ(show(fn::round(D(2024, 5, 17, 12), std::nullopt)), "date 2024-05-18 00:00:00");
    EXPECT_EQ(show(fn::round(D(2024, 5, 17, 11, 59, 59), std::nullopt)),
              "date 2024-05-17 00:00:00");
}

TEST(RoundTruncDate, DayCountsAndErrors) {
    // A day count with a date unit is a date.
    EXPECT_EQ(show(fn::trunc(F(days(2024, 5, 17, 15)), S("MM"))), "date 2024-05-01 00:00:00");
    // Without a unit a day count is a number; truncating it gives the start of its day.
    EXPECT_DOUBLE_EQ(fn::trunc(F(days(2024, 5, 17, 15)), std::nullopt).asFloat(),
                     days(2024, 5, 17));
    // A NULL unit or a NULL value gives NULL, not an error.
    EXPECT_TRUE(fn::trunc(D(2024, 5, 17), N()).isNull());
    EXPECT_TRUE(fn::round(N(), S("MM")).isNull());
    EXPECT_EQ(errorOf([] { fn::trunc(D(2024, 5, 17), S("XYZ")); }),
              "ORA-01821: date format not recognized");
    // SS and a composite model like DD/MM are known date elements but not units TRUNC can cut to,
    // hence ORA-01899 rather than ORA-01821.
    EXPECT_EQ(errorOf([] { fn::trunc(D(2024, 5, 17), S("SS")); }),
              "ORA-01899: bad precision specifier");
    EXPECT_EQ(errorOf([] { fn::trunc(D(2024, 5, 17), S("DD/MM")); }),
              "ORA-01899: bad precision specifier");
}

}  // namespace
