#pragma once

#include "server/dialect/FunctionsSupport.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Oracle's date format models: the calendar of day counts, TO_CHAR and TO_DATE with a model,
// and ROUND and TRUNC of dates.
namespace server::dialect::detail {

// The first day of the day counts, 1899-12-30, as a Julian day number.
constexpr std::int64_t kJulianDayOfDayZero = 2415019;

// A date split into its calendar fields; years before 1 AD are negative.
struct DateParts {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t julianDay = 0;
    int secondsOfDay() const { return hour * 3600 + minute * 60 + second; }
};

// Splits a day count to the second; throws ORA-01841 outside Oracle's date range.
DateParts splitDays(double days);
// A day count from a Julian day number and the seconds since midnight.
double joinDays(std::int64_t julianDay, int secondsOfDay);
std::int64_t julianDayOf(int year, int month, int day);
int daysInMonth(int year, int month);

enum class DateElement {
    Literal,
    Century,        // CC
    SignedCentury,  // SCC
    DayOfWeek,      // D
    Day,            // DD
    DayOfYear,      // DDD
    Hour12,         // HH, HH12
    Hour24,         // HH24
    IsoWeek,        // IW
    IsoYear4,       // IYYY
    IsoYear3,       // IYY
    IsoYear2,       // IY
    IsoYear1,       // I
    Julian,         // J
    Minute,         // MI
    Month,          // MM
    Quarter,        // Q
    RoundYear2,     // RR
    RoundYear4,     // RRRR
    Second,         // SS
    SecondsOfDay,   // SSSSS
    SignedYear,     // SYYYY
    WeekOfMonth,    // W
    WeekOfYear,     // WW
    Year4,          // YYYY
    Year3,          // YYY
    Year2,          // YY
    Year1,          // Y
    YearComma,      // Y,YYY
    // Elements written as words.
    Meridian,           // AM, PM, A.M., P.M.
    Era,                // AD, BC, A.D., B.C.
    DayName,            // DAY
    DayAbbr,            // DY
    MonthName,          // MONTH
    MonthAbbr,          // MON
    RomanMonth,         // RM
    YearSpelled,        // YEAR
    SignedYearSpelled,  // SYEAR
    Radix,              // X
};

enum class LetterCase { Upper, Lower, Capital };

struct DateToken {
    DateElement element = DateElement::Literal;
    QString literal;     // the text of a Literal
    bool fill = false;   // FM in force
    bool exact = false;  // FX in force
    bool dots = false;   // A.M. or A.D. rather than AM or AD
    LetterCase letterCase = LetterCase::Upper;
    bool ordinal = false;  // TH
    bool spelled = false;  // SP
    LetterCase suffixCase = LetterCase::Upper;
};

bool isNumericElement(DateElement e);

// Parses a date model; throws "ORA-01821: date format not recognized".
std::vector<DateToken> parseDateFormat(const QString& model);
std::optional<std::vector<DateToken>> tryParseDateFormat(const QString& model);

// TO_CHAR(date, model).
QString formatDate(double days, const std::vector<DateToken>& tokens, const Nls& nls);
// TO_DATE(text, model) as a day count.
double parseDate(const QString& text, const std::vector<DateToken>& tokens, const Nls& nls);
// ROUND(date, unit) and TRUNC(date, unit).
double roundDate(double days, const QString& unit, bool round);

// English words for a number ("TWENTY-FOUR", "TWENTY-FOURTH"), in upper case.
QString spellNumber(std::int64_t n, bool ordinal);
QString applyCase(const QString& text, LetterCase letterCase);

// The English names Oracle uses, in upper case, January and Sunday first.
extern const char* const kMonthNames[12];
extern const char* const kDayNames[7];

}  // namespace server::dialect::detail
