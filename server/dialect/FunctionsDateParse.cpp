/*
 * Turns text into a day count under a parsed date model, the work behind TO_DATE. parseDate first
 * checks the model with checkInputModel, then a Reader walks the tokens in order against the text
 * and records each value it reads in a Fields record of optional values. resolveSeconds and
 * resolveYear fill in what the text left out, using the NLS clock or the current date. The Julian,
 * day-of-year or year-month-day path then builds the result with joinDays. Every rejection goes
 * through fail with an Oracle error message, and the first one ends the parse.
 */
#include "server/dialect/FunctionsDateFormat.h"

#include <QDate>
#include <QDateTime>
#include <QStringView>

#include <optional>
#include <set>

namespace server::dialect::detail {
namespace {

// Upper bound for a J value read from text; the message at 558 spells out the same number.
constexpr int kLastJulianDay = 5373484;

// Only ASCII digits count, so other Unicode digits are neither read as numbers nor skipped as
// separators, because isAlphanumeric treats them as alphanumeric.
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Any character that is not a letter or number is treated as punctuation by skipSeparators and by
// literal.
bool isAlphanumeric(QChar c) {
    return c.isLetterOrNumber();
}

// The elements that restIsOptional lets the text leave out at its end; their fields then default
// to zero in resolveSeconds.
bool isTimeElement(DateElement e) {
    switch (e) {
        case DateElement::Hour12:
        case DateElement::Hour24:
        case DateElement::Minute:
        case DateElement::Second:
        case DateElement::SecondsOfDay:
        case DateElement::Meridian:
            return true;
        default:
            return false;
    }
}

// Groups codes that set the same field, so two different codes for one field are caught as well as
// the same code written twice.
enum class Category { None, Year, Month, DayOfWeek, Hour };

Category categoryOf(DateElement e) {
    switch (e) {
        case DateElement::Year4:
        case DateElement::Year3:
        case DateElement::Year2:
        case DateElement::Year1:
        case DateElement::YearComma:
        case DateElement::RoundYear2:
        case DateElement::RoundYear4:
        case DateElement::SignedYear:
            return Category::Year;
        case DateElement::Month:
        case DateElement::MonthName:
        case DateElement::MonthAbbr:
        case DateElement::RomanMonth:
            return Category::Month;
        case DateElement::DayOfWeek:
        case DateElement::DayName:
        case DateElement::DayAbbr:
            return Category::DayOfWeek;
        case DateElement::Hour12:
        case DateElement::Hour24:
            return Category::Hour;
        default:
            return Category::None;
    }
}

// The checks Oracle makes on an input model before it reads any text.
void checkInputModel(const std::vector<DateToken>& tokens) {
    // seen catches the same code written twice; categories catches different codes for one field,
    // for example YYYY with RR, or MM with MON.
    std::set<DateElement> seen;
    std::set<Category> categories;
    for (const DateToken& t : tokens) {
        if (t.element == DateElement::Literal) {
            continue;
        }
        switch (t.element) {
            case DateElement::Century:
            case DateElement::SignedCentury:
            case DateElement::IsoWeek:
            case DateElement::IsoYear4:
            case DateElement::IsoYear3:
            case DateElement::IsoYear2:
            case DateElement::IsoYear1:
            case DateElement::Quarter:
            case DateElement::WeekOfMonth:
            case DateElement::WeekOfYear:
            case DateElement::YearSpelled:
            case DateElement::SignedYearSpelled:
                // These codes are output only: the Reader has no case for them, and its default
                // branch reaches exactly this list.
                fail("ORA-01820: format code cannot appear in date input format");
            default:
                break;
        }
        if (t.spelled) {
            fail("ORA-01820: format code cannot appear in date input format");
        }
        // An exact repeat such as DD ... DD is reported here before the category check can report
        // it.
        if (!seen.insert(t.element).second) {
            fail("ORA-01810: format code appears twice");
        }
        const Category c = categoryOf(t.element);
        // Example: HH with HH24 share the Hour category, so the second one inserts nothing and
        // gives ORA-01813.
        if (c != Category::None && !categories.insert(c).second) {
            switch (c) {
                case Category::Year:
                    fail("ORA-01812: year may only be specified once");
                case Category::Month:
                    fail("ORA-01816: month may only be specified once");
                case Category::DayOfWeek:
                    fail("ORA-01817: day of week may only be specified once");
                default:
                    fail("ORA-01813: hour may only be specified once");
            }
        }
    }
    // These pairs can only be judged once the whole model has been seen, so they run after the
    // loop.
    if (seen.count(DateElement::Hour24) && seen.count(DateElement::Meridian)) {
        fail("ORA-01818: 'HH24' precludes use of meridian indicator");
    }
    if (seen.count(DateElement::SignedYear) && seen.count(DateElement::Era)) {
        fail("ORA-01819: signed year precludes use of BC/AD");
    }
    if (seen.count(DateElement::Julian) && seen.count(DateElement::DayOfYear)) {
        fail("ORA-01811: Julian date precludes use of day of year");
    }
}

// An empty optional means the text did not supply that value; resolveYear, resolveSeconds and
// parseDate choose its default.
struct Fields {
    std::optional<int> year;
    bool yearIsRr = false;  // two digits under the RR rule
    bool yearIsPartial = false;
    int partialDigits = 0;  // Y, YY, YYY: digits to complete from the current year
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> dayOfYear;
    std::optional<int> julian;
    std::optional<int> hour;
    bool hourIs12 = false;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> secondsOfDay;
    // Set only when a meridian element was read; true means PM.
    std::optional<bool> pm;
    // Set only when an era element was read; true means BC.
    std::optional<bool> bc;
};

// Walks the tokens once against the text, moving pos_ forward. It keeps references to the tokens
// and nls and a view of the text, so all three must outlive it. read resets index_ but not pos_,
// so a second call would continue from where the first stopped.
class Reader {
public:
    Reader(QStringView text, const std::vector<DateToken>& tokens, const Nls& nls)
        : s_(text), tokens_(tokens), nls_(nls) {}

    Fields read() {
        // index_ is a member so that restIsOptional and nextElementIsNumeric can look ahead from
        // the current token.
        for (index_ = 0; index_ < tokens_.size(); ++index_) {
            const DateToken& t = tokens_[index_];
            if (t.element == DateElement::Literal) {
                literal(t);
                continue;
            }
            if (!t.exact) {
                // Without FX, leading punctuation before an element is skipped. For SYYYY a '-' or
                // '+' is left in place so the year case can read it as the sign.
                skipSeparators(t.element == DateElement::SignedYear);
            }
            // The text has run out. Example: "2024-05-01" under "YYYY-MM-DD HH24:MI:SS" stops here
            // with no time fields set, so the time becomes midnight.
            if (pos_ >= s_.size()) {
                if (restIsOptional()) {
                    break;
                }
                fail("ORA-01840: input value not long enough for date format");
            }
            element(t);
        }
        // Trailing whitespace is allowed; any other leftover character gives ORA-01830.
        while (pos_ < s_.size() && s_[pos_].isSpace()) {
            ++pos_;
        }
        if (pos_ < s_.size()) {
            fail("ORA-01830: date format picture ends before converting entire input string");
        }
        return f_;
    }

private:
    QStringView rest() const { return s_.sliced(pos_); }

    // Time fields and separators at the end of a model may be left out of the text.
    bool restIsOptional() const {
        // Starts at the current token itself, so the element that found no text must also be a
        // time element.
        for (std::size_t k = index_; k < tokens_.size(); ++k) {
            const DateElement e = tokens_[k].element;
            if (e != DateElement::Literal && !isTimeElement(e)) {
                return false;
            }
        }
        return true;
    }

    bool nextElementIsNumeric() const {
        // Only the first non-literal token after the current one decides the answer; with none
        // left it is false.
        for (std::size_t k = index_ + 1; k < tokens_.size(); ++k) {
            if (tokens_[k].element != DateElement::Literal) {
                return isNumericElement(tokens_[k].element);
            }
        }
        return false;
    }

    void skipSeparators(bool keepSign) {
        while (pos_ < s_.size() && !isAlphanumeric(s_[pos_])) {
            // Stops before a sign only when asked to, so a SYYYY value keeps its minus.
            if (keepSign && (s_[pos_] == QLatin1Char('-') || s_[pos_] == QLatin1Char('+'))) {
                return;
            }
            ++pos_;
        }
    }

    void literal(const DateToken& t) {
        const QStringView text(t.literal);
        // Under FX a literal must match exactly, with case taken into account.
        if (t.exact) {
            if (!rest().startsWith(text)) {
                fail("ORA-01861: literal does not match format string");
            }
            pos_ += text.size();
            return;
        }
        bool onlySeparators = true;
        for (QChar c : text) {
            if (isAlphanumeric(c)) {
                onlySeparators = false;
            }
        }
        if (onlySeparators) {
            // Any run of separators in the text stands for the model's punctuation, and
            // punctuation may be left out when the digits are all there.
            const qsizetype start = pos_;
            // The run may be empty, so "20240501" still reads under "YYYY-MM-DD".
            while (pos_ < s_.size() && !isAlphanumeric(s_[pos_])) {
                ++pos_;
            }
            // Example: "DD-MM" with text "01X05": DD reads 01, no separator follows, 'X' is a
            // letter and MM is numeric, so this gives ORA-01861.
            if (pos_ == start && pos_ < s_.size() && s_[pos_].isLetter() &&
                nextElementIsNumeric()) {
                fail("ORA-01861: literal does not match format string");
            }
            return;
        }
        // A literal containing letters, such as "T", is matched without case after skipping spaces
        // on both sides.
        while (pos_ < s_.size() && s_[pos_].isSpace()) {
            ++pos_;
        }
        const QStringView trimmed = text.trimmed();
        if (!rest().startsWith(trimmed, Qt::CaseInsensitive)) {
            fail("ORA-01861: literal does not match format string");
        }
        pos_ += trimmed.size();
    }

    // Reads up to `maxDigits` digits; nothing when the text has no digit here.
    std::optional<int> digits(int maxDigits, const DateToken& t, int* count = nullptr) {
        qsizetype end = pos_;
        int value = 0;
        // maxDigits is at most 7 (for J), so the int value cannot overflow.
        while (end < s_.size() && end - pos_ < maxDigits && isAsciiDigit(s_[end])) {
            value = value * 10 + (s_[end].unicode() - '0');
            ++end;
        }
        const int read = static_cast<int>(end - pos_);
        if (read == 0) {
            return std::nullopt;
        }
        // FX without FM demands the full width. Example: DD under FX with text "5" gives
        // ORA-01862, while "05" passes.
        if (t.exact && !t.fill && read != maxDigits) {
            fail("ORA-01862: the numeric value does not match the length of the format item");
        }
        // pos_ only moves when at least one digit was read, so callers such as the MM case can
        // fall back to a month name.
        pos_ = end;
        if (count) {
            *count = read;
        }
        return value;
    }

    // Like digits, but a missing number is an error instead of an empty result.
    int number(int maxDigits, const DateToken& t, int* count = nullptr) {
        auto v = digits(maxDigits, t, count);
        if (!v) {
            fail("ORA-01858: a non-numeric character was found where a numeric was expected");
        }
        return *v;
    }

    // A year of two digits that the text writes with four is read as a full year.
    int shortYear(int maxDigits, const DateToken& t, bool* full) {
        int count = 0;
        int v = number(maxDigits, t, &count);
        *full = false;
        // Widening happens only when the next element is not numeric. Example: YY with text "2024"
        // reads "20", then "24", giving 2024 with full set. Under "YYMMDD" with "240501", YY stops
        // at "24".
        if (!t.exact && !nextElementIsNumeric()) {
            while (count < 4 && pos_ < s_.size() && isAsciiDigit(s_[pos_])) {
                v = v * 10 + (s_[pos_].unicode() - '0');
                ++pos_;
                ++count;
            }
            *full = count > maxDigits;
        }
        return v;
    }

    // The index of the name that the text starts with, trying full names and then their first
    // three letters.
    std::optional<int> name(const char* const* names, int count) {
        // Full names are tried before any abbreviation, so "JUNE" takes four characters rather
        // than leaving "E" after "JUN". The names are the English ones whatever the NLS settings.
        const QStringView r = rest();
        for (int k = 0; k < count; ++k) {
            const QLatin1String full(names[k]);
            if (r.startsWith(full, Qt::CaseInsensitive)) {
                pos_ += full.size();
                return k;
            }
        }
        for (int k = 0; k < count; ++k) {
            // Takes the first three letters of each name as its abbreviation.
            const QLatin1String abbr(names[k], 3);
            if (r.startsWith(abbr, Qt::CaseInsensitive)) {
                pos_ += abbr.size();
                return k;
            }
        }
        return std::nullopt;
    }

    std::optional<bool> word(const char* first, const char* firstDots, const char* second,
                             const char* secondDots) {
        const QStringView r = rest();
        // Any of the four forms is accepted whatever the model wrote, since the token's dots flag
        // is not consulted. The result is true for the second word of the pair (PM or BC).
        for (const char* w : {firstDots, secondDots, first, second}) {
            const QLatin1String text(w);
            if (r.startsWith(text, Qt::CaseInsensitive)) {
                pos_ += text.size();
                return w == second || w == secondDots;
            }
        }
        return std::nullopt;
    }

    void setMonth(int month) {
        if (month < 1 || month > 12) {
            fail("ORA-01843: not a valid month");
        }
        f_.month = month;
    }

    void monthName() {
        auto k = name(kMonthNames, 12);
        if (!k) {
            fail("ORA-01843: not a valid month");
        }
        f_.month = *k + 1;
    }

    void romanMonth() {
        // The numerals are ordered so that no numeral appears after a longer one it is a prefix
        // of. Example: "VIII" is tried before "VII", "VI" and "V", and "IX" before "I", so "IX"
        // gives 9.
        static const char* const numerals[] = {"XII", "XI", "X",  "VIII", "VII", "VI",
                                               "V",   "IV", "IX", "III",  "II",  "I"};
        static const int values[] = {12, 11, 10, 8, 7, 6, 5, 4, 9, 3, 2, 1};
        const QStringView r = rest();
        for (int k = 0; k < 12; ++k) {
            const QLatin1String numeral(numerals[k]);
            if (r.startsWith(numeral, Qt::CaseInsensitive)) {
                pos_ += numeral.size();
                f_.month = values[k];
                return;
            }
        }
        fail("ORA-01843: not a valid month");
    }

    void element(const DateToken& t) {
        switch (t.element) {
            case DateElement::Year4:
            case DateElement::SignedYear: {
                bool negative = false;
                // Only SYYYY takes a sign; under YYYY a leading '-' was already skipped as
                // punctuation.
                if (t.element == DateElement::SignedYear && pos_ < s_.size() &&
                    (s_[pos_] == QLatin1Char('-') || s_[pos_] == QLatin1Char('+'))) {
                    negative = s_[pos_] == QLatin1Char('-');
                    ++pos_;
                }
                const int v = number(4, t);
                f_.year = negative ? -v : v;
                break;
            }
            case DateElement::YearComma: {
                // Example: "2,024" reads 2, skips the comma, then reads 024, giving 2024. Without
                // the comma, "2024" is read the same way.
                int v = number(1, t);
                if (pos_ < s_.size() && s_[pos_] == QLatin1Char(',')) {
                    ++pos_;
                }
                v = v * 1000 + number(3, t);
                f_.year = v;
                break;
            }
            case DateElement::RoundYear4: {
                int count = 0;
                f_.year = number(4, t, &count);
                // RRRR with one or two digits follows the RR rule; with three or four digits the
                // year is taken as written.
                f_.yearIsRr = count <= 2;
                break;
            }
            case DateElement::RoundYear2:
            case DateElement::Year2: {
                bool full = false;
                f_.year = shortYear(2, t, &full);
                // A four-digit year read through shortYear is kept as written; otherwise the flags
                // send it to resolveRr or to completion from the current year.
                if (!full) {
                    f_.yearIsRr = t.element == DateElement::RoundYear2;
                    f_.yearIsPartial = t.element == DateElement::Year2;
                    f_.partialDigits = 2;
                }
                break;
            }
            case DateElement::Year3:
            case DateElement::Year1: {
                const int width = t.element == DateElement::Year3 ? 3 : 1;
                f_.year = number(width, t);
                f_.yearIsPartial = true;
                f_.partialDigits = width;
                break;
            }
            case DateElement::Month: {
                // MM also accepts a month name when no digit is present.
                auto v = digits(2, t);
                if (v) {
                    setMonth(*v);
                } else {
                    monthName();
                }
                break;
            }
            case DateElement::MonthName:
            case DateElement::MonthAbbr:
                // MON and MONTH also accept a one- or two-digit month number.
                if (pos_ < s_.size() && isAsciiDigit(s_[pos_])) {
                    setMonth(number(2, t));
                } else {
                    monthName();
                }
                break;
            case DateElement::RomanMonth:
                romanMonth();
                break;
            case DateElement::Day: {
                const int v = number(2, t);
                // Only the 1 to 31 range is checked here; parseDate checks the day against the
                // actual month length at 745.
                if (v < 1 || v > 31) {
                    fail("ORA-01847: day of month must be between 1 and last day of month");
                }
                f_.day = v;
                break;
            }
            case DateElement::DayOfYear: {
                const int v = number(3, t);
                if (v < 1 || v > 366) {
                    fail("ORA-01848: day of year must be between 1 and 365 (366 for leap year)");
                }
                f_.dayOfYear = v;
                break;
            }
            case DateElement::Julian: {
                const int v = number(7, t);
                if (v < 1 || v > kLastJulianDay) {
                    fail("ORA-01854: julian date must be between 1 and 5373484");
                }
                f_.julian = v;
                break;
            }
            case DateElement::DayOfWeek: {
                // The weekday is checked for range but not stored, so it is never compared with
                // the resulting date.
                const int v = number(1, t);
                if (v < 1 || v > 7) {
                    fail("ORA-01846: not a valid day of the week");
                }
                break;
            }
            case DateElement::DayName:
            case DateElement::DayAbbr:
                if (!name(kDayNames, 7)) {
                    fail("ORA-01846: not a valid day of the week");
                }
                break;
            case DateElement::Hour12: {
                const int v = number(2, t);
                if (v < 1 || v > 12) {
                    fail("ORA-01849: hour must be between 1 and 12");
                }
                f_.hour = v;
                // The 12-hour value is converted to a 24-hour one in resolveSeconds, using the
                // meridian if one was read.
                f_.hourIs12 = true;
                break;
            }
            case DateElement::Hour24: {
                const int v = number(2, t);
                // number never yields a negative value, so only the upper bound needs checking;
                // the same holds for minutes and seconds.
                if (v > 23) {
                    fail("ORA-01850: hour must be between 0 and 23");
                }
                f_.hour = v;
                break;
            }
            case DateElement::Minute: {
                const int v = number(2, t);
                if (v > 59) {
                    fail("ORA-01851: minutes must be between 0 and 59");
                }
                f_.minute = v;
                break;
            }
            case DateElement::Second: {
                const int v = number(2, t);
                if (v > 59) {
                    fail("ORA-01852: seconds must be between 0 and 59");
                }
                f_.second = v;
                break;
            }
            case DateElement::SecondsOfDay: {
                const int v = number(5, t);
                if (v > 86399) {
                    fail("ORA-01853: seconds in day must be between 0 and 86399");
                }
                f_.secondsOfDay = v;
                break;
            }
            case DateElement::Meridian: {
                auto pm = word("AM", "A.M.", "PM", "P.M.");
                if (!pm) {
                    fail("ORA-01855: AM/A.M. or PM/P.M. required");
                }
                f_.pm = *pm;
                break;
            }
            case DateElement::Era: {
                auto bc = word("AD", "A.D.", "BC", "B.C.");
                if (!bc) {
                    fail("ORA-01856: BC/B.C. or AD/A.D. required");
                }
                f_.bc = *bc;
                break;
            }
            case DateElement::Radix:
                // pos_ is within the text, because read checked that before calling element.
                // Either the NLS decimal character or a period is accepted.
                if (s_[pos_] == nls_.decimal || s_[pos_] == QLatin1Char('.')) {
                    ++pos_;
                } else {
                    fail("ORA-01861: literal does not match format string");
                }
                break;
            // Only codes that checkInputModel already rejects reach this branch, so it is not hit
            // through parseDate.
            default:
                fail("ORA-01820: format code cannot appear in date input format");
        }
    }

    QStringView s_;
    const std::vector<DateToken>& tokens_;
    const Nls& nls_;
    std::size_t index_ = 0;
    qsizetype pos_ = 0;
    Fields f_;
};

// Every default for a missing year, month or short year comes from here: nls.clock when it is set,
// otherwise the system date.
QDate today(const Nls& nls) {
    return nls.clock ? nls.clock().date() : QDate::currentDate();
}

// Two digits under the RR rule: the century that puts the year nearest to the current one.
int resolveRr(int twoDigits, int currentYear) {
    // Example with current year 2024: 30 gives 2030 and 75 gives 1975. With 2070: 30 gives 2130
    // and 75 gives 2075.
    const int century = currentYear / 100;
    const int current = currentYear % 100;
    if (twoDigits < 50) {
        return (current < 50 ? century : century + 1) * 100 + twoDigits;
    }
    return (current < 50 ? century - 1 : century) * 100 + twoDigits;
}

int resolveYear(const Fields& f, const Nls& nls) {
    // With no year in the text, the current year is used.
    if (!f.year) {
        return today(nls).year();
    }
    int year = *f.year;
    if (f.yearIsRr) {
        year = resolveRr(year, today(nls).year());
    } else if (f.yearIsPartial) {
        // Example: YY 5 in 2024 has scale 100, giving 2000 + 5 = 2005. YYY 123 has scale 1000,
        // giving 2123. Y 4 has scale 10, giving 2024.
        int scale = 1;
        for (int k = 0; k < f.partialDigits; ++k) {
            scale *= 10;
        }
        year += today(nls).year() / scale * scale;
    }
    // BC negates the year only after it has been completed, so B.C. with YY 05 in 2024 gives
    // -2005.
    if (f.bc.value_or(false)) {
        year = -year;
    }
    if (year == 0 || year < -4713 || year > 9999) {
        fail("ORA-01841: (full) year must be between -4713 and +9999, and not be 0");
    }
    return year;
}

int resolveSeconds(const Fields& f) {
    int hour = f.hour.value_or(0);
    // hour % 12 maps 12 AM to 0 and 1 PM to 13. With HH and no meridian, 12 becomes 0. PM with no
    // hour gives 12:00.
    if (f.hourIs12 || f.pm) {
        hour = hour % 12 + (f.pm.value_or(false) ? 12 : 0);
    }
    const int minute = f.minute.value_or(0);
    const int second = f.second.value_or(0);
    if (f.secondsOfDay) {
        const int s = *f.secondsOfDay;
        // The hour compared is the one after 12-hour conversion. Example: SSSSS 3600 with HH24 02
        // gives ORA-01836.
        if (f.hour && s / 3600 != hour) {
            fail("ORA-01836: hour conflicts with seconds in day");
        }
        if (f.minute && s / 60 % 60 != minute) {
            fail("ORA-01837: minutes of hour conflicts with seconds in day");
        }
        if (f.second && s % 60 != second) {
            fail("ORA-01838: seconds of minute conflicts with seconds in day");
        }
        return s;
    }
    return hour * 3600 + minute * 60 + second;
}

}  // namespace

double parseDate(const QString& text, const std::vector<DateToken>& tokens, const Nls& nls) {
    checkInputModel(tokens);
    const Fields f = Reader(QStringView(text), tokens, nls).read();
    // Seconds are resolved first, so a SSSSS conflict fails on every path, including the Julian
    // one.
    const int seconds = resolveSeconds(f);
    if (f.julian) {
        const QDate date = QDate::fromJulianDay(*f.julian);
        // The year is checked only when the text gave one, against the calendar year QDate assigns
        // to that Julian day.
        if (f.year && resolveYear(f, nls) != date.year()) {
            fail("ORA-01831: year conflicts with Julian date");
        }
        if (f.month && *f.month != date.month()) {
            fail("ORA-01833: month conflicts with Julian date");
        }
        if (f.day && *f.day != date.day()) {
            fail("ORA-01834: day of month conflicts with Julian date");
        }
        return joinDays(*f.julian, seconds);
    }
    const int year = resolveYear(f, nls);
    if (f.dayOfYear) {
        // DDD with DD or MM is not caught by checkInputModel, because they sit in different
        // categories, so it is rejected here.
        if (f.month || f.day) {
            fail("ORA-01816: month may only be specified once");
        }
        const int length = QDate(year, 1, 1).daysInYear();
        if (*f.dayOfYear > length) {
            fail("ORA-01848: day of year must be between 1 and 365 (366 for leap year)");
        }
        // Example: DDD 60 in 2024 is the Julian day of 1 January plus 59, which is 29 February.
        return joinDays(julianDayOf(year, 1, 1) + *f.dayOfYear - 1, seconds);
    }
    // A missing month comes from today and a missing day is 1. Example: TO_DATE('2024','YYYY') in
    // June 2025 gives 2024-06-01.
    const int month = f.month ? *f.month : today(nls).month();
    const int day = f.day.value_or(1);
    // Example: "31-04-2024" under DD-MM-YYYY passes the 1 to 31 check at 541 but fails here with
    // ORA-01839.
    if (day > daysInMonth(year, month)) {
        fail("ORA-01839: date not valid for month specified");
    }
    return joinDays(julianDayOf(year, month, day), seconds);
}

}  // namespace server::dialect::detail
