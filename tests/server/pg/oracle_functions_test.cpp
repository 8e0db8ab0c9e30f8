/*
 * Checks the expression translation by passing lists of SQL expressions to OracleDiff's same() or,
 * one at a time, to expectSame(). Entries with "=>" give an expression on the left and a call into
 * the korva_ora functions on the right. The @D token in the calendar and date tests is left for
 * OracleDiff to handle. The loops build expressions from tables of units and format models, so
 * every unit or model is checked the same way.
 */
#include "OracleDiff.h"

// An empty subclass gives these tests their own suite name and reuses OracleDiff's setup.
class OracleFunctions : public OracleDiff {};

TEST_F(OracleFunctions, NullsDecodeAndConcatenation) {
    // Covers NULL and empty-string arguments to NVL, NVL2 and DECODE, including a DECODE with no
    // default and one matching an empty string against NULL. It also covers CONCAT of numbers
    // written as fractions, negatives and a large exponent, and CAST to VARCHAR2 where 12.5 (four
    // characters) fits in 4 but not in 3. The last entry concatenates a 4000-character RPAD with
    // 'z'.
    same({
        "NVL(NULL, 2)",
        "NVL('', 'x')",
        "NVL(1.5, 2)",
        "NVL2(NULL, 'a', 'b')",
        "NVL2(0, 'a', 'b')",
        "DECODE(2, 1, 'one', 2, 'two', 'other')",
        "DECODE(3, 1, 'one', 2, 'two')",
        "DECODE('', NULL, 'null matches null', 'no')",
        "DECODE('B', 'A', 1, 'B', 2, 0)",
        "CONCAT(CONCAT('a', 2.5), '')",
        "CONCAT('', '')",
        "CONCAT(0.5, 'x')",
        "CONCAT(-0.25, '')",
        "CONCAT(10, '')",
        "CONCAT(1e70, 'x')",
        "CAST(12.5 AS VARCHAR2(4)) => korva_ora.cast_text(12.5, 4, 0)",
        "CAST(12.5 AS VARCHAR2(3)) => korva_ora.cast_text(12.5, 3, 0)",
        "CAST('05-JAN-24' AS DATE) => korva_ora.cast_date('05-JAN-24')",
        "'a' || '' || 3 => korva_ora.concat(VARIADIC ARRAY['a', '', korva_ora.text_of(3)])",
        "RPAD('x', 4000, 'y') || 'z' => korva_ora.concat(RPAD('x', 4000, 'y'), 'z')",
    });
}

TEST_F(OracleFunctions, ArithmeticAndItsErrors) {
    // Division is written through korva_ora.div, once with a zero divisor. MOD, SQRT, POWER and
    // CHR then get negative or zero operands, and ROUND and TRUNC get ties, negatives and a
    // negative precision (1234.5 to -2 rounds at the hundreds).
    same({
        "7 / 2 => korva_ora.div(7, 2)",
        "1 / 0 => korva_ora.div(1, 0)",
        "MOD(-7, 3)",
        "MOD(5, 0)",
        "MOD(7.5, 2)",
        "ABS(-2.5)",
        "SIGN(-0.1)",
        "SIGN(0)",
        "FLOOR(-1.5)",
        "CEIL(1.2)",
        "POWER(2, 10)",
        "POWER(-8, 0.5)",
        "SQRT(16)",
        "SQRT(-4)",
        "CHR(65)",
        "CHR(-1)",
        "ASCII('A')",
        "ASCII('')",
        "LEAST(3, 1.5, 2)",
        "GREATEST('b', 'a', 'B')",
        "LEAST(1, NULL)",
        "ROUND(2.675, 2)",
        "ROUND(-2.5)",
        "ROUND(1234.5, -2)",
        "TRUNC(-2.75, 1)",
        "TRUNC(15.79)",
        "ROUND(TO_NUMBER(''))",
    });
}

TEST_F(OracleFunctions, TextFunctions) {
    // Probes SUBSTR with start 0, negative starts inside and beyond the string, a start past the
    // end, zero length, a number argument and accented text. INSTR gets occurrence counts, a
    // backward search from -1, occurrence 0 and position 0.
    same({
        "SUBSTR('hello', 2)",
        "SUBSTR('hello', -3, 2)",
        "SUBSTR('hello', 0, 2)",
        "SUBSTR('hello', 9)",
        "SUBSTR('hello', 2, 0)",
        "SUBSTR('hello', -9)",
        "SUBSTR(12345, 2, 3)",
        "SUBSTR('ação', 2, 2)",
        "INSTR('banana', 'an')",
        "INSTR('banana', 'ana', 1, 2)",
        "INSTR('banana', 'a', -1, 2)",
        "INSTR('banana', 'x')",
        "INSTR('banana', 'a', 1, 0)",
        "INSTR('banana', 'a', 0)",
        "LPAD(5, 3, '0')",
        "LPAD('abc', 6, 'xy')",
        "LPAD('abcdef', 3)",
        "LPAD('a', 0)",
        "RPAD('ab', 4)",
        "RPAD('ab', 5, '.-')",
        "RPAD('', 3, 'x')",
        "TRIM('  x  ')",
        "TRIM('   ')",
        "LTRIM('xxay', 'x')",
        "RTRIM('ayxx', 'xy')",
        "LTRIM('  a')",
        "REPLACE('abcb', 'b')",
        "REPLACE('abc', 'b', 'XY')",
        "REPLACE('abc', '', 'z')",
        "REPLACE('bbb', 'b')",
        "UPPER('ação')",
        "LOWER('ÇÃO')",
        "LENGTH('ação')",
        "LENGTH('')",
        "LENGTH(12.50)",
    });
}

TEST_F(OracleFunctions, CalendarAndDateArithmetic) {
    // Fractional days added and subtracted, a number on the left of +, and the difference of two
    // dates. ADD_MONTHS starts from month ends and a leap day, and once goes backwards with a time
    // of day.
    same({
        "@D + 1",
        "@D + 0.5",
        "1 + @D",
        "@D - 0.25",
        "(@D + 1.5) - @D",
        "ADD_MONTHS(@D, 1)",
        "ADD_MONTHS(TO_DATE('2024-02-29', 'YYYY-MM-DD'), 12)",
        "ADD_MONTHS(TO_DATE('2024-01-31', 'YYYY-MM-DD'), 1)",
        "ADD_MONTHS(TO_DATE('2024-04-30 10:00', 'YYYY-MM-DD HH24:MI'), -2)",
        "LAST_DAY(@D)",
    });
    // Each unit is tried three ways: ROUND and TRUNC of @D, and ROUND of a point 200 days later.
    // That makes 39 expectSame calls for the 13 units.
    for (const char* unit :
         {"DD", "MM", "MON", "Q", "YYYY", "IYYY", "CC", "HH24", "MI", "WW", "W", "IW", "DAY"}) {
        const QString u = QString::fromLatin1(unit);
        expectSame(QStringLiteral("ROUND(@D, '%1')").arg(u));
        expectSame(QStringLiteral("TRUNC(@D, '%1')").arg(u));
        expectSame(QStringLiteral("ROUND(@D + 200, '%1')").arg(u));
    }
    // No unit at all, then two strings that are not valid units.
    same({"TRUNC(@D)", "ROUND(@D)", "TRUNC(@D, 'XX')", "TRUNC(@D, 'DD-MM')"});
}

TEST_F(OracleFunctions, DatesWrittenWithEveryElement) {
    // The models mix letter case, the FM and FX modifiers, quoted literals, spelled and ordinal
    // suffixes, ISO and era elements, and a range of separators.
    for (const char* model : {"DD/MM/YYYY",
                              "HH24:MI:SS",
                              "HH:MI:SS AM",
                              "HH12 a.m. P.M.",
                              "DD-MON-RR",
                              "RRRR YY Y YYY",
                              "Y,YYY SYYYY",
                              "Month MONTH month",
                              "FMMonth",
                              "Day DAY day",
                              "DY Dy dy",
                              "D DDD J",
                              "Q WW W IW",
                              "SSSSS",
                              "YYYY-MM-DD\"T\"HH24:MI:SS",
                              "\"Dia\" DD \"de\" FMMonth",
                              "FMDD/FMMM",
                              "DDTH DDth Ddth",
                              "DDSP",
                              "FMDdspth",
                              "DDSPTH",
                              "YEAR",
                              "Year SYEAR",
                              "CC SCC AD A.D. BC",
                              "RM|FMRM|FMrm",
                              "DL",
                              "DS TS",
                              "IYYY IYY IY I",
                              "FXDD/MM",
                              "MM;DD:YYYY",
                              "DD.MM.YYYY HH24\"h\""}) {
        // The model is placed inside single quotes unescaped; none of the listed models contains a
        // quote.
        expectSame(QStringLiteral("TO_CHAR(@D, '%1')").arg(QString::fromUtf8(model)));
    }
    // An empty model, NLS_DATE_LANGUAGE as a third argument, a stray digit, an unterminated quote
    // and an unknown element, followed by spelled and year elements on fixed dates.
    same({
        "TO_CHAR(@D, '')",
        "TO_CHAR(@D, 'DD', 'NLS_DATE_LANGUAGE=AMERICAN')",
        "TO_CHAR(@D, 'DD', 'NLS_DATE_LANGUAGE=FRENCH')",
        "TO_CHAR(@D, 'DD/MM/YYYY 1')",
        "TO_CHAR(@D, 'DD \"x')",
        "TO_CHAR(@D, 'QQQ')",
        "TO_CHAR(TO_DATE('2001-03-21 00:30', 'YYYY-MM-DD HH24:MI'), 'DDspth Month YYYYSP HH12 AM')",
        "TO_CHAR(TO_DATE('1999-12-31', 'YYYY-MM-DD'), 'YEAR IYYY IW WW')",
        "TO_CHAR(TO_DATE('2000-01-01', 'YYYY-MM-DD'), 'YEAR CC DDD')",
    });
}

TEST_F(OracleFunctions, DatesReadWithModels) {
    // Models whose separators differ from the input's, mixed-case month names, meridians with
    // dots, and Julian, day-of-year, seconds-of-day and RR years on both sides of the pivot.
    same({
        "TO_DATE('2024-02-29 13:05:09', 'YYYY-MM-DD HH24:MI:SS')",
        "TO_DATE('05-JAN-24')",
        "TO_DATE('05-jan-2024')",
        "TO_DATE('5/1/2024 2:07 PM', 'DD/MM/YYYY HH:MI AM')",
        "TO_DATE('5/1/2024 2:07 p.m.', 'DD/MM/YYYY HH:MI A.M.')",
        "TO_DATE('20240105', 'YYYYMMDD')",
        "TO_DATE('05.01.2024', 'DD/MM/YYYY')",
        "TO_DATE('05 January 2024', 'DD Month YYYY')",
        "TO_DATE('Friday 05 01 2024', 'Day DD MM YYYY')",
        "TO_DATE('V 2024', 'RM YYYY')",
        "TO_DATE('2460315', 'J')",
        "TO_DATE('2024 060', 'YYYY DDD')",
        "TO_DATE('2024-01-05 50829', 'YYYY-MM-DD SSSSS')",
        "TO_DATE('05/01/99', 'DD/MM/RR')",
        "TO_DATE('05/01/49', 'DD/MM/RR')",
        "TO_DATE('05/01/2049', 'DD/MM/RR')",
        "TO_DATE('2024-01-05', 'YYYY-MM-DD HH24:MI')",
        "TO_DATE('2024-01', 'YYYY-MM-DD')",
        "TO_DATE('2024-02-30', 'YYYY-MM-DD')",
        "TO_DATE('2024-13-01', 'YYYY-MM-DD')",
        "TO_DATE('2024-01-32', 'YYYY-MM-DD')",
        "TO_DATE('2024-01-05 24:00', 'YYYY-MM-DD HH24:MI')",
        "TO_DATE('2024-01-05 13:00', 'YYYY-MM-DD HH:MI')",
        "TO_DATE('2024-01-05 10:60', 'YYYY-MM-DD HH24:MI')",
        "TO_DATE('2024-01-05x', 'YYYY-MM-DD')",
        "TO_DATE('2024-AB-05', 'YYYY-MM-DD')",
        "TO_DATE('2024-01-05', 'YYYY-MM-DD-Q')",
        "TO_DATE('2024-1-05', 'FXYYYY-MM-DD')",
        "TO_DATE('', 'YYYY')",
        "TO_DATE('2024', '')",
        "TO_DATE('2024-01-05 10 XM', 'YYYY-MM-DD HH AM')",
        "TO_DATE('0000-01-01', 'YYYY-MM-DD')",
    });
}
