-- Oracle's date format models: parsing a model into its elements and writing a date with it.

DO $$
BEGIN
    IF pg_catalog.to_regtype('korva_ora.date_token') IS NULL THEN
        -- element: the element's name ('' for literal text); letter_case and suffix_case:
        -- U (upper), L (lower) or C (capitalised), taken from how the model spells them.
        CREATE TYPE korva_ora.date_token AS (element text, literal text, fill boolean,
                                             exact boolean, dots boolean, letter_case text,
                                             ordinal boolean, spelled boolean, suffix_case text);
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.letter_case(model text, at int) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pg_catalog.substr(model, at, 1) ~ '[[:lower:]]' THEN 'L'
                WHEN pg_catalog.substr(model, at + 1, 1) ~ '[[:lower:]]' THEN 'C'
                ELSE 'U' END
$$;

CREATE OR REPLACE FUNCTION korva_ora.apply_case(word text, letter_case text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE letter_case WHEN 'L' THEN pg_catalog.lower(word)
                            WHEN 'C' THEN pg_catalog.initcap(word)
                            ELSE pg_catalog.upper(word) END
$$;

-- The elements of a date model; ORA-01821 for a model that is none, or that is a number model.
CREATE OR REPLACE FUNCTION korva_ora.date_model(model text) RETURNS korva_ora.date_token[]
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF korva_ora.try_number_model(model) IS NOT NULL THEN
        PERFORM korva_ora.fail('ORA-01821: date format not recognized');
    END IF;
    RETURN korva_ora.parse_date_model(model);
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.parse_date_model(model text) RETURNS korva_ora.date_token[]
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    -- Longest names first, so that the first match is the longest one.
    names constant text[] := ARRAY['SSSSS', 'SYYYY', 'SYEAR', 'MONTH', 'Y,YYY', 'HH24', 'HH12',
        'YYYY', 'RRRR', 'IYYY', 'YEAR', 'A.M.', 'P.M.', 'A.D.', 'B.C.', 'DAY', 'DDD', 'MON',
        'YYY', 'IYY', 'SCC', 'AM', 'PM', 'AD', 'BC', 'CC', 'DD', 'DY', 'HH', 'IW', 'IY', 'MI',
        'MM', 'RM', 'RR', 'SS', 'WW', 'YY', 'D', 'I', 'J', 'Q', 'W', 'X', 'Y'];
    numeric_names constant text[] := ARRAY['SSSSS', 'SYYYY', 'Y,YYY', 'HH24', 'HH12', 'YYYY',
        'RRRR', 'IYYY', 'DDD', 'YYY', 'IYY', 'SCC', 'CC', 'DD', 'HH', 'IW', 'IY', 'MI', 'MM',
        'RR', 'SS', 'WW', 'YY', 'D', 'I', 'J', 'Q', 'W', 'Y'];
    tokens korva_ora.date_token[] := '{}';
    t korva_ora.date_token;
    fill boolean := false;
    exact boolean := false;
    i int := 1;
    n int := pg_catalog.length(model);
    c text;
    rest text;
    close_at int;
    found text;
    suffix text;
    expansion korva_ora.date_token[];
BEGIN
    WHILE i <= n LOOP
        c := pg_catalog.substr(model, i, 1);
        rest := pg_catalog.upper(pg_catalog.substr(model, i, 6));
        IF c = '"' THEN
            close_at := pg_catalog.strpos(pg_catalog.substr(model, i + 1), '"');
            IF close_at = 0 THEN
                PERFORM korva_ora.fail('ORA-01821: date format not recognized');
            END IF;
            tokens := tokens || ROW('', pg_catalog.substr(model, i + 1, close_at - 1), fill,
                                    exact, false, 'U', false, false, 'U')::korva_ora.date_token;
            i := i + close_at + 1;
            CONTINUE;
        END IF;
        IF c ~ '[0-9]' THEN
            PERFORM korva_ora.fail('ORA-01821: date format not recognized');
        END IF;
        IF c !~ '[[:alpha:]]' THEN
            tokens := tokens || ROW('', c, fill, exact, false, 'U', false, false,
                                    'U')::korva_ora.date_token;
            i := i + 1;
            CONTINUE;
        END IF;
        IF rest LIKE 'FM%' THEN
            fill := NOT fill;
            i := i + 2;
            CONTINUE;
        END IF;
        IF rest LIKE 'FX%' THEN
            exact := NOT exact;
            i := i + 2;
            CONTINUE;
        END IF;
        -- DS, DL and TS stand for the territory's short date, long date and short time.
        IF pg_catalog.substr(rest, 1, 2) IN ('DS', 'DL', 'TS') THEN
            expansion := korva_ora.parse_date_model(CASE pg_catalog.substr(rest, 1, 2)
                WHEN 'DS' THEN 'MM/DD/RRRR' WHEN 'DL' THEN 'fmDay, Month DD, YYYY'
                ELSE 'HH:MI:SS AM' END);
            FOREACH t IN ARRAY expansion LOOP
                t.exact := exact;
                tokens := tokens || t;
            END LOOP;
            i := i + 2;
            CONTINUE;
        END IF;
        found := NULL;
        FOREACH found IN ARRAY names LOOP
            EXIT WHEN rest LIKE pg_catalog.replace(found, '.', '.') || '%';
            found := NULL;
        END LOOP;
        IF found IS NULL THEN
            PERFORM korva_ora.fail('ORA-01821: date format not recognized');
        END IF;
        t := ROW(found, NULL, fill, exact, pg_catalog.strpos(found, '.') > 0,
                 korva_ora.letter_case(model, i), false, false, 'U')::korva_ora.date_token;
        IF found IN ('A.M.', 'P.M.', 'AM', 'PM') THEN
            t.element := 'AM';
        ELSIF found IN ('A.D.', 'B.C.', 'AD', 'BC') THEN
            t.element := 'AD';
        ELSIF found = 'HH' THEN
            t.element := 'HH12';
        END IF;
        i := i + pg_catalog.length(found);
        IF found = ANY (numeric_names) THEN
            rest := pg_catalog.upper(pg_catalog.substr(model, i, 4));
            FOREACH suffix IN ARRAY ARRAY['SPTH', 'THSP', 'SP', 'TH'] LOOP
                IF rest LIKE suffix || '%' THEN
                    t.spelled := pg_catalog.strpos(suffix, 'SP') > 0;
                    t.ordinal := pg_catalog.strpos(suffix, 'TH') > 0;
                    IF t.ordinal THEN
                        t.suffix_case := korva_ora.letter_case(model,
                                                               i + pg_catalog.strpos(suffix, 'TH') - 1);
                    END IF;
                    i := i + pg_catalog.length(suffix);
                    EXIT;
                END IF;
            END LOOP;
        END IF;
        tokens := tokens || t;
    END LOOP;
    RETURN tokens;
END
$$;

-- English words for a number ("TWENTY-FOUR", "TWENTY-FOURTH").
CREATE OR REPLACE FUNCTION korva_ora.spell_number(n bigint, ordinal boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    ones constant text[] := ARRAY['ONE', 'TWO', 'THREE', 'FOUR', 'FIVE', 'SIX', 'SEVEN',
        'EIGHT', 'NINE', 'TEN', 'ELEVEN', 'TWELVE', 'THIRTEEN', 'FOURTEEN', 'FIFTEEN', 'SIXTEEN',
        'SEVENTEEN', 'EIGHTEEN', 'NINETEEN'];
    tens constant text[] := ARRAY['', 'TWENTY', 'THIRTY', 'FORTY', 'FIFTY', 'SIXTY', 'SEVENTY',
        'EIGHTY', 'NINETY'];
    scale_sizes constant bigint[] := ARRAY[1000000000, 1000000, 1000, 100];
    scale_names constant text[] := ARRAY['BILLION', 'MILLION', 'THOUSAND', 'HUNDRED'];
    out text := '';
    words text := '';
    rest bigint := pg_catalog.abs(n);
    k int;
    cardinals constant text[] := ARRAY['ONE', 'TWO', 'THREE', 'FIVE', 'EIGHT', 'NINE', 'TWELVE'];
    ordinals constant text[] := ARRAY['FIRST', 'SECOND', 'THIRD', 'FIFTH', 'EIGHTH', 'NINTH',
                                      'TWELFTH'];
BEGIN
    IF n < 0 THEN
        out := 'MINUS ';
    END IF;
    FOR k IN 1..4 LOOP
        IF rest >= scale_sizes[k] THEN
            IF words <> '' THEN
                words := words || ' ';
            END IF;
            words := words || korva_ora.spell_number(rest / scale_sizes[k], false) || ' '
                     || scale_names[k];
            rest := rest % scale_sizes[k];
        END IF;
    END LOOP;
    IF rest > 0 OR words = '' THEN
        IF words <> '' THEN
            words := words || ' ';
        END IF;
        IF rest = 0 THEN
            words := words || 'ZERO';
        ELSIF rest < 20 THEN
            words := words || ones[rest];
        ELSE
            words := words || tens[rest / 10];
            IF rest % 10 <> 0 THEN
                words := words || '-' || ones[rest % 10];
            END IF;
        END IF;
    END IF;
    out := out || words;
    IF NOT ordinal THEN
        RETURN out;
    END IF;
    -- Only the last word turns ordinal: "TWENTY-ONE" gives "TWENTY-FIRST".
    FOR k IN 1..7 LOOP
        IF out ~ ('(^|[^A-Z])' || cardinals[k] || '$') THEN
            RETURN pg_catalog.left(out, pg_catalog.length(out) - pg_catalog.length(cardinals[k]))
                   || ordinals[k];
        END IF;
    END LOOP;
    IF out LIKE '%Y' THEN
        RETURN pg_catalog.left(out, -1) || 'IETH';
    END IF;
    RETURN out || 'TH';
END
$$;

-- A year in two halves ("NINETEEN NINETY-EIGHT") except where the thousands read better.
CREATE OR REPLACE FUNCTION korva_ora.spell_year(year int) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN y / 100 = 0 OR (y / 100 % 10 = 0 AND y % 100 < 10)
                THEN korva_ora.spell_number(y, false)
                WHEN y % 100 = 0 THEN korva_ora.spell_number(y / 100, false) || ' HUNDRED'
                ELSE korva_ora.spell_number(y / 100, false) || ' '
                     || korva_ora.spell_number(y % 100, false) END
    FROM (SELECT pg_catalog.abs(year) AS y) v
$$;

CREATE OR REPLACE FUNCTION korva_ora.ordinal_suffix(n bigint) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pg_catalog.abs(n) % 100 BETWEEN 11 AND 13 THEN 'TH'
                WHEN pg_catalog.abs(n) % 10 = 1 THEN 'ST'
                WHEN pg_catalog.abs(n) % 10 = 2 THEN 'ND'
                WHEN pg_catalog.abs(n) % 10 = 3 THEN 'RD'
                ELSE 'TH' END
$$;

-- TO_CHAR(date, model) for the parsed model.
CREATE OR REPLACE FUNCTION korva_ora.format_date(d timestamp, tokens korva_ora.date_token[],
                                                 decimal_char text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    months constant text[] := ARRAY['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE',
        'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER'];
    days constant text[] := ARRAY['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY',
        'FRIDAY', 'SATURDAY'];
    romans constant text[] := ARRAY['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX',
        'X', 'XI', 'XII'];
    year int := extract(year FROM d)::int;
    ayear int := pg_catalog.abs(year);
    month int := extract(month FROM d)::int;
    day int := extract(day FROM d)::int;
    hour int := extract(hour FROM d)::int;
    minute int := extract(minute FROM d)::int;
    second int := pg_catalog.floor(extract(second FROM d))::int;
    dow int := extract(dow FROM d)::int;  -- Sunday is 0
    doy int := extract(doy FROM d)::int;
    iso_year int := pg_catalog.abs(extract(isoyear FROM d)::int);
    out text := '';
    t korva_ora.date_token;
    v bigint;
    width int;
    piece text;
BEGIN
    IF d IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM korva_ora.checked_date(d);
    FOREACH t IN ARRAY tokens LOOP
        IF t.element = '' THEN
            out := out || t.literal;
            CONTINUE;
        END IF;
        width := NULL;
        CASE t.element
            WHEN 'CC', 'SCC' THEN v := (ayear + 99) / 100; width := 2;
            WHEN 'D' THEN v := dow + 1; width := 1;
            WHEN 'DD' THEN v := day; width := 2;
            WHEN 'DDD' THEN v := doy; width := 3;
            WHEN 'HH12' THEN v := CASE WHEN hour % 12 = 0 THEN 12 ELSE hour % 12 END; width := 2;
            WHEN 'HH24' THEN v := hour; width := 2;
            WHEN 'IW' THEN v := extract(week FROM d); width := 2;
            WHEN 'IYYY' THEN v := iso_year; width := 4;
            WHEN 'IYY' THEN v := iso_year % 1000; width := 3;
            WHEN 'IY' THEN v := iso_year % 100; width := 2;
            WHEN 'I' THEN v := iso_year % 10; width := 1;
            WHEN 'J' THEN v := pg_catalog.to_char(d, 'J')::bigint; width := 7;
            WHEN 'MI' THEN v := minute; width := 2;
            WHEN 'MM' THEN v := month; width := 2;
            WHEN 'Q' THEN v := (month - 1) / 3 + 1; width := 1;
            WHEN 'RR', 'YY' THEN v := ayear % 100; width := 2;
            WHEN 'RRRR', 'YYYY', 'SYYYY', 'Y,YYY' THEN v := ayear; width := 4;
            WHEN 'YYY' THEN v := ayear % 1000; width := 3;
            WHEN 'Y' THEN v := ayear % 10; width := 1;
            WHEN 'SS' THEN v := second; width := 2;
            WHEN 'SSSSS' THEN v := hour * 3600 + minute * 60 + second; width := 5;
            WHEN 'W' THEN v := (day - 1) / 7 + 1; width := 1;
            WHEN 'WW' THEN v := (doy - 1) / 7 + 1; width := 2;
            ELSE NULL;
        END CASE;
        IF width IS NOT NULL THEN
            IF t.spelled THEN
                piece := korva_ora.apply_case(korva_ora.spell_number(v, t.ordinal), t.letter_case);
            ELSE
                piece := v::text;
                IF NOT t.fill AND pg_catalog.length(piece) < width THEN
                    piece := pg_catalog.lpad(piece, width, '0');
                END IF;
                IF t.element = 'Y,YYY' AND pg_catalog.length(piece) > 1 THEN
                    piece := pg_catalog.left(piece, -3) || ',' || pg_catalog.right(piece, 3);
                END IF;
                IF t.ordinal THEN
                    piece := piece || korva_ora.apply_case(korva_ora.ordinal_suffix(v),
                                                           t.suffix_case);
                END IF;
            END IF;
            IF t.element IN ('SYYYY', 'SCC') THEN
                IF year < 0 THEN
                    piece := '-' || piece;
                ELSIF NOT t.fill THEN
                    piece := ' ' || piece;
                END IF;
            END IF;
            out := out || piece;
            CONTINUE;
        END IF;
        CASE t.element
            WHEN 'AM' THEN
                piece := CASE WHEN hour < 12 THEN CASE WHEN t.dots THEN 'A.M.' ELSE 'AM' END
                              ELSE CASE WHEN t.dots THEN 'P.M.' ELSE 'PM' END END;
                piece := korva_ora.apply_case(piece, t.letter_case);
            WHEN 'AD' THEN
                piece := CASE WHEN year > 0 THEN CASE WHEN t.dots THEN 'A.D.' ELSE 'AD' END
                              ELSE CASE WHEN t.dots THEN 'B.C.' ELSE 'BC' END END;
                piece := korva_ora.apply_case(piece, t.letter_case);
            WHEN 'MONTH' THEN
                piece := korva_ora.apply_case(months[month], t.letter_case);
                IF NOT t.fill THEN
                    piece := pg_catalog.rpad(piece, 9);
                END IF;
            WHEN 'MON' THEN
                piece := korva_ora.apply_case(pg_catalog.left(months[month], 3), t.letter_case);
            WHEN 'DAY' THEN
                piece := korva_ora.apply_case(days[dow + 1], t.letter_case);
                IF NOT t.fill THEN
                    piece := pg_catalog.rpad(piece, 9);
                END IF;
            WHEN 'DY' THEN
                piece := korva_ora.apply_case(pg_catalog.left(days[dow + 1], 3), t.letter_case);
            WHEN 'RM' THEN
                piece := korva_ora.apply_case(romans[month], t.letter_case);
                IF NOT t.fill THEN
                    piece := pg_catalog.rpad(piece, 4);
                END IF;
            WHEN 'YEAR' THEN
                piece := korva_ora.apply_case(korva_ora.spell_year(year), t.letter_case);
            WHEN 'SYEAR' THEN
                piece := CASE WHEN year < 0 THEN '-' ELSE '' END
                         || korva_ora.apply_case(korva_ora.spell_year(year), t.letter_case);
            WHEN 'X' THEN
                piece := decimal_char;
            ELSE
                piece := '';
        END CASE;
        out := out || piece;
    END LOOP;
    RETURN nullif(out, '');
END
$$;
