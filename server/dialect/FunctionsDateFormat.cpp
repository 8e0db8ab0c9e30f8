/*
 * Parses Oracle date format models into tokens and writes day counts through them. parseDateFormat
 * walks the model left to right. It turns quoted text and punctuation into literal tokens, toggles
 * FM and FX, expands DS, DL and TS, and matches the first fitting element name. Each token records
 * the FM and FX state, letter case and any SP or TH suffix in force where it stands. formatDate
 * splits the day count once into a Calendar and sends each token to numericText or wordText, which
 * share the spelling, ordinal-suffix and case helpers.
 */
#include "server/dialect/FunctionsDateFormat.h"

#include <QDate>
#include <QStringView>

#include <cstdlib>

namespace server::dialect::detail {

// Indexed by month - 1, and by QDate's dayOfWeek() % 7, which puts Sunday at 0.
const char* const kMonthNames[12] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                     "MAY",       "JUNE",     "JULY",     "AUGUST",
                                     "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
const char* const kDayNames[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                  "THURSDAY", "FRIDAY", "SATURDAY"};

namespace {

// Month and day names are padded to the longest name unless FM is in force.
constexpr int kMonthNameWidth = 9;
// Nine letters fit SEPTEMBER and WEDNESDAY, the longest names.
constexpr int kDayNameWidth = 9;

// One row of the element table: a name matched case-insensitively at the current position, and the
// element it yields. Table order matters, as with DDD before DD and HH24 before HH, because the
// first matching prefix wins.
struct ElementName {
    const char16_t* name;
    DateElement element;
};

// Longest names first, so that the first match is the longest one.
const ElementName kElements[] = {
    {u"SSSSS", DateElement::SecondsOfDay},
    {u"SYYYY", DateElement::SignedYear},
    {u"SYEAR", DateElement::SignedYearSpelled},
    {u"MONTH", DateElement::MonthName},
    {u"Y,YYY", DateElement::YearComma},
    {u"HH24", DateElement::Hour24},
    {u"HH12", DateElement::Hour12},
    {u"YYYY", DateElement::Year4},
    {u"RRRR", DateElement::RoundYear4},
    {u"IYYY", DateElement::IsoYear4},
    {u"YEAR", DateElement::YearSpelled},
    {u"A.M.", DateElement::Meridian},
    {u"P.M.", DateElement::Meridian},
    {u"A.D.", DateElement::Era},
    {u"B.C.", DateElement::Era},
    {u"DAY", DateElement::DayName},
    {u"DDD", DateElement::DayOfYear},
    {u"MON", DateElement::MonthAbbr},
    {u"YYY", DateElement::Year3},
    {u"IYY", DateElement::IsoYear3},
    {u"SCC", DateElement::SignedCentury},
    {u"AM", DateElement::Meridian},
    {u"PM", DateElement::Meridian},
    {u"AD", DateElement::Era},
    {u"BC", DateElement::Era},
    {u"CC", DateElement::Century},
    {u"DD", DateElement::Day},
    {u"DY", DateElement::DayAbbr},
    {u"HH", DateElement::Hour12},
    {u"IW", DateElement::IsoWeek},
    {u"IY", DateElement::IsoYear2},
    {u"MI", DateElement::Minute},
    {u"MM", DateElement::Month},
    {u"RM", DateElement::RomanMonth},
    {u"RR", DateElement::RoundYear2},
    {u"SS", DateElement::Second},
    {u"WW", DateElement::WeekOfYear},
    {u"YY", DateElement::Year2},
    {u"D", DateElement::DayOfWeek},
    {u"I", DateElement::IsoYear1},
    {u"J", DateElement::Julian},
    {u"Q", DateElement::Quarter},
    {u"W", DateElement::WeekOfMonth},
    {u"X", DateElement::Radix},
    {u"Y", DateElement::Year1},
};

// Raises ORA-01821 for any model text that fails to parse, from a stray digit to an unclosed
// quote.
[[noreturn]] void unrecognised() {
    fail("ORA-01821: date format not recognized");
}

// Oracle takes the case of a word element from its first two letters: "Month" gives
// "January", "MONTH" gives "JANUARY", "month" gives "january".
LetterCase caseAt(QStringView model, qsizetype at) {
    const QChar first = model[at];
    if (first.isLower()) {
        return LetterCase::Lower;
    }
    // A lower-case first letter decides alone, so "mON" gives "jan". A single capital at the end
    // of the model gives Upper.
    if (at + 1 < model.size() && model[at + 1].isLower()) {
        return LetterCase::Capital;
    }
    return LetterCase::Upper;
}

// Literal tokens carry the FM and FX state in force, like element tokens do.
void appendLiteral(std::vector<DateToken>& tokens, const QString& text, bool fill, bool exact) {
    DateToken t;
    t.literal = text;
    t.fill = fill;
    t.exact = exact;
    tokens.push_back(t);
}

// DS, DL and TS stand for the territory's short date, long date and short time.
bool expandNamedFormat(QStringView rest, std::vector<DateToken>& tokens, bool exact) {
    QString expansion;
    if (rest.startsWith(u"DS", Qt::CaseInsensitive)) {
        expansion = QStringLiteral("MM/DD/RRRR");
    } else if (rest.startsWith(u"DL", Qt::CaseInsensitive)) {
        expansion = QStringLiteral("fmDay, Month DD, YYYY");
    } else if (rest.startsWith(u"TS", Qt::CaseInsensitive)) {
        expansion = QStringLiteral("HH:MI:SS AM");
    } else {
        return false;
    }
    // The expansion is parsed on its own, so the outer FM state neither applies to it nor is
    // changed by it; the fm inside DL acts only within DL. Only the outer FX state is copied onto
    // its tokens.
    for (DateToken t : parseDateFormat(expansion)) {
        t.exact = exact;
        tokens.push_back(t);
    }
    return true;
}

// 11 to 13 are tested before the last digit, so 1 gives ST, 11 gives TH and 21 gives ST. The sign
// is ignored.
QString twoLetterSuffix(std::int64_t n) {
    const std::int64_t lastTwo = std::llabs(n) % 100;
    if (lastTwo >= 11 && lastTwo <= 13) {
        return QStringLiteral("TH");
    }
    switch (std::llabs(n) % 10) {
        case 1:
            return QStringLiteral("ST");
        case 2:
            return QStringLiteral("ND");
        case 3:
            return QStringLiteral("RD");
        default:
            return QStringLiteral("TH");
    }
}

// Left-pads to width unless FM is in force. Text already at or over the width is returned
// unchanged.
QString padded(QString text, int width, QChar pad, bool fill) {
    if (!fill && text.size() < width) {
        text.prepend(QString(width - text.size(), pad));
    }
    return text;
}

// Right-pads names with blanks to width unless FM is in force.
QString trailingPadded(QString text, int width, bool fill) {
    if (!fill && text.size() < width) {
        text.append(QString(width - text.size(), QLatin1Char(' ')));
    }
    return text;
}

// Oracle spells a year in two halves ("NINETEEN NINETY-EIGHT", "TWENTY TWENTY-FOUR") except
// where the thousands read better ("TWO THOUSAND FIVE").
QString spellYear(int year) {
    // The sign is dropped here; SYEAR adds its own minus.
    const int y = std::abs(year);
    const int high = y / 100;
    const int low = y % 100;
    if (high == 0) {
        return spellNumber(y, false);
    }
    // Years such as 2005 or 1000 are read as one number, so 2005 gives TWO THOUSAND FIVE, while
    // 1905 gives NINETEEN FIVE.
    if (high % 10 == 0 && low < 10) {
        return spellNumber(y, false);
    }
    // A whole hundred such as 1900 gives NINETEEN HUNDRED.
    if (low == 0) {
        return spellNumber(high, false) + QStringLiteral(" HUNDRED");
    }
    return spellNumber(high, false) + QLatin1Char(' ') + spellNumber(low, false);
}

// month must be 1 to 12, since it indexes the numeral table directly.
QString romanMonth(int month) {
    static const char* const numerals[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                             "VII", "VIII", "IX",  "X",  "XI", "XII"};
    return QString::fromLatin1(numerals[month - 1]);
}

// Values formatDate computes once per call and every element writer reads: the split date, its
// QDate, and the ISO week and ISO year from QDate::weekNumber.
struct Calendar {
    DateParts parts;
    QDate date;
    int isoWeek = 0;
    int isoYear = 0;
};

// The number an element writes, and the width it is zero-padded to.
std::int64_t numericValue(DateElement e, const Calendar& c, int* width) {
    const DateParts& p = c.parts;
    const int year = std::abs(p.year);
    switch (e) {
        case DateElement::Century:
        case DateElement::SignedCentury:
            *width = 2;
            // Centuries count from year 1: 2000 gives 20 and 2001 gives 21.
            return (year + 99) / 100;
        // QDate numbers Monday 1 to Sunday 7, so % 7 + 1 gives Sunday 1, Monday 2 and so on up to
        // Saturday 7.
        case DateElement::DayOfWeek:
            *width = 1;
            return c.date.dayOfWeek() % 7 + 1;  // Sunday is day 1
        case DateElement::Day:
            *width = 2;
            return p.day;
        case DateElement::DayOfYear:
            *width = 3;
            return c.date.dayOfYear();
        case DateElement::Hour12:
            *width = 2;
            // Midnight and noon both write as 12 on the 12-hour clock.
            return p.hour % 12 == 0 ? 12 : p.hour % 12;
        case DateElement::Hour24:
            *width = 2;
            return p.hour;
        case DateElement::IsoWeek:
            *width = 2;
            return c.isoWeek;
        case DateElement::IsoYear4:
            *width = 4;
            return std::abs(c.isoYear);
        case DateElement::IsoYear3:
            *width = 3;
            return std::abs(c.isoYear) % 1000;
        case DateElement::IsoYear2:
            *width = 2;
            return std::abs(c.isoYear) % 100;
        case DateElement::IsoYear1:
            *width = 1;
            return std::abs(c.isoYear) % 10;
        case DateElement::Julian:
            *width = 7;
            return p.julianDay;
        case DateElement::Minute:
            *width = 2;
            return p.minute;
        case DateElement::Month:
            *width = 2;
            return p.month;
        case DateElement::Quarter:
            *width = 1;
            return (p.month - 1) / 3 + 1;
        case DateElement::RoundYear2:
        case DateElement::Year2:
            *width = 2;
            return year % 100;
        case DateElement::RoundYear4:
        case DateElement::Year4:
        case DateElement::SignedYear:
            *width = 4;
            return year;
        case DateElement::Year3:
            *width = 3;
            return year % 1000;
        case DateElement::Year1:
            *width = 1;
            return year % 10;
        case DateElement::YearComma:
            *width = 4;
            return year;
        case DateElement::Second:
            *width = 2;
            return p.second;
        case DateElement::SecondsOfDay:
            *width = 5;
            return p.secondsOfDay();
        case DateElement::WeekOfMonth:
            *width = 1;
            // W counts seven-day blocks from the first of the month.
            return (p.day - 1) / 7 + 1;
        case DateElement::WeekOfYear:
            *width = 2;
            // WW counts seven-day blocks from January 1, not ISO weeks: days 1 to 7 are week 1,
            // and day 8 starts week 2.
            return (c.date.dayOfYear() - 1) / 7 + 1;
        // Word elements and literals get width 0 and value 0; formatDate sends only numeric
        // elements here.
        default:
            *width = 0;
            return 0;
    }
}

// SP writes the value in words through spellNumber instead of digits, and FM drops the zero
// padding. A TH suffix takes its own case from the suffix letters, so DDth on the 1st gives 01st.
QString numericText(const DateToken& t, const Calendar& c) {
    int width = 0;
    const std::int64_t value = numericValue(t.element, c, &width);
    QString text;
    if (t.spelled) {
        text = applyCase(spellNumber(value, t.ordinal), t.letterCase);
    } else {
        text = padded(QString::number(value), width, QLatin1Char('0'), t.fill);
        // Y,YYY puts a comma before the last three digits: 2024 gives 2,024.
        if (t.element == DateElement::YearComma && text.size() > 1) {
            text.insert(text.size() - 3, QLatin1Char(','));
        }
        if (t.ordinal) {
            text += applyCase(twoLetterSuffix(value), t.suffixCase);
        }
    }
    // SYYYY and SCC give a negative year a minus and any other year a blank; FM drops only the
    // blank.
    if (t.element == DateElement::SignedYear || t.element == DateElement::SignedCentury) {
        const QChar sign = c.parts.year < 0 ? QLatin1Char('-') : QLatin1Char(' ');
        if (!(t.fill && sign == QLatin1Char(' '))) {
            text.prepend(sign);
        }
    }
    return text;
}

// Writes the elements that produce words or single characters; dotted forms come from the token's
// dots flag.
QString wordText(const DateToken& t, const Calendar& c, const Nls& nls) {
    const DateParts& p = c.parts;
    switch (t.element) {
        case DateElement::Meridian: {
            // Hours 0 to 11 are AM, and noon onward is PM.
            const bool am = p.hour < 12;
            const QString word = t.dots ? QString::fromLatin1(am ? "A.M." : "P.M.")
                                        : QString::fromLatin1(am ? "AM" : "PM");
            return applyCase(word, t.letterCase);
        }
        case DateElement::Era: {
            // Years above 0 are AD and all others BC.
            const bool ad = p.year > 0;
            const QString word = t.dots ? QString::fromLatin1(ad ? "A.D." : "B.C.")
                                        : QString::fromLatin1(ad ? "AD" : "BC");
            return applyCase(word, t.letterCase);
        }
        case DateElement::MonthName:
            return trailingPadded(
                applyCase(QString::fromLatin1(kMonthNames[p.month - 1]), t.letterCase),
                kMonthNameWidth, t.fill);
        case DateElement::MonthAbbr:
            // Abbreviations are the first three letters of the full name and are never padded.
            return applyCase(QString::fromLatin1(kMonthNames[p.month - 1], 3), t.letterCase);
        case DateElement::DayName:
            return trailingPadded(
                applyCase(QString::fromLatin1(kDayNames[c.date.dayOfWeek() % 7]), t.letterCase),
                kDayNameWidth, t.fill);
        case DateElement::DayAbbr:
            return applyCase(QString::fromLatin1(kDayNames[c.date.dayOfWeek() % 7], 3),
                             t.letterCase);
        case DateElement::RomanMonth:
            // Roman months pad to four characters, the width of VIII.
            return trailingPadded(applyCase(romanMonth(p.month), t.letterCase), 4, t.fill);
        case DateElement::YearSpelled:
            return applyCase(spellYear(p.year), t.letterCase);
        case DateElement::SignedYearSpelled:
            return (p.year < 0 ? QStringLiteral("-") : QString()) +
                   applyCase(spellYear(p.year), t.letterCase);
        case DateElement::Radix:
            // X writes the session's decimal character.
            return QString(nls.decimal);
        // Elements with no word form write the token's literal text.
        default:
            return t.literal;
    }
}

}  // namespace

// Relies on DateElement listing the numeric elements before Meridian and the word elements from
// Meridian on; Literal is excluded explicitly.
bool isNumericElement(DateElement e) {
    return e != DateElement::Literal && e < DateElement::Meridian;
}

// Capital lowers the text, then raises the first letter of each run of letters, so TWENTY-ONE
// gives Twenty-One and A.M. stays A.M.
QString applyCase(const QString& text, LetterCase letterCase) {
    switch (letterCase) {
        case LetterCase::Upper:
            return text.toUpper();
        case LetterCase::Lower:
            return text.toLower();
        case LetterCase::Capital: {
            QString out = text.toLower();
            bool startOfWord = true;
            for (QChar& ch : out) {
                if (ch.isLetter()) {
                    if (startOfWord) {
                        ch = ch.toUpper();
                    }
                    startOfWord = false;
                } else {
                    startOfWord = true;
                }
            }
            return out;
        }
    }
    return text;
}

// Takes off billions, millions, thousands and hundreds in turn, spelling each multiplier
// recursively, then writes the remainder below 100. So 1234 gives ONE THOUSAND TWO HUNDRED
// THIRTY-FOUR. ZERO appears only when nothing else was written.
QString spellNumber(std::int64_t n, bool ordinal) {
    static const char* const ones[20] = {"ZERO",    "ONE",     "TWO",       "THREE",    "FOUR",
                                         "FIVE",    "SIX",     "SEVEN",     "EIGHT",    "NINE",
                                         "TEN",     "ELEVEN",  "TWELVE",    "THIRTEEN", "FOURTEEN",
                                         "FIFTEEN", "SIXTEEN", "SEVENTEEN", "EIGHTEEN", "NINETEEN"};
    static const char* const tens[10] = {"",      "",      "TWENTY",  "THIRTY", "FORTY",
                                         "FIFTY", "SIXTY", "SEVENTY", "EIGHTY", "NINETY"};
    static const struct {
        std::int64_t size;
        const char* name;
    } scales[] = {
        {1000000000, "BILLION"}, {1000000, "MILLION"}, {1000, "THOUSAND"}, {100, "HUNDRED"}};
    QString out;
    // A negative value gets MINUS and is then spelled by its magnitude.
    if (n < 0) {
        out = QStringLiteral("MINUS ");
        n = -n;
    }
    QString words;
    std::int64_t rest = n;
    for (const auto& scale : scales) {
        if (rest >= scale.size) {
            if (!words.isEmpty()) {
                words += QLatin1Char(' ');
            }
            words += spellNumber(rest / scale.size, false) + QLatin1Char(' ') +
                     QLatin1String(scale.name);
            rest %= scale.size;
        }
    }
    if (rest > 0 || words.isEmpty()) {
        if (!words.isEmpty()) {
            words += QLatin1Char(' ');
        }
        if (rest < 20) {
            words += QLatin1String(ones[rest]);
        } else {
            words += QLatin1String(tens[rest / 10]);
            if (rest % 10 != 0) {
                words += QLatin1Char('-') + QLatin1String(ones[rest % 10]);
            }
        }
    }
    out += words;
    if (!ordinal) {
        return out;
    }
    // Only the last word turns ordinal: "TWENTY-ONE" gives "TWENTY-FIRST".
    static const struct {
        const char* cardinal;
        const char* ordinal;
    } irregular[] = {{"ONE", "FIRST"},     {"TWO", "SECOND"},   {"THREE", "THIRD"},
                     {"FIVE", "FIFTH"},    {"EIGHT", "EIGHTH"}, {"NINE", "NINTH"},
                     {"TWELVE", "TWELFTH"}};
    // An irregular ending counts only as a whole word after a space, a hyphen or nothing, so
    // FORTY-TWO becomes FORTY-SECOND.
    for (const auto& word : irregular) {
        const QLatin1String cardinal(word.cardinal);
        if (out.endsWith(cardinal)) {
            const qsizetype start = out.size() - cardinal.size();
            if (start == 0 || !out.at(start - 1).isLetter()) {
                return out.left(start) + QLatin1String(word.ordinal);
            }
        }
    }
    // Tens ending in Y become IETH, so TWENTY gives TWENTIETH; any other word takes TH, so FOUR
    // gives FOURTH.
    if (out.endsWith(QLatin1Char('Y'))) {
        out.chop(1);
        return out + QStringLiteral("IETH");
    }
    return out + QStringLiteral("TH");
}

std::vector<DateToken> parseDateFormat(const QString& model) {
    std::vector<DateToken> tokens;
    const QStringView m(model);
    // fill and exact hold for the rest of the model and flip each time FM or FX appears.
    bool fill = false;
    bool exact = false;
    qsizetype i = 0;
    while (i < m.size()) {
        const QChar c = m[i];
        // Double-quoted text is copied as one literal without its quotes; a missing closing quote
        // fails.
        if (c == QLatin1Char('"')) {
            const qsizetype close = m.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0) {
                unrecognised();
            }
            appendLiteral(tokens, m.sliced(i + 1, close - i - 1).toString(), fill, exact);
            i = close + 1;
            continue;
        }
        // A digit outside quotes is rejected, so 'YYYY2' fails with ORA-01821.
        if (c.isDigit()) {
            unrecognised();
        }
        // Blanks and punctuation such as '/', '-' or ':' each become a one-character literal.
        if (!c.isLetter()) {
            appendLiteral(tokens, QString(c), fill, exact);
            ++i;
            continue;
        }
        const QStringView rest = m.sliced(i);
        if (rest.startsWith(u"FM", Qt::CaseInsensitive)) {
            fill = !fill;
            i += 2;
            continue;
        }
        if (rest.startsWith(u"FX", Qt::CaseInsensitive)) {
            exact = !exact;
            i += 2;
            continue;
        }
        // Named formats are tried before the element table, and each consumes two letters.
        if (expandNamedFormat(rest, tokens, exact)) {
            i += 2;
            continue;
        }
        const ElementName* found = nullptr;
        for (const ElementName& e : kElements) {
            if (rest.startsWith(QStringView(e.name), Qt::CaseInsensitive)) {
                found = &e;
                break;
            }
        }
        if (!found) {
            unrecognised();
        }
        DateToken t;
        t.element = found->element;
        t.fill = fill;
        t.exact = exact;
        // Case is taken from the element's first letters as written in the model.
        t.letterCase = caseAt(m, i);
        // Only the dotted meridian and era names set dots: A.M. writes dots, AM does not.
        t.dots = QStringView(found->name).contains(QLatin1Char('.')) &&
                 (t.element == DateElement::Meridian || t.element == DateElement::Era);
        i += QStringView(found->name).size();
        if (isNumericElement(t.element)) {
            const QStringView after = m.sliced(i);
            // Four-letter suffixes are tried first, so SPTH and THSP are not cut short at SP or
            // TH. DDSPTH on the 21st spells TWENTY-FIRST.
            for (const char16_t* suffix : {u"SPTH", u"THSP", u"SP", u"TH"}) {
                const QStringView s(suffix);
                if (after.startsWith(s, Qt::CaseInsensitive)) {
                    t.spelled = s.contains(u"SP");
                    t.ordinal = s.contains(u"TH");
                    const qsizetype th = s.indexOf(u"TH");
                    if (th >= 0) {
                        // The suffix case is read at the TH letters, so DDth writes th and DDTH
                        // writes TH.
                        t.suffixCase = caseAt(m, i + th);
                    }
                    i += s.size();
                    break;
                }
            }
        }
        tokens.push_back(t);
    }
    return tokens;
}

// Turns a DbError from parsing into std::nullopt instead of letting it propagate.
std::optional<std::vector<DateToken>> tryParseDateFormat(const QString& model) {
    try {
        return parseDateFormat(model);
    } catch (const DbError&) {
        return std::nullopt;
    }
}

// splitDays raises ORA-01841 for a day count outside Oracle's range before any token is written;
// the Calendar is then built once for all tokens.
QString formatDate(double days, const std::vector<DateToken>& tokens, const Nls& nls) {
    Calendar c;
    c.parts = splitDays(days);
    c.date = QDate::fromJulianDay(c.parts.julianDay);
    // weekNumber returns the ISO week and stores the ISO year through its pointer, for IW and the
    // IYYY family.
    c.isoWeek = c.date.weekNumber(&c.isoYear);
    QString out;
    for (const DateToken& t : tokens) {
        if (t.element == DateElement::Literal) {
            out += t.literal;
        } else if (isNumericElement(t.element)) {
            out += numericText(t, c);
        } else {
            out += wordText(t, c, nls);
        }
    }
    return out;
}

}  // namespace server::dialect::detail
