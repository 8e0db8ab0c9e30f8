-- TO_CHAR, TO_DATE, TO_NUMBER, ROUND, TRUNC and the conversions of CAST, with the session's NLS
-- settings or those of an nlsparams argument.

-- The decimal and group characters of an nlsparams text (only NLS_NUMERIC_CHARACTERS changes
-- them; NLS_CURRENCY, NLS_ISO_CURRENCY and an English NLS_DATE_LANGUAGE are accepted),
-- as a text of two characters; ORA-12702 for anything else.
CREATE OR REPLACE FUNCTION korva_ora.nls_params(params text) RETURNS text[]
LANGUAGE plpgsql STABLE AS $$
DECLARE
    result text[] := ARRAY[korva_ora.nls_numeric_characters(), '$', 'USD'];
    m text[];
    rest text := params;
    name text;
    value text;
    bad constant text := 'ORA-12702: invalid NLS parameter string used in SQL function';
BEGIN
    IF pg_catalog.btrim(rest) = '' THEN
        PERFORM korva_ora.fail(bad);
    END IF;
    LOOP
        rest := pg_catalog.ltrim(rest);
        EXIT WHEN rest = '';
        m := pg_catalog.regexp_match(rest,
            '^([A-Za-z_]*)\s*=\s*(''((?:[^'']|'''')*)''|(\S*))(.*)$');
        IF m IS NULL THEN
            PERFORM korva_ora.fail(bad);
        END IF;
        name := pg_catalog.upper(m[1]);
        value := coalesce(pg_catalog.replace(m[3], '''''', ''''), m[4]);
        rest := m[5];
        IF name = 'NLS_NUMERIC_CHARACTERS' THEN
            IF pg_catalog.length(value) <> 2 OR pg_catalog.substr(value, 1, 1)
                                                 = pg_catalog.substr(value, 2, 1)
               OR value ~ '[0-9+<>-]' THEN
                PERFORM korva_ora.fail(bad);
            END IF;
            result[1] := value;
        ELSIF name IN ('NLS_CURRENCY', 'NLS_DUAL_CURRENCY') THEN
            IF coalesce(value, '') = '' OR pg_catalog.length(value) > 10 THEN
                PERFORM korva_ora.fail(bad);
            END IF;
            IF name = 'NLS_CURRENCY' THEN
                result[2] := value;
            END IF;
        ELSIF name = 'NLS_ISO_CURRENCY' THEN
            result[3] := CASE pg_catalog.upper(value)
                WHEN 'AMERICA' THEN 'USD' WHEN 'BRAZIL' THEN 'BRL' WHEN 'SPAIN' THEN 'EUR'
                WHEN 'PORTUGAL' THEN 'EUR' WHEN 'ARGENTINA' THEN 'ARS' WHEN 'CHILE' THEN 'CLP'
                WHEN 'PARAGUAY' THEN 'PYG' WHEN 'URUGUAY' THEN 'UYU' WHEN 'MEXICO' THEN 'MXN'
                WHEN 'UNITED KINGDOM' THEN 'GBP' END;
            IF result[3] IS NULL THEN
                PERFORM korva_ora.fail(bad);
            END IF;
        ELSIF name = 'NLS_DATE_LANGUAGE' THEN
            -- Month and day names are English; only the English languages can be honoured.
            IF pg_catalog.upper(value) NOT IN ('AMERICAN', 'ENGLISH') THEN
                PERFORM korva_ora.fail(bad);
            END IF;
        ELSE
            PERFORM korva_ora.fail(bad);
        END IF;
    END LOOP;
    RETURN result;
END
$$;

-- TO_CHAR of a date: in the session's date format without a model.
CREATE OR REPLACE FUNCTION korva_ora.to_char(d timestamp, model text,
                                             params text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    nls text[];
BEGIN
    IF d IS NULL THEN
        RETURN NULL;
    END IF;
    nls := CASE WHEN params IS NULL THEN ARRAY[korva_ora.nls_numeric_characters()]
                ELSE korva_ora.nls_params(params) END;
    RETURN korva_ora.format_date(d, korva_ora.date_model(coalesce(model,
                                                                  korva_ora.nls_date_format())),
                                 pg_catalog.substr(nls[1], 1, 1));
END
$$;
-- The two-argument forms with an explicit null model or parameters answer null, as Oracle's.
CREATE OR REPLACE FUNCTION korva_ora.to_char(d timestamp, model text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN model IS NOT NULL THEN korva_ora.to_char(d, model, NULL) END
$$;
CREATE OR REPLACE FUNCTION korva_ora.to_char(d timestamp) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.to_char(d, NULL, NULL) $$;

-- ROUND and TRUNC of a number: half away from zero, to `places` decimals (negative: tens...).
CREATE OR REPLACE FUNCTION korva_ora.round(n numeric, places numeric DEFAULT 0) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.trim_scale(pg_catalog.round(n, greatest(least(
        korva_ora.integer_argument(places), 400), -400)::int))
$$;
CREATE OR REPLACE FUNCTION korva_ora.trunc(n numeric, places numeric DEFAULT 0) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.trim_scale(pg_catalog.trunc(n, greatest(least(
        korva_ora.integer_argument(places), 400), -400)::int))
$$;

-- ROUND and TRUNC of a date to the unit a one-element model names ('DD' when none).
CREATE OR REPLACE FUNCTION korva_ora.round_date(d timestamp, unit text, up boolean)
RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    tokens korva_ora.date_token[] := korva_ora.date_model(unit);
    e text;
    day date := d::date;
    secs numeric := extract(epoch FROM d OPERATOR(pg_catalog.-) pg_catalog.date_trunc('day', d));
    year int := extract(year FROM d)::int;
    month int := extract(month FROM d)::int;
    dom int := extract(day FROM d)::int;
    size int;
    start timestamp;
    anchor date;
    offset_days int;
    first_month int;
    iso_year int;
BEGIN
    IF pg_catalog.array_length(tokens, 1) IS DISTINCT FROM 1 OR tokens[1].element = '' THEN
        PERFORM korva_ora.fail('ORA-01899: bad precision specifier');
    END IF;
    PERFORM korva_ora.checked_date(d);
    e := tokens[1].element;
    IF e IN ('MI', 'HH12', 'HH24', 'DDD', 'DD', 'J') THEN
        size := CASE WHEN e = 'MI' THEN 60 WHEN e IN ('HH12', 'HH24') THEN 3600 ELSE 86400 END;
        start := pg_catalog.date_trunc('day', d) + pg_catalog.make_interval(
                     secs => (pg_catalog.floor(secs / size) * size)::double precision);
        IF up AND extract(epoch FROM d OPERATOR(pg_catalog.-) start) >= size / 2 THEN
            start := start + pg_catalog.make_interval(secs => size);
        END IF;
        RETURN start;
    ELSIF e IN ('MONTH', 'MON', 'MM', 'RM') THEN
        start := pg_catalog.date_trunc('month', d);
        RETURN CASE WHEN up AND dom >= 16 THEN start + INTERVAL '1 month' ELSE start END;
    ELSIF e = 'Q' THEN
        first_month := (month - 1) / 3 * 3 + 1;
        start := pg_catalog.make_timestamp(year, first_month, 1, 0, 0, 0);
        IF up AND (month - first_month = 2 OR (month - first_month = 1 AND dom >= 16)) THEN
            start := start + INTERVAL '3 months';
        END IF;
        RETURN start;
    ELSIF e IN ('SYYYY', 'YYYY', 'YYY', 'YY', 'Y', 'YEAR', 'SYEAR', 'Y,YYY') THEN
        IF up AND month >= 7 THEN
            IF year >= 9999 THEN
                PERFORM korva_ora.checked_date(TIMESTAMP 'infinity');
            END IF;
            RETURN pg_catalog.make_timestamp(year + 1, 1, 1, 0, 0, 0);
        END IF;
        RETURN pg_catalog.make_timestamp(year, 1, 1, 0, 0, 0);
    ELSIF e IN ('IYYY', 'IYY', 'IY', 'I') THEN
        iso_year := extract(isoyear FROM d)::int;
        IF up AND month >= 7 AND iso_year = year THEN
            iso_year := iso_year + 1;
        END IF;
        RETURN pg_catalog.to_timestamp(iso_year::text || '-01-1', 'IYYY-IW-ID')::timestamp;
    ELSIF e IN ('CC', 'SCC') THEN
        -- Centuries begin with the years ending in 01: TRUNC of 2024 gives 2001-01-01.
        start := pg_catalog.make_timestamp((year - 1) / 100 * 100 + 1, 1, 1, 0, 0, 0);
        IF up AND (year - 1) % 100 >= 50 THEN
            start := start + INTERVAL '100 years';
        END IF;
        RETURN start;
    END IF;
    -- Weeks start on the weekday of their anchor: 1 January (WW), the 1st of the month (W),
    -- Monday (IW) or Sunday (D, DY, DAY).
    anchor := CASE WHEN e = 'WW' THEN pg_catalog.make_date(year, 1, 1)
                   WHEN e = 'W' THEN pg_catalog.make_date(year, month, 1)
                   WHEN e = 'IW' THEN DATE '2024-01-01'
                   WHEN e IN ('D', 'DY', 'DAY') THEN DATE '2023-12-31' END;
    IF anchor IS NULL THEN
        PERFORM korva_ora.fail('ORA-01899: bad precision specifier');
    END IF;
    offset_days := ((day - anchor) % 7 + 7) % 7;
    start := (day - offset_days)::timestamp;
    IF up AND offset_days + secs / 86400 >= 3.5 THEN
        start := start + INTERVAL '7 days';
    END IF;
    RETURN start;
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.round(d timestamp, unit text DEFAULT 'DD') RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_ora.round_date(d, unit, true) $$;
CREATE OR REPLACE FUNCTION korva_ora.trunc(d timestamp, unit text DEFAULT 'DD') RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_ora.round_date(d, unit, false) $$;

-- TO_CHAR of a number: Oracle's plain text without a model, else the model's; a date model
-- writes the number as a day count since 1899-12-30.
CREATE OR REPLACE FUNCTION korva_ora.to_char(n numeric, model text, params text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    nls text[];
BEGIN
    IF n IS NULL OR model IS NULL OR params IS NULL THEN
        RETURN NULL;
    END IF;
    nls := korva_ora.nls_params(params);
    RETURN korva_ora.format_number(n, model, nls);
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.to_char(n numeric, model text) RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT korva_ora.format_number(n, model, ARRAY[korva_ora.nls_numeric_characters(), '$',
                                                   'USD'])
$$;
CREATE OR REPLACE FUNCTION korva_ora.to_char(n numeric) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.number_text(n) $$;
-- Text is taken as the number it reads as in the session's settings; without a model it is
-- returned as it is.
CREATE OR REPLACE FUNCTION korva_ora.to_char(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT s $$;
CREATE OR REPLACE FUNCTION korva_ora.to_char(s text, model text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.to_char(korva_ora.plain_number(s), model) $$;
CREATE OR REPLACE FUNCTION korva_ora.to_char(s text, model text, params text) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.to_char(korva_ora.plain_number(s), model, params) $$;

-- TO_NUMBER(text[, model[, nlsparams]]).
CREATE OR REPLACE FUNCTION korva_ora.to_number(s text) RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT korva_ora.plain_number(s) $$;
CREATE OR REPLACE FUNCTION korva_ora.to_number(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT n $$;
CREATE OR REPLACE FUNCTION korva_ora.to_number(s text, model text) RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT korva_ora.parse_number(s, model, ARRAY[korva_ora.nls_numeric_characters(), '$', 'USD'])
$$;
CREATE OR REPLACE FUNCTION korva_ora.to_number(s text, model text, params text) RETURNS numeric
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN s IS NOT NULL AND model IS NOT NULL AND params IS NOT NULL
                THEN korva_ora.parse_number(s, model, korva_ora.nls_params(params)) END
$$;

-- TO_DATE(text[, model]): in the session's date format without a model.
CREATE OR REPLACE FUNCTION korva_ora.to_date(s text) RETURNS timestamp
LANGUAGE sql STABLE AS $$
    SELECT korva_ora.parse_date(s, korva_ora.date_model(korva_ora.nls_date_format()))
$$;
CREATE OR REPLACE FUNCTION korva_ora.to_date(s text, model text) RETURNS timestamp
LANGUAGE sql STABLE AS $$
    SELECT CASE WHEN s IS NOT NULL AND model IS NOT NULL
                THEN korva_ora.parse_date(s, korva_ora.date_model(model)) END
$$;
CREATE OR REPLACE FUNCTION korva_ora.to_date(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT d $$;

-- CAST(x AS DATE): text is read in the session's date format; a date passes unchanged.
CREATE OR REPLACE FUNCTION korva_ora.cast_date(s text) RETURNS timestamp
LANGUAGE sql STABLE AS $$ SELECT korva_ora.to_date(s) $$;
CREATE OR REPLACE FUNCTION korva_ora.cast_date(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT d $$;

-- CAST(x AS VARCHAR2(n)): the text TO_CHAR gives without a model, refused when longer than n
-- (a limit of 0 or less sets none). The third argument, whether x is a date, is kept for the
-- embedded form; PostgreSQL knows the type.
CREATE OR REPLACE FUNCTION korva_ora.cast_text(v text, limit_chars numeric, is_date numeric)
RETURNS text
LANGUAGE plpgsql STABLE AS $$
BEGIN
    IF limit_chars > 0 AND pg_catalog.length(v) > limit_chars THEN
        PERFORM korva_ora.fail('ORA-25137: Data value out of range');
    END IF;
    RETURN v;
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.cast_text(v numeric, limit_chars numeric, is_date numeric)
RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.cast_text(korva_ora.number_text(v), limit_chars, 0) $$;
CREATE OR REPLACE FUNCTION korva_ora.cast_text(v timestamp, limit_chars numeric,
                                               is_date numeric) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.cast_text(korva_ora.to_char(v), limit_chars, 1) $$;
