/*
 * Converts between day counts and calendar fields, and rounds or truncates dates to a unit.
 * splitDays turns a day count into a Julian day plus time of day, checking Oracle's date range,
 * and joinDays goes back. QDate does the Gregorian arithmetic on Julian days. roundDate reads its
 * unit from a one-element date format through unitOf and splits the date. It then works on whole
 * seconds for time units, or on calendar fields and week starts for longer ones.
 */
#include "server/dialect/FunctionsDateFormat.h"
#include "server/dialect/FunctionsModels.h"

#include <QDate>

#include <cmath>

namespace server::dialect::detail {
namespace {

// Oracle's dates run from 4712 BC to the end of 9999 AD.
constexpr std::int64_t kFirstJulianDay = 1;
// Inclusive bounds on the Julian day, checked by splitDays.
constexpr std::int64_t kLastJulianDay = 5373484;
constexpr std::int64_t kSecondsPerDay = 86400;

// Division rounding toward negative infinity, where C++ truncates toward zero. floorDiv(-1, 86400)
// is -1, so one second before day zero falls on the previous day at 86399 seconds.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

[[noreturn]] void outOfRange() {
    fail("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
}

// The granularities that ROUND and TRUNC accept for dates; several format elements map to each.
enum class Unit {
    Century,
    Year,
    IsoYear,
    Quarter,
    Month,
    WeekOfYear,
    IsoWeek,
    WeekOfMonth,
    Day,
    WeekStart,
    Hour,
    Minute,
};

// The unit text must parse to exactly one element token. So 'MM' and 'fmMM' are accepted, since FM
// adds no token, but 'MM/YY' and 'DS', which expands to several tokens, fail with ORA-01899.
// Elements without a unit, such as SS or a quoted literal, fail the same way.
Unit unitOf(const QString& text) {
    const auto model = dateModel(text);  // ORA-01821 when unknown
    const std::vector<DateToken>& tokens = model->tokens();
    if (tokens.size() != 1) {
        fail("ORA-01899: bad precision specifier");
    }
    switch (tokens.front().element) {
        case DateElement::Century:
        case DateElement::SignedCentury:
            return Unit::Century;
        case DateElement::SignedYear:
        case DateElement::Year4:
        case DateElement::Year3:
        case DateElement::Year2:
        case DateElement::Year1:
        case DateElement::YearSpelled:
        case DateElement::SignedYearSpelled:
        case DateElement::YearComma:
            return Unit::Year;
        case DateElement::IsoYear4:
        case DateElement::IsoYear3:
        case DateElement::IsoYear2:
        case DateElement::IsoYear1:
            return Unit::IsoYear;
        case DateElement::Quarter:
            return Unit::Quarter;
        case DateElement::MonthName:
        case DateElement::MonthAbbr:
        case DateElement::Month:
        case DateElement::RomanMonth:
            return Unit::Month;
        case DateElement::WeekOfYear:
            return Unit::WeekOfYear;
        case DateElement::IsoWeek:
            return Unit::IsoWeek;
        case DateElement::WeekOfMonth:
            return Unit::WeekOfMonth;
        case DateElement::DayOfYear:
        case DateElement::Day:
        case DateElement::Julian:
            return Unit::Day;
        case DateElement::DayName:
        case DateElement::DayAbbr:
        case DateElement::DayOfWeek:
            return Unit::WeekStart;
        case DateElement::Hour12:
        case DateElement::Hour24:
            return Unit::Hour;
        case DateElement::Minute:
            return Unit::Minute;
        default:
            fail("ORA-01899: bad precision specifier");
    }
}

// The Monday that starts ISO week 1 of `isoYear`.
std::int64_t isoYearStart(int isoYear) {
    // January 4 always falls in ISO week 1, so the Monday on or before it starts the ISO year.
    const std::int64_t jan4 = julianDayOf(isoYear, 1, 4);
    // QDate's Julian day 0 is a Monday, so jd % 7 is the weekday with Monday = 0.
    return jan4 - jan4 % 7;
}

// The start of the week that holds `julianDay`, when weeks start on the weekday of `anchor`;
// with `round` the next start when the date, time included, lies in the second half.
double weekStart(std::int64_t julianDay, int secondsOfDay, std::int64_t anchor, bool round) {
    // The double modulo keeps the offset in 0..6 when julianDay lies before the anchor. With
    // round, a date three and a half days or more into its week, time included, moves to the next
    // start: offset 3 at 12:00 gives 3.5 and rounds up.
    const std::int64_t offset = ((julianDay - anchor) % 7 + 7) % 7;
    std::int64_t start = julianDay - offset;
    const double elapsed = static_cast<double>(offset) + secondsOfDay / 86400.0;
    if (round && elapsed >= 3.5) {
        start += 7;
    }
    return joinDays(start, 0);
}

}  // namespace

// Non-finite and very large counts are rejected first, so the product given to llround stays
// within int64. The count is then rounded to whole seconds: -0.25 becomes day -1 at 64800 seconds,
// which is 18:00.
DateParts splitDays(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 1e8) {
        outOfRange();
    }
    const std::int64_t total = std::llround(days * static_cast<double>(kSecondsPerDay));
    const std::int64_t dayNumber = floorDiv(total, kSecondsPerDay);
    const std::int64_t seconds = total - dayNumber * kSecondsPerDay;
    DateParts p;
    // The range test is made on the Julian day after the shift from day zero, so it compares
    // against Oracle's first and last calendar dates.
    p.julianDay = dayNumber + kJulianDayOfDayZero;
    if (p.julianDay < kFirstJulianDay || p.julianDay > kLastJulianDay) {
        outOfRange();
    }
    QDate::fromJulianDay(p.julianDay).getDate(&p.year, &p.month, &p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

// The inverse of splitDays for a Julian day and seconds since midnight: 43200 seconds adds half a
// day.
double joinDays(std::int64_t julianDay, int secondsOfDay) {
    return static_cast<double>(julianDay - kJulianDayOfDayZero) +
           static_cast<double>(secondsOfDay) / static_cast<double>(kSecondsPerDay);
}

std::int64_t julianDayOf(int year, int month, int day) {
    return QDate(year, month, day).toJulianDay();
}

int daysInMonth(int year, int month) {
    return QDate(year, month, 1).daysInMonth();
}

double roundDate(double days, const QString& unitText, bool round) {
    const Unit unit = unitOf(unitText);
    const DateParts p = splitDays(days);
    // The same whole-second total as splitDays, so the time units round on exact seconds rather
    // than on the fractional day.
    const std::int64_t total = std::llround(days * static_cast<double>(kSecondsPerDay));
    // Rounds half up within the unit. To HH, 10:30:00 rounds to 11:00 and 10:29:59 to 10:00; TRUNC
    // keeps the floor.
    auto timeUnit = [&](std::int64_t size) {
        std::int64_t start = floorDiv(total, size) * size;
        if (round && total - start >= size / 2) {
            start += size;
        }
        return static_cast<double>(start) / static_cast<double>(kSecondsPerDay);
    };
    switch (unit) {
        case Unit::Minute:
            return timeUnit(60);
        case Unit::Hour:
            return timeUnit(3600);
        case Unit::Day:
            return timeUnit(kSecondsPerDay);
        case Unit::Month: {
            // The 16th onward rounds up to the next month, with December wrapping to January of
            // the next year.
            if (round && p.day >= 16) {
                return p.month == 12 ? joinDays(julianDayOf(p.year + 1, 1, 1), 0)
                                     : joinDays(julianDayOf(p.year, p.month + 1, 1), 0);
            }
            return joinDays(julianDayOf(p.year, p.month, 1), 0);
        }
        case Unit::Quarter: {
            // first is the quarter's first month: May gives 4. So ROUND of May 15 gives April 1,
            // and ROUND of May 16 gives July 1.
            const int first = (p.month - 1) / 3 * 3 + 1;
            const int inQuarter = p.month - first;  // 0, 1 or 2
            if (round && (inQuarter == 2 || (inQuarter == 1 && p.day >= 16))) {
                return first == 10 ? joinDays(julianDayOf(p.year + 1, 1, 1), 0)
                                   : joinDays(julianDayOf(p.year, first + 3, 1), 0);
            }
            return joinDays(julianDayOf(p.year, first, 1), 0);
        }
        case Unit::Year:
            // July onward rounds up. Year 9999 has no following year in the range, so rounding it
            // up raises ORA-01841.
            if (round && p.month >= 7) {
                if (p.year >= 9999) {
                    outOfRange();
                }
                return joinDays(julianDayOf(p.year + 1, 1, 1), 0);
            }
            return joinDays(julianDayOf(p.year, 1, 1), 0);
        case Unit::IsoYear: {
            int isoYear = 0;
            // weekNumber reports the ISO year, which differs from the calendar year for a few days
            // at either end of a year.
            QDate::fromJulianDay(p.julianDay).weekNumber(&isoYear);
            // The isoYear check stops late-December days that already belong to the next ISO year
            // from rounding past it. 2024-12-30 is in ISO year 2025, so it goes to that year's
            // start.
            if (round && p.month >= 7 && isoYear == p.year) {
                return joinDays(isoYearStart(isoYear + 1), 0);
            }
            return joinDays(isoYearStart(isoYear), 0);
        }
        case Unit::Century: {
            // Centuries begin with the years ending in 01: TRUNC of 2024 gives 2001-01-01.
            const int start = p.year > 0 ? (p.year - 1) / 100 * 100 + 1 : p.year;
            // Rounding moves up from year 51 of a century: 2051 gives 2101-01-01, while 2050 gives
            // 2001-01-01. Years of 0 or below are used as they stand.
            if (round && p.year > 0 && (p.year - 1) % 100 >= 50) {
                return joinDays(julianDayOf(start + 100, 1, 1), 0);
            }
            return joinDays(julianDayOf(start, 1, 1), 0);
        }
        case Unit::WeekOfYear:
            // WW weeks start on the weekday of January 1, and W weeks on the weekday of the first
            // of the month.
            return weekStart(p.julianDay, p.secondsOfDay(), julianDayOf(p.year, 1, 1), round);
        case Unit::WeekOfMonth:
            return weekStart(p.julianDay, p.secondsOfDay(), julianDayOf(p.year, p.month, 1), round);
        case Unit::IsoWeek:
            // Julian day 0 is a Monday.
            return weekStart(p.julianDay, p.secondsOfDay(), 0, round);
        // D, DY and DAY use anchor 6, which is a Sunday because Julian day 0 is a Monday.
        case Unit::WeekStart:
            // Weeks start on Sunday, as in the American and Brazilian territories.
            return weekStart(p.julianDay, p.secondsOfDay(), 6, round);
    }
    // Reached only if unit holds a value outside the listed enumerators; the day count is then
    // returned unchanged.
    return days;
}

}  // namespace server::dialect::detail
