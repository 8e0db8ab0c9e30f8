/*
 * Checks number formatting and parsing: TO_CHAR with a table of number/model pairs through
 * expectSame, and lists of TO_CHAR and TO_NUMBER calls through same(). The last test changes the
 * session's NLS_NUMERIC_CHARACTERS with alterSession, reruns conversions with and without models,
 * and then restores the usual separators before a final check.
 */
#include "OracleDiff.h"

class OracleNumbers : public OracleDiff {};

TEST_F(OracleNumbers, NumbersWrittenWithModels) {
    // Each pair becomes one TO_CHAR call. The models cover sign positions, hex, roman numerals,
    // EEEE, currency, V scaling and FM/TM, plus numbers too wide for their model and malformed
    // models.
    const struct {
        const char* number;
        const char* model;
    } cases[] = {
        {"1234.5", "9999.99"},
        {"1234.5", "FM9G999D00"},
        {"-12", "999MI"},
        {"12", "999MI"},
        {"-12", "999PR"},
        {"12", "999PR"},
        {"12", "S999"},
        {"-12", "999S"},
        {"0.5", "0.99"},
        {"0.5", "9.99"},
        {"-0.5", "90.9"},
        {"123", "000000000"},
        {"12345", "999"},
        {"255", "XXXX"},
        {"255", "0XXX"},
        {"255", "xx"},
        {"-1", "XX"},
        {"1994", "RN"},
        {"14", "FMrn"},
        {"0", "RN"},
        {"1234.5", "9.99EEEE"},
        {"0.000123", "9.9eeee"},
        {"0", "9999"},
        {"0", "B999"},
        {"1234.5", "L9G999D99"},
        {"1234.5", "C9999"},
        {"1234.5", "$9,999.99"},
        {"12", "99V99"},
        {"1234", "9,999"},
        {"0.05", "FM990.99"},
        {"1234.567", "FM9999.999"},
        {"1234.5", "TM9"},
        {"1234.5", "TME"},
        {"0.1", "FM.99"},
        {"5", "9D9"},
        {"99.995", "99.99"},
        {"-0.004", "0.99"},
        {"1e20", "999"},
        {"12", "9G9G9"},
        {"12", "99.9.9"},
        {"12", "9,.9"},
        {"12", "99MI9"},
        {"12", "abc"},
        {"12", "DD/MM"},
    };
    // The number goes in bare and the model inside quotes; no model in the table holds a quote.
    for (const auto& c : cases) {
        expectSame(QStringLiteral("TO_CHAR(%1, '%2')")
                       .arg(QLatin1String(c.number), QLatin1String(c.model)));
    }
    // No model, a NULL number, an empty model and text arguments, one of them not numeric.
    same({"TO_CHAR(1234.5)", "TO_CHAR(0.5)", "TO_CHAR(-7)", "TO_CHAR(NULL, '999')",
          "TO_CHAR(5, '')", "TO_CHAR('12.5', '99D99')", "TO_CHAR('abc', '99')"});
}

TEST_F(OracleNumbers, NumbersReadWithModels) {
    // The third argument carries NLS settings; inside the SQL literal each quote is doubled.
    same({
        "TO_NUMBER('12.5')",
        "TO_NUMBER(' -12.5 ')",
        "TO_NUMBER('1e3')",
        "TO_NUMBER('.5')",
        "TO_NUMBER('12,5')",
        "TO_NUMBER('abc')",
        "TO_NUMBER('')",
        "TO_NUMBER('1,234.50', '9G999D99')",
        "TO_NUMBER('1,234.50', '9,999.99')",
        "TO_NUMBER('$1,234.50', '$9,999.99')",
        "TO_NUMBER('<12>', '99PR')",
        "TO_NUMBER('12-', '99MI')",
        "TO_NUMBER('-12', 'S99')",
        "TO_NUMBER('12+', '99S')",
        "TO_NUMBER('FF', 'XX')",
        "TO_NUMBER('1234', '99')",
        "TO_NUMBER('12.345', '99.99')",
        "TO_NUMBER('1.5E3', '9.9EEEE')",
        "TO_NUMBER('12', '99V9')",
        "TO_NUMBER('12 x', '99')",
        "TO_NUMBER('12', 'RN')",
        "TO_NUMBER('1.234,5', '9G999D9', 'NLS_NUMERIC_CHARACTERS='',.''')",
        "TO_NUMBER('1', '9', 'NLS_NUMERIC_CHARACTERS=''..''')",
        "TO_NUMBER('1', '9', 'NLS_TERRITORY=BRAZIL')",
        "TO_CHAR(1234.5, 'L9G999D99', 'NLS_NUMERIC_CHARACTERS='',.'' NLS_CURRENCY=''R$''')",
        "TO_CHAR(1234.5, 'C9999', 'NLS_ISO_CURRENCY=BRAZIL')",
    });
}

// The session's NLS_NUMERIC_CHARACTERS decide the decimal character of implicit text, of D and
// G, and of numbers read without a model.
TEST_F(OracleNumbers, SessionNumericCharactersApplyEverywhere) {
    // Every expression in the following same() call runs under these swapped separators.
    alterSession(QStringLiteral("NLS_NUMERIC_CHARACTERS"), QStringLiteral(",."));
    same({
        "TO_CHAR(1234.5)",
        "TO_CHAR(1234.5, '9G999D99')",
        "TO_CHAR(1234.5, '9,999.99')",
        "TO_NUMBER('1.234,5', '9G999D9')",
        "TO_NUMBER('12,5')",
        "TO_NUMBER('12.5')",
        "CONCAT(0.5, '')",
        "LENGTH(12.5)",
    });
    // Restores the separators and rechecks two of the conversions.
    alterSession(QStringLiteral("NLS_NUMERIC_CHARACTERS"), QStringLiteral(".,"));
    same({"TO_CHAR(1234.5, '9G999D99')", "CONCAT(0.5, '')"});
}
