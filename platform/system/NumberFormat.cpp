/*
 * Holds the process's decimal separator and converts between doubles and text under a given
 * separator, without relying on a C or Qt locale. textToFloat checks the text by hand and rebuilds
 * it with a dot for std::from_chars; floatToText takes digits and exponent from std::to_chars in
 * scientific form and lays them out in fixed or scientific notation.
 */
#include "platform/system/NumberFormat.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <string>

namespace platform::system {

namespace {

// Relaxed order suffices: the separator is a single value and no other data is published with it.
std::atomic<char16_t> currentSeparator{u','};

// Only ASCII digits, since the rebuilt text must be readable by std::from_chars.
bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

QChar decimalSeparator() {
    return QChar(currentSeparator.load(std::memory_order_relaxed));
}

void setDecimalSeparator(QChar separator) {
    currentSeparator.store(separator.unicode(), std::memory_order_relaxed);
}

std::optional<double> textToFloat(QStringView text, QChar separator) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Only spaces are skipped; a tab stays and fails the final end check.
    while (begin < end && text[begin] == u' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == u' ') {
        --end;
    }
    // The accepted text is rebuilt in the locale-free form that std::from_chars reads.
    std::string plain;
    plain.reserve(static_cast<std::size_t>(end - begin) + 2);
    qsizetype i = begin;
    // A '+' is dropped because std::from_chars does not accept a leading plus.
    if (i < end && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') {
            plain.push_back('-');
        }
        ++i;
    }
    int mantissaDigits = 0;
    while (i < end && isAsciiDigit(text[i])) {
        plain.push_back(static_cast<char>(text[i].unicode()));
        ++mantissaDigits;
        ++i;
    }
    // Only the given separator is taken; with ',' the text "1.5" stops at '.' and fails the end
    // check.
    if (i < end && text[i] == separator) {
        plain.push_back('.');
        ++i;
        while (i < end && isAsciiDigit(text[i])) {
            plain.push_back(static_cast<char>(text[i].unicode()));
            ++mantissaDigits;
            ++i;
        }
    }
    // Digits on either side count, so ",5" and "5," pass while "," or "-" alone fail.
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        plain.push_back('e');
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            plain.push_back(static_cast<char>(text[i].unicode()));
            ++i;
        }
        int exponentDigits = 0;
        while (i < end && isAsciiDigit(text[i])) {
            plain.push_back(static_cast<char>(text[i].unicode()));
            ++exponentDigits;
            ++i;
        }
        // "1E" or "1E+" has no exponent digits and fails.
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != end) {
        return std::nullopt;
    }
    double value = 0;
    const char* first = plain.data();
    const char* last = plain.data() + plain.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // Out-of-range text such as "1E400" makes from_chars report an error, so the result is never
    // infinite.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QString floatToText(double value, QChar separator) {
    // Non-finite values are spelled out rather than laid out as digits.
    if (!std::isfinite(value)) {
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    }
    // Negative zero also compares equal to 0 and gives "0".
    if (value == 0) {
        return QStringLiteral("0");
    }
    // Fifteen significant digits in scientific form give the digits and the exponent.
    char buffer[64];
    // Precision 14 after the point gives 15 significant digits; 0.1 becomes
    // "1.00000000000000e-01", with digits "1" and exponent -1.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    const std::string scientific(buffer, result.ptr);
    const std::size_t ePos = scientific.find('e');
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const bool negative = scientific[0] == '-';
    std::string digits;
    for (std::size_t k = negative ? 1 : 0; k < ePos; ++k) {
        if (scientific[k] != '.') {
            digits.push_back(scientific[k]);
        }
    }
    // Trailing zeros come from the fixed precision; "100000000000000" shrinks to "1".
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    // Built with a dot and swapped for the separator at the end.
    const char sep = '.';
    std::string out = negative ? "-" : "";
    // 1.5e20 gives "1.5E20" and 0.000001 (exponent -6) gives "1E-6", while 0.00001 (exponent -5)
    // stays "0.00001".
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
    } else if (exponent < 0) {
        out += '0';
        out += sep;
        out += std::string(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        // Exponent 2 with digits "12345" gives "123.45"; with digits "5" it gives "500".
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits);
            out += sep;
            out += digits.substr(intDigits);
        }
    }
    QString text = QString::fromLatin1(out);
    if (separator != u'.') {
        text.replace(u'.', separator);
    }
    return text;
}

}  // namespace platform::system
