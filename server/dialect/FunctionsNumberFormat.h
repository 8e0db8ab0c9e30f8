#pragma once

#include "server/dialect/FunctionsSupport.h"

#include <QString>

#include <optional>
#include <vector>

// Oracle's number format models: parsing a model, writing a number with it (TO_CHAR) and
// reading a number with it (TO_NUMBER).
namespace server::dialect::detail {

struct NumberFormat {
    enum class Kind {
        Fixed,       // digits, separators, signs and currency symbols
        Scientific,  // EEEE
        Hex,         // X
        Roman,       // RN
        Text,        // TM, TM9, TME
    };
    enum class Sign {
        Default,   // a blank or '-' before the number
        Leading,   // S at the start: '+' or '-'
        Trailing,  // S at the end
        Minus,     // MI: '-' or a blank after the number
        Brackets,  // PR: <number> or the number between blanks
    };
    enum class Currency { None, Local, Iso };

    Kind kind = Kind::Fixed;
    Sign sign = Sign::Default;
    bool fill = false;       // FM
    bool blankZero = false;  // B
    bool dollar = false;     // $
    Currency currency = Currency::None;
    bool currencyLeading = true;
    bool lowerCase = false;  // eeee, x, rn
    // Integer positions from left to right: '9', '0', ',' (a literal comma) or 'G'.
    std::vector<char> integerPart;
    bool hasDecimal = false;
    bool decimalIsNls = false;  // D rather than '.'
    // Decimal positions: '9' or '0'.
    std::vector<char> fractionPart;
    int scale = 0;                // digits after V: the number is multiplied by 10^scale
    bool textScientific = false;  // TME

    int integerDigitCount() const;
};

// Parses a model; throws "ORA-01481: invalid number format model" for a model Oracle rejects.
NumberFormat parseNumberFormat(const QString& model);
// The model, or nothing when Oracle would reject it as a number format model.
std::optional<NumberFormat> tryParseNumberFormat(const QString& model);

// TO_CHAR(number, model) for a number already made exact.
QString formatNumber(const Decimal& value, const NumberFormat& format, const Nls& nls);
// Digits of a finite number that is not decimal (infinity, NaN) cannot be written: '#'.
QString overflowText(const NumberFormat& format, const Nls& nls);

// TO_NUMBER(text, model); throws "ORA-01722: invalid number" when the text does not fit.
Decimal parseNumber(const QString& text, const NumberFormat& format, const Nls& nls);
// TO_NUMBER(text) with the session's decimal character; blanks around the number are allowed.
std::optional<Decimal> parsePlainNumber(const QString& text, QChar decimal);

}  // namespace server::dialect::detail
