/*
 * Reads number format models in the style of TO_CHAR and TO_NUMBER into a NumberFormat, formats
 * Decimal values with it and parses text back into Decimal values. tryParse walks the upper-cased
 * model once, recording integer tokens (digits and separators), fraction digits, the V scale,
 * sign, currency and kind. formatNumber and parseNumber then dispatch on that kind to fixed,
 * scientific, hexadecimal, Roman or plain text handling. Fixed and scientific output share
 * assemble, which adds sign and currency and right-aligns in the width fixedWidth computes; values
 * that do not fit come back as '#' characters.
 */
#include "server/dialect/FunctionsNumberFormat.h"

#include <QStringView>

#include <algorithm>

namespace server::dialect::detail {
namespace {

// The width that the currency elements L and C reserve: NLS_CURRENCY holds up to 10 characters.
constexpr int kCurrencyWidth = 10;
// Roman results are padded to 15 characters, the length of MMMDCCCLXXXVIII, the longest numeral
// from 1 to 3999.
constexpr int kRomanWidth = 15;

[[noreturn]] void invalidModel() {
    fail("ORA-01481: invalid number format model");
}

bool isDigitToken(char c) {
    return c == '0' || c == '9';
}

// Reads a model; gives nothing when Oracle would reject it.
std::optional<NumberFormat> tryParse(const QString& model) {
    NumberFormat f;
    const QString upperModel = model.toUpper();
    // toUpper can lengthen text, as with the German sharp s, which would put up and model out of
    // step at the indexes used below to read the original letter case.
    if (upperModel.size() != model.size()) {
        return std::nullopt;  // letters outside ASCII belong to no element
    }
    const QStringView up(upperModel);
    const qsizetype n = up.size();
    qsizetype i = 0;
    bool digits = false;    // a 0 or 9 has been read
    bool trailing = false;  // a closing element has been read; nothing but those may follow
    bool seenV = false;
    bool seenComma = false;  // literal separators ',' '.' and NLS ones G D do not mix
    bool seenG = false;
    bool anyElement = false;  // something besides FM has been read
    auto rest = [&]() { return up.sliced(i); };

    while (i < n) {
        const QStringView r = rest();
        const QChar c = r.front();
        if (r.startsWith(u"FM")) {
            if (f.fill || anyElement) {
                return std::nullopt;
            }
            f.fill = true;
            i += 2;
            continue;
        }
        // TM, TM9 and TME must be the whole rest of the model and make it a plain text format.
        if (r.startsWith(u"TM")) {
            if (anyElement) {
                return std::nullopt;
            }
            const QStringView tail = r.sliced(2);
            if (tail.isEmpty() || tail == u"9") {
                f.textScientific = false;
            } else if (tail == u"E") {
                f.textScientific = true;
            } else {
                return std::nullopt;
            }
            f.kind = NumberFormat::Kind::Text;
            return f;
        }
        // RN must be the whole rest of the model; the case of its R in the original text picks
        // lower-case numerals.
        if (r.startsWith(u"RN")) {
            if (anyElement || r.size() != 2) {
                return std::nullopt;
            }
            f.kind = NumberFormat::Kind::Roman;
            f.lowerCase = model.at(i) == QLatin1Char('r');
            return f;
        }
        if (c == QLatin1Char('X')) {
            // Only zeros and FM may come before X, and nothing but X after it.
            for (char t : f.integerPart) {
                if (t != '0') {
                    return std::nullopt;
                }
            }
            if (f.hasDecimal || seenV || trailing || f.dollar || f.blankZero ||
                f.sign != NumberFormat::Sign::Default ||
                f.currency != NumberFormat::Currency::None) {
                return std::nullopt;
            }
            f.lowerCase = model.at(i) == QLatin1Char('x');
            // Zeros read before the X stay at the front of integerPart, which is how formatHex
            // knows to pad with zeros.
            for (; i < n; ++i) {
                if (up[i] != QLatin1Char('X')) {
                    return std::nullopt;
                }
                f.integerPart.push_back('X');
            }
            f.kind = NumberFormat::Kind::Hex;
            return f;
        }
        // EEEE needs a digit before it and no separators or V; setting trailing then bars digits,
        // separators, a decimal or V after it.
        if (r.startsWith(u"EEEE")) {
            if (!digits || trailing || seenV || seenComma || seenG ||
                f.kind == NumberFormat::Kind::Scientific) {
                return std::nullopt;
            }
            f.kind = NumberFormat::Kind::Scientific;
            f.lowerCase = model.at(i) == QLatin1Char('e');
            trailing = true;
            i += 4;
            continue;
        }
        // MI and PR must end the model and need a digit before them; a leading S already set the
        // sign, so the two cannot combine.
        if (r.startsWith(u"MI") || r.startsWith(u"PR")) {
            if (!digits || r.size() != 2 || f.sign != NumberFormat::Sign::Default) {
                return std::nullopt;
            }
            f.sign =
                c == QLatin1Char('M') ? NumberFormat::Sign::Minus : NumberFormat::Sign::Brackets;
            return f;
        }
        anyElement = true;
        if (c == QLatin1Char('0') || c == QLatin1Char('9')) {
            if (trailing) {
                return std::nullopt;
            }
            digits = true;
            const char token = static_cast<char>(c.unicode());
            if (f.hasDecimal) {
                f.fractionPart.push_back(token);
            } else {
                f.integerPart.push_back(token);
                // Digits after V still count as integer positions and scale records how many, so
                // 99V99 turns 12.34 into 1234.
                if (seenV) {
                    ++f.scale;
                }
            }
        } else if (c == QLatin1Char(',') || c == QLatin1Char('G')) {
            const bool nls = c == QLatin1Char('G');
            // Group separators need a digit before them and cannot follow the decimal point or V.
            if (!digits || trailing || f.hasDecimal || seenV) {
                return std::nullopt;
            }
            (nls ? seenG : seenComma) = true;
            f.integerPart.push_back(nls ? 'G' : ',');
        } else if (c == QLatin1Char('.') || c == QLatin1Char('D')) {
            if (f.hasDecimal || seenV || trailing) {
                return std::nullopt;
            }
            f.hasDecimal = true;
            f.decimalIsNls = c == QLatin1Char('D');
        } else if (c == QLatin1Char('V')) {
            if (f.hasDecimal || seenV || trailing) {
                return std::nullopt;
            }
            seenV = true;
        } else if (c == QLatin1Char('$')) {
            if (f.dollar || f.currency != NumberFormat::Currency::None) {
                return std::nullopt;
            }
            f.dollar = true;
        } else if (c == QLatin1Char('B')) {
            if (f.blankZero) {
                return std::nullopt;
            }
            f.blankZero = true;
        } else if (c == QLatin1Char('S')) {
            if (f.sign != NumberFormat::Sign::Default) {
                return std::nullopt;
            }
            // S before any digit or decimal is a leading sign; elsewhere it is accepted only as
            // the very last character.
            if (!digits && !f.hasDecimal) {
                f.sign = NumberFormat::Sign::Leading;
            } else if (i + 1 == n) {
                f.sign = NumberFormat::Sign::Trailing;
                trailing = true;
            } else {
                return std::nullopt;
            }
        } else if (c == QLatin1Char('L') || c == QLatin1Char('C') || c == QLatin1Char('U')) {
            if (f.dollar || f.currency != NumberFormat::Currency::None) {
                return std::nullopt;
            }
            // U takes the same local currency text as L.
            f.currency =
                c == QLatin1Char('C') ? NumberFormat::Currency::Iso : NumberFormat::Currency::Local;
            // A currency after digits or the decimal closes the body, so no digits, separators,
            // decimal or V may follow it.
            f.currencyLeading = !digits && !f.hasDecimal;
            if (!f.currencyLeading) {
                trailing = true;
            }
        } else {
            return std::nullopt;
        }
        ++i;
    }
    // ',' and '.' are literal while G and D take NLS characters; a model may not pair a literal
    // group with an NLS decimal or the reverse.
    if ((seenComma && f.hasDecimal && f.decimalIsNls) ||
        (seenG && f.hasDecimal && !f.decimalIsNls)) {
        return std::nullopt;
    }
    if (!digits) {
        return std::nullopt;
    }
    return f;
}

int signWidth(NumberFormat::Sign sign) {
    return sign == NumberFormat::Sign::Brackets ? 2 : 1;
}

// The number of characters Oracle's result has for this model, before FM removes blanks.
int fixedWidth(const NumberFormat& f) {
    // The sign always reserves one position, or two for PR's brackets, even for positive values;
    // each integer token, separators included, takes one and the decimal one more. For 99.99 that
    // is 1 + 2 + 2 + 1 = 6, so 12.5 prints as " 12.50".
    int width = signWidth(f.sign) + static_cast<int>(f.integerPart.size()) +
                static_cast<int>(f.fractionPart.size()) + (f.hasDecimal ? 1 : 0);
    if (f.dollar) {
        width += 1;
    }
    if (f.currency != NumberFormat::Currency::None) {
        width += kCurrencyWidth;
    }
    if (f.kind == NumberFormat::Kind::Scientific) {
        width += 5;  // E, the exponent's sign and up to three digits
    }
    return width;
}

int modelWidth(const NumberFormat& f) {
    switch (f.kind) {
        case NumberFormat::Kind::Hex:
            // One position beyond the hex digits is kept for the blank formatHex pads with.
            return static_cast<int>(f.integerPart.size()) + 1;
        case NumberFormat::Kind::Roman:
            return kRomanWidth;
        case NumberFormat::Kind::Text:
            return 64;
        default:
            return fixedWidth(f);
    }
}

QString hashes(int width) {
    return QString(width, QLatin1Char('#'));
}

// Content at or past the width is returned whole, never cut.
QString padded(const QString& content, int width, bool fill) {
    if (fill || content.size() >= width) {
        return content;
    }
    return QString(width - content.size(), QLatin1Char(' ')) + content;
}

QString currencyText(const NumberFormat& f, const Nls& nls) {
    switch (f.currency) {
        case NumberFormat::Currency::Local:
            return nls.currency;
        case NumberFormat::Currency::Iso:
            return nls.isoCurrency;
        default:
            return {};
    }
}

QString signPrefix(const NumberFormat& f, bool negative) {
    switch (f.sign) {
        case NumberFormat::Sign::Default:
            return negative ? QStringLiteral("-") : QString();
        case NumberFormat::Sign::Leading:
            return negative ? QStringLiteral("-") : QStringLiteral("+");
        case NumberFormat::Sign::Brackets:
            return negative ? QStringLiteral("<") : QString();
        default:
            return {};
    }
}

// MI and PR write a blank where a positive value has no closing sign, keeping columns aligned;
// assemble strips it in fill mode.
QString signSuffix(const NumberFormat& f, bool negative) {
    switch (f.sign) {
        case NumberFormat::Sign::Trailing:
            return negative ? QStringLiteral("-") : QStringLiteral("+");
        case NumberFormat::Sign::Minus:
        case NumberFormat::Sign::Brackets:
            return negative ? QString(f.sign == NumberFormat::Sign::Minus ? u'-' : u'>')
                            : QStringLiteral(" ");
        default:
            return {};
    }
}

// Sign, leading currency, body, trailing currency and sign, right-aligned in the model's width.
QString assemble(const NumberFormat& f, const Nls& nls, bool negative, const QString& body) {
    QString content = signPrefix(f, negative);
    if (f.dollar) {
        content += QLatin1Char('$');
    }
    if (f.currency != NumberFormat::Currency::None && f.currencyLeading) {
        content += currencyText(f, nls);
    }
    content += body;
    if (f.currency != NumberFormat::Currency::None && !f.currencyLeading) {
        content += currencyText(f, nls);
    }
    content += signSuffix(f, negative);
    // Fill mode returns the content unpadded and without trailing blanks, such as the one MI or PR
    // leaves for a positive value.
    if (f.fill) {
        while (content.endsWith(QLatin1Char(' '))) {
            content.chop(1);
        }
        return content;
    }
    return padded(content, fixedWidth(f), false);
}

QString formatFixed(Decimal d, const NumberFormat& f, const Nls& nls) {
    // The sign is the value's own, so a small negative number that rounds to zero keeps its '-'.
    const bool negative = d.negative && !d.isZero();
    d.negative = false;
    if (!d.isZero()) {
        // V multiplies by ten per scale digit by moving point; zero is skipped so it keeps point
        // 0.
        d.point += f.scale;
    }
    const int fractionCount = static_cast<int>(f.fractionPart.size());
    // Rounding comes before the width check because it can add an integer digit: 9.96 with 9.9
    // becomes 10.0 and prints as "####".
    d.roundTo(fractionCount);
    const int needed = d.integerDigits();
    if (needed > f.integerDigitCount()) {
        return hashes(fixedWidth(f));
    }
    if (f.blankZero && d.isZero()) {
        return f.fill ? QString() : QString(fixedWidth(f), QLatin1Char(' '));
    }

    // Position of each integer digit token counted from the right (its power of ten).
    const int tokens = static_cast<int>(f.integerPart.size());
    // Separators get -1, so 9,990 maps its tokens to powers 3, -1, 2, 1, 0.
    std::vector<int> power(static_cast<std::size_t>(tokens), -1);
    int p = 0;
    for (int t = tokens - 1; t >= 0; --t) {
        if (isDigitToken(f.integerPart[static_cast<std::size_t>(t)])) {
            power[static_cast<std::size_t>(t)] = p++;
        }
    }
    // With B, a value below one shows no leading zeros even where the model has 0 tokens.
    const bool blankInteger = f.blankZero && needed == 0;
    int first = tokens;  // the first token that is written; those before it are blank
    // Writing starts at the first digit token the value reaches or the first 0 token, so leading 9
    // positions and the separators among them stay unwritten: 5 with 9,990 starts at the last
    // token and writes "5", while 1234 writes "1,234".
    for (int t = 0; t < tokens; ++t) {
        const int pw = power[static_cast<std::size_t>(t)];
        if (pw < 0) {
            continue;
        }
        const bool leadingZero = f.integerPart[static_cast<std::size_t>(t)] == '0' && !blankInteger;
        if (pw < needed || leadingZero) {
            first = t;
            break;
        }
    }
    // A zero value still shows one digit when the model has no decimals to show it by.
    if (first == tokens && needed == 0 && fractionCount == 0 && !blankInteger) {
        // 0 with 999 writes its last digit token as "0", whereas 0 with 99.99 skips this and
        // prints ".00".
        for (int t = tokens - 1; t >= 0; --t) {
            if (power[static_cast<std::size_t>(t)] >= 0) {
                first = t;
                break;
            }
        }
    }

    QString body;
    body.reserve(tokens + fractionCount + 2);
    for (int t = first; t < tokens; ++t) {
        const char token = f.integerPart[static_cast<std::size_t>(t)];
        if (token == ',') {
            body += QLatin1Char(',');
        } else if (token == 'G') {
            body += nls.group;
        } else {
            body +=
                QLatin1Char(static_cast<char>('0' + d.digitAt(power[static_cast<std::size_t>(t)])));
        }
    }
    if (f.hasDecimal) {
        body += f.decimalIsNls ? nls.decimal : QLatin1Char('.');
    }
    int keep = fractionCount;
    // With FM99.99, 1.5 rounds to 1.50, the trailing 0 in a 9 position is dropped and "1.5"
    // remains; a 0 token or a non-zero digit stops the dropping.
    if (f.fill) {
        // Fill mode drops the trailing zeros that stand in 9 positions.
        while (keep > 0 && f.fractionPart[static_cast<std::size_t>(keep - 1)] == '9' &&
               d.digitAt(-keep) == 0) {
            --keep;
        }
    }
    for (int j = 1; j <= keep; ++j) {
        body += QLatin1Char(static_cast<char>('0' + d.digitAt(-j)));
    }
    return assemble(f, nls, negative, body);
}

QString formatScientific(Decimal d, const NumberFormat& f, const Nls& nls) {
    const bool negative = d.negative && !d.isZero();
    d.negative = false;
    const int fractionCount = static_cast<int>(f.fractionPart.size());
    int exponent = 0;
    if (!d.isZero()) {
        exponent = d.point - 1;
        d.point = 1;
        d.roundTo(fractionCount);
        // Rounding can carry into a new digit: 9.96 with 9.9EEEE becomes 10.0, so the exponent
        // rises and point returns to 1, giving 1.0E+01.
        if (d.point > 1) {
            ++exponent;
            d.point = 1;
        }
    }
    QString body;
    // One integer digit is written, however many 9 tokens the model has before the decimal.
    body += QLatin1Char(static_cast<char>('0' + d.digitAt(0)));
    if (f.hasDecimal) {
        body += f.decimalIsNls ? nls.decimal : QLatin1Char('.');
        for (int j = 1; j <= fractionCount; ++j) {
            body += QLatin1Char(static_cast<char>('0' + d.digitAt(-j)));
        }
    }
    body += f.lowerCase ? QLatin1Char('e') : QLatin1Char('E');
    body += exponent < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const QString e = QString::number(std::abs(exponent));
    if (e.size() < 2) {
        body += QLatin1Char('0');
    }
    body += e;
    return assemble(f, nls, negative, body);
}

// Decimal digits divided by 16 until nothing is left give the hexadecimal digits.
QString hexDigits(const Decimal& d, bool lowerCase) {
    std::string dec;
    for (int pw = d.integerDigits() - 1; pw >= 0; --pw) {
        dec.push_back(static_cast<char>('0' + d.digitAt(pw)));
    }
    const char* alphabet = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    QString out;
    while (!dec.empty()) {
        std::string quotient;
        int remainder = 0;
        // Each pass divides the decimal digit string by 16 from its leading digit, skipping
        // leading zeros of the quotient, and the remainder is the next hex digit from the right.
        // 255 gives quotient 15 with remainder 15 (F), then an empty quotient with remainder 15,
        // so FF.
        for (char c : dec) {
            const int cur = remainder * 10 + (c - '0');
            const int q = cur / 16;
            remainder = cur % 16;
            if (!quotient.empty() || q != 0) {
                quotient.push_back(static_cast<char>('0' + q));
            }
        }
        out.prepend(QLatin1Char(alphabet[remainder]));
        dec = quotient;
    }
    // A value with no integer digits never enters the loop and gives "0".
    return out.isEmpty() ? QStringLiteral("0") : out;
}

QString formatHex(Decimal d, const NumberFormat& f) {
    const int positions = static_cast<int>(f.integerPart.size());
    // Hex takes whole non-negative values only: the value is rounded to an integer and a negative
    // one gives positions + 1 '#' characters.
    d.roundTo(0);
    if (d.negative && !d.isZero()) {
        return hashes(positions + 1);
    }
    const QString digits = hexDigits(d, f.lowerCase);
    if (digits.size() > positions) {
        return hashes(positions + 1);
    }
    // A leading 0 pads with zeros to exactly the position count and reserves no blank, so 0XXX
    // with 255 gives "00FF"; XXX gives "  FF" unless FM.
    if (f.integerPart.front() == '0') {
        return QString(positions - digits.size(), QLatin1Char('0')) + digits;
    }
    return padded(digits, positions + 1, f.fill);
}

QString romanText(int v, bool lowerCase) {
    // Greedy subtraction from the largest value, the table holding the pairs CM, CD, XC, XL, IX
    // and IV, so 1994 gives M, CM, XC, IV.
    static const int values[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char* const upperSymbols[] = {"M",  "CM", "D",  "CD", "C",  "XC", "L",
                                               "XL", "X",  "IX", "V",  "IV", "I"};
    static const char* const lowerSymbols[] = {"m",  "cm", "d",  "cd", "c",  "xc", "l",
                                               "xl", "x",  "ix", "v",  "iv", "i"};
    QString out;
    for (int k = 0; k < 13; ++k) {
        while (v >= values[k]) {
            out += QLatin1String(lowerCase ? lowerSymbols[k] : upperSymbols[k]);
            v -= values[k];
        }
    }
    return out;
}

QString formatRoman(Decimal d, const NumberFormat& f) {
    d.roundTo(0);
    const auto v = d.toInteger();
    // Values outside 1 to 3999, including those too large for int64, give 15 '#' characters.
    if (!v || *v < 1 || *v > 3999) {
        return hashes(kRomanWidth);
    }
    return padded(romanText(static_cast<int>(*v), f.lowerCase), kRomanWidth, f.fill);
}

QStringView trimBlanks(QStringView s) {
    while (!s.isEmpty() && s.front() == QLatin1Char(' ')) {
        s = s.sliced(1);
    }
    while (!s.isEmpty() && s.back() == QLatin1Char(' ')) {
        s.chop(1);
    }
    return s;
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

Decimal parseHex(QStringView s, const NumberFormat& f) {
    // Empty text or more characters than the model has X positions is rejected before any digit is
    // read.
    if (s.isEmpty() || s.size() > static_cast<qsizetype>(f.integerPart.size())) {
        invalidNumber();
    }
    Decimal value;
    for (QChar c : s) {
        int digit = 0;
        if (isAsciiDigit(c)) {
            digit = c.unicode() - '0';
        } else if (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')) {
            digit = c.toUpper().unicode() - 'A' + 10;
        } else {
            invalidNumber();
        }
        // value = value * 16 + digit, exact on the decimal digits.
        std::string digits;
        int carry = digit;
        // The decimal digits are multiplied by 16 from the lowest power up, carrying into new
        // leading digits: with value 1 and the digit F, 1 * 16 + 15 = 31 writes 1 with carry 3,
        // and the carry becomes a new leading 3, giving 31.
        for (int pw = 0; pw < value.integerDigits() || carry != 0; ++pw) {
            const int cur = value.digitAt(pw) * 16 + carry;
            digits.insert(digits.begin(), static_cast<char>('0' + cur % 10));
            carry = cur / 10;
        }
        value = Decimal::parse(QString::fromLatin1(digits.empty() ? "0" : digits.c_str()),
                               QLatin1Char('.'))
                    .value_or(Decimal());
    }
    return value;
}

// Matches ignoring case and never matches an empty piece, so an empty currency text consumes
// nothing.
bool consume(QStringView& s, QStringView piece) {
    if (!piece.isEmpty() && s.startsWith(piece, Qt::CaseInsensitive)) {
        s = s.sliced(piece.size());
        return true;
    }
    return false;
}

bool consume(QStringView& s, QChar c) {
    if (!s.isEmpty() && s.front() == c) {
        s = s.sliced(1);
        return true;
    }
    return false;
}

// Reads text in the layout formatFixed writes: leading sign, '$' and leading currency, digits with
// the model's kind of group separator, an optional fraction, then trailing currency and sign. '$'
// and currency are optional, while S and an opened bracket demand their characters.
Decimal parseFixed(QStringView s, const NumberFormat& f, const Nls& nls) {
    bool negative = false;
    bool bracket = false;
    switch (f.sign) {
        case NumberFormat::Sign::Leading:
            if (consume(s, QLatin1Char('-'))) {
                negative = true;
            } else if (!consume(s, QLatin1Char('+'))) {
                invalidNumber();
            }
            break;
        case NumberFormat::Sign::Default:
            negative = consume(s, QLatin1Char('-'));
            if (!negative) {
                consume(s, QLatin1Char('+'));
            }
            break;
        case NumberFormat::Sign::Brackets:
            bracket = consume(s, QLatin1Char('<'));
            negative = bracket;
            break;
        default:
            break;
    }
    const QString currency = currencyText(f, nls);
    if (f.dollar) {
        consume(s, QLatin1Char('$'));
    }
    if (f.currency != NumberFormat::Currency::None && f.currencyLeading) {
        consume(s, currency);
    }
    // Group separators are accepted anywhere among the integer digits, only of the kinds the model
    // contains, and are not counted as digits.
    const bool literalGroups = std::count(f.integerPart.begin(), f.integerPart.end(), ',') > 0;
    const bool nlsGroups = std::count(f.integerPart.begin(), f.integerPart.end(), 'G') > 0;
    std::string digits;
    int integerCount = 0;
    while (!s.isEmpty()) {
        const QChar c = s.front();
        if (isAsciiDigit(c)) {
            digits.push_back(static_cast<char>(c.unicode()));
            ++integerCount;
        } else if (!(literalGroups && c == QLatin1Char(',')) && !(nlsGroups && c == nls.group)) {
            break;
        }
        s = s.sliced(1);
    }
    // Leading zeros count too, so "0012" is too long for 99.
    if (integerCount > f.integerDigitCount()) {
        invalidNumber();
    }
    const QChar decimal = f.decimalIsNls ? nls.decimal : QLatin1Char('.');
    // A decimal character is read only when the model has one; otherwise it stays and is rejected
    // as trailing text.
    if (f.hasDecimal && consume(s, decimal)) {
        int fractionCount = 0;
        while (!s.isEmpty() && isAsciiDigit(s.front())) {
            digits.push_back(static_cast<char>(s.front().unicode()));
            ++fractionCount;
            s = s.sliced(1);
        }
        if (fractionCount > static_cast<int>(f.fractionPart.size())) {
            invalidNumber();
        }
    }
    if (digits.empty()) {
        invalidNumber();
    }
    if (f.currency != NumberFormat::Currency::None && !f.currencyLeading) {
        consume(s, currency);
    }
    switch (f.sign) {
        case NumberFormat::Sign::Trailing:
            if (consume(s, QLatin1Char('-'))) {
                negative = true;
            } else if (!consume(s, QLatin1Char('+'))) {
                invalidNumber();
            }
            break;
        case NumberFormat::Sign::Minus:
            negative = consume(s, QLatin1Char('-'));
            break;
        case NumberFormat::Sign::Brackets:
            if (bracket && !consume(s, QLatin1Char('>'))) {
                invalidNumber();
            }
            break;
        default:
            break;
    }
    if (!s.isEmpty()) {
        invalidNumber();
    }
    auto value = Decimal::parse(QString::fromLatin1(digits.c_str()), QLatin1Char('.'));
    Decimal d = value.value_or(Decimal());
    if (!d.isZero()) {
        // parse put the point after all collected digits; this moves it back to after integerCount
        // and divides by 10^scale. "1234" read with 99V99 has integerCount 4 and scale 2, so point
        // 4 + 4 - 4 - 2 = 2, which is 12.34; the shift is relative, so leading zeros removed by
        // normalise do not disturb it.
        d.point += integerCount - static_cast<int>(digits.size()) - f.scale;
        d.negative = negative;
    }
    return d;
}

}  // namespace

int NumberFormat::integerDigitCount() const {
    return static_cast<int>(std::count_if(integerPart.begin(), integerPart.end(), isDigitToken));
}

NumberFormat parseNumberFormat(const QString& model) {
    auto f = tryParse(model);
    if (!f) {
        invalidModel();
    }
    return *f;
}

std::optional<NumberFormat> tryParseNumberFormat(const QString& model) {
    return tryParse(model);
}

QString formatNumber(const Decimal& value, const NumberFormat& format, const Nls& nls) {
    switch (format.kind) {
        case NumberFormat::Kind::Scientific:
            return formatScientific(value, format, nls);
        case NumberFormat::Kind::Hex:
            return formatHex(value, format);
        case NumberFormat::Kind::Roman:
            return formatRoman(value, format);
        case NumberFormat::Kind::Text:
            // TM formats with the NLS decimal character and with Decimal's switch to scientific
            // text past 64 characters.
            return format.textScientific ? value.scientificText(nls.decimal)
                                         : value.text(nls.decimal);
        default:
            return formatFixed(value, format, nls);
    }
}

QString overflowText(const NumberFormat& format, const Nls& nls) {
    Q_UNUSED(nls);
    return hashes(modelWidth(format));
}

Decimal parseNumber(const QString& text, const NumberFormat& format, const Nls& nls) {
    const QStringView s = trimBlanks(text);
    switch (format.kind) {
        case NumberFormat::Kind::Text: {
            // parsePlainNumber is given the untrimmed text because it trims it itself.
            auto d = parsePlainNumber(text, nls.decimal);
            if (!d) {
                invalidNumber();
            }
            return *d;
        }
        case NumberFormat::Kind::Scientific: {
            // EEEE input is read as any plain or exponent number with the model's decimal
            // character, not matched against the model's digit layout.
            auto d = Decimal::parse(s, format.decimalIsNls ? nls.decimal : QLatin1Char('.'));
            if (!d) {
                invalidNumber();
            }
            return *d;
        }
        case NumberFormat::Kind::Hex:
            return parseHex(s, format);
        // Roman numerals are not read back, so an RN model is rejected as an invalid model.
        case NumberFormat::Kind::Roman:
            invalidModel();
        default:
            return parseFixed(s, format, nls);
    }
}

std::optional<Decimal> parsePlainNumber(const QString& text, QChar decimal) {
    return Decimal::parse(trimBlanks(text), decimal);
}

}  // namespace server::dialect::detail
