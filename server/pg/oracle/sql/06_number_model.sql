-- Oracle's number format models: writing a number with one (TO_CHAR) and reading a number with
-- one (TO_NUMBER). `nls` holds the decimal and group characters (as NLS_NUMERIC_CHARACTERS),
-- the local and the ISO currency.

DO $$
BEGIN
    IF pg_catalog.to_regtype('korva_ora.number_model') IS NULL THEN
        -- kind: F (fixed), E (EEEE), X (hex), R (RN), T (TM); sign: '' (default), S (leading),
        -- T (closed S), M (MI), P (PR); currency: '', L (local) or C (ISO); integer_part:
        -- the integer positions from left to right ('9', '0', ',' or 'G'), fraction_part: '9's
        -- and '0's.
        CREATE TYPE korva_ora.number_model AS (kind text, sign text, fill boolean,
            blank_zero boolean, dollar boolean, currency text, currency_leading boolean,
            lower_case boolean, integer_part text, has_decimal boolean, decimal_is_nls boolean,
            fraction_part text, scale int, text_scientific boolean);
    END IF;
END
$$;

-- The model, or null when Oracle rejects it as a number model.
CREATE OR REPLACE FUNCTION korva_ora.try_number_model(model text) RETURNS korva_ora.number_model
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    f korva_ora.number_model := ROW('F', '', false, false, false, '', true, false, '', false,
                                    false, '', 0, false);
    up text := pg_catalog.upper(model);
    n int := pg_catalog.length(model);
    i int := 1;
    c text;
    r text;
    digits boolean := false;
    closed boolean := false;
    seen_v boolean := false;
    seen_comma boolean := false;
    seen_g boolean := false;
    any_element boolean := false;
BEGIN
    IF up !~ '^[[:ascii:]]*$' THEN
        RETURN NULL;
    END IF;
    WHILE i <= n LOOP
        r := pg_catalog.substr(up, i);
        c := pg_catalog.substr(up, i, 1);
        IF r LIKE 'FM%' THEN
            IF f.fill OR any_element THEN RETURN NULL; END IF;
            f.fill := true;
            i := i + 2;
            CONTINUE;
        END IF;
        IF r LIKE 'TM%' THEN
            IF any_element OR pg_catalog.substr(r, 3) NOT IN ('', '9', 'E') THEN RETURN NULL; END IF;
            f.kind := 'T';
            f.text_scientific := pg_catalog.substr(r, 3) = 'E';
            RETURN f;
        END IF;
        IF r LIKE 'RN%' THEN
            IF any_element OR pg_catalog.length(r) <> 2 THEN RETURN NULL; END IF;
            f.kind := 'R';
            f.lower_case := pg_catalog.substr(model, i, 1) = 'r';
            RETURN f;
        END IF;
        IF c = 'X' THEN
            IF f.integer_part ~ '[^0]' OR f.has_decimal OR seen_v OR closed OR f.dollar
               OR f.blank_zero OR f.sign <> '' OR f.currency <> '' OR r ~ '[^X]' THEN
                RETURN NULL;
            END IF;
            f.lower_case := pg_catalog.substr(model, i, 1) = 'x';
            f.integer_part := f.integer_part || r;
            f.kind := 'X';
            RETURN f;
        END IF;
        IF r LIKE 'EEEE%' THEN
            IF NOT digits OR closed OR seen_v OR seen_comma OR seen_g OR f.kind = 'E' THEN
                RETURN NULL;
            END IF;
            f.kind := 'E';
            f.lower_case := pg_catalog.substr(model, i, 1) = 'e';
            closed := true;
            i := i + 4;
            CONTINUE;
        END IF;
        IF r IN ('MI', 'PR') THEN
            IF NOT digits OR f.sign <> '' THEN RETURN NULL; END IF;
            f.sign := CASE WHEN c = 'M' THEN 'M' ELSE 'P' END;
            RETURN f;
        ELSIF r LIKE 'MI%' OR r LIKE 'PR%' THEN
            RETURN NULL;
        END IF;
        any_element := true;
        IF c IN ('0', '9') THEN
            IF closed THEN RETURN NULL; END IF;
            digits := true;
            IF f.has_decimal THEN
                f.fraction_part := f.fraction_part || c;
            ELSE
                f.integer_part := f.integer_part || c;
                IF seen_v THEN f.scale := f.scale + 1; END IF;
            END IF;
        ELSIF c IN (',', 'G') THEN
            IF NOT digits OR closed OR f.has_decimal OR seen_v THEN RETURN NULL; END IF;
            IF c = 'G' THEN seen_g := true; ELSE seen_comma := true; END IF;
            f.integer_part := f.integer_part || c;
        ELSIF c IN ('.', 'D') THEN
            IF f.has_decimal OR seen_v OR closed THEN RETURN NULL; END IF;
            f.has_decimal := true;
            f.decimal_is_nls := c = 'D';
        ELSIF c = 'V' THEN
            IF f.has_decimal OR seen_v OR closed THEN RETURN NULL; END IF;
            seen_v := true;
        ELSIF c = '$' THEN
            IF f.dollar OR f.currency <> '' THEN RETURN NULL; END IF;
            f.dollar := true;
        ELSIF c = 'B' THEN
            IF f.blank_zero THEN RETURN NULL; END IF;
            f.blank_zero := true;
        ELSIF c = 'S' THEN
            IF f.sign <> '' THEN RETURN NULL; END IF;
            IF NOT digits AND NOT f.has_decimal THEN
                f.sign := 'S';
            ELSIF i = n THEN
                f.sign := 'T';
                closed := true;
            ELSE
                RETURN NULL;
            END IF;
        ELSIF c IN ('L', 'C', 'U') THEN
            IF f.dollar OR f.currency <> '' THEN RETURN NULL; END IF;
            f.currency := CASE WHEN c = 'C' THEN 'C' ELSE 'L' END;
            f.currency_leading := NOT digits AND NOT f.has_decimal;
            IF NOT f.currency_leading THEN closed := true; END IF;
        ELSE
            RETURN NULL;
        END IF;
        i := i + 1;
    END LOOP;
    IF (seen_comma AND f.has_decimal AND f.decimal_is_nls)
       OR (seen_g AND f.has_decimal AND NOT f.decimal_is_nls) OR NOT digits THEN
        RETURN NULL;
    END IF;
    RETURN f;
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.fixed_width(f korva_ora.number_model) RETURNS int
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN f.sign = 'P' THEN 2 ELSE 1 END + pg_catalog.length(f.integer_part)
           + pg_catalog.length(f.fraction_part) + CASE WHEN f.has_decimal THEN 1 ELSE 0 END
           + CASE WHEN f.dollar THEN 1 ELSE 0 END + CASE WHEN f.currency <> '' THEN 10 ELSE 0 END
           + CASE WHEN f.kind = 'E' THEN 5 ELSE 0 END
$$;

-- The sign, currency and padding around the written digits.
CREATE OR REPLACE FUNCTION korva_ora.assemble_number(f korva_ora.number_model, nls text[],
                                                     negative boolean, body text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    currency text := CASE f.currency WHEN 'L' THEN nls[2] WHEN 'C' THEN nls[3] ELSE '' END;
    content text;
BEGIN
    content := CASE f.sign WHEN '' THEN CASE WHEN negative THEN '-' ELSE '' END
                           WHEN 'S' THEN CASE WHEN negative THEN '-' ELSE '+' END
                           WHEN 'P' THEN CASE WHEN negative THEN '<' ELSE '' END
                           ELSE '' END;
    IF f.dollar THEN content := content || '$'; END IF;
    IF f.currency_leading THEN content := content || currency; END IF;
    content := content || body;
    IF NOT f.currency_leading THEN content := content || currency; END IF;
    content := content || CASE f.sign WHEN 'T' THEN CASE WHEN negative THEN '-' ELSE '+' END
                                      WHEN 'M' THEN CASE WHEN negative THEN '-' ELSE ' ' END
                                      WHEN 'P' THEN CASE WHEN negative THEN '>' ELSE ' ' END
                                      ELSE '' END;
    IF f.fill THEN
        RETURN pg_catalog.rtrim(content, ' ');
    END IF;
    RETURN pg_catalog.lpad(content, greatest(korva_ora.fixed_width(f),
                                             pg_catalog.length(content)));
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.roman(v int, lower_case boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    vals constant int[] := ARRAY[1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1];
    syms constant text[] := ARRAY['M', 'CM', 'D', 'CD', 'C', 'XC', 'L', 'XL', 'X', 'IX', 'V',
                                  'IV', 'I'];
    out text := '';
BEGIN
    FOR k IN 1..13 LOOP
        WHILE v >= vals[k] LOOP
            out := out || syms[k];
            v := v - vals[k];
        END LOOP;
    END LOOP;
    RETURN CASE WHEN lower_case THEN pg_catalog.lower(out) ELSE out END;
END
$$;

-- TO_CHAR(number, model); '#' characters when the number does not fit. A date model writes
-- the number as a day count.
CREATE OR REPLACE FUNCTION korva_ora.format_number(n numeric, model text, nls text[])
RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    f korva_ora.number_model;
    negative boolean := n < 0;
    a numeric := pg_catalog.abs(n);
    decimal_char text := pg_catalog.substr(nls[1], 1, 1);
    group_char text := pg_catalog.substr(nls[1], 2, 1);
    int_digits int;
    frac int;
    digits text;
    body text := '';
    exponent int := 0;
    integer_count int;
    first_pos int;
    k int;
    pw int;
    tok text;
    keep int;
    hex text;
BEGIN
    IF n IS NULL OR model IS NULL THEN
        RETURN NULL;
    END IF;
    f := korva_ora.try_number_model(model);
    IF f IS NULL THEN
        IF model ~ '[09#$]' THEN
            PERFORM korva_ora.fail('ORA-01481: invalid number format model');
        END IF;
        RETURN korva_ora.format_date(korva_ora.date_plus(TIMESTAMP '1899-12-30 00:00:00', n),
                                     korva_ora.parse_date_model(model), decimal_char);
    END IF;
    frac := pg_catalog.length(f.fraction_part);
    IF f.kind = 'T' THEN
        RETURN CASE WHEN f.text_scientific THEN korva_ora.scientific_text(n, decimal_char)
                    ELSE korva_ora.number_text(n, decimal_char) END;
    ELSIF f.kind = 'R' THEN
        a := pg_catalog.round(n);
        IF a < 1 OR a > 3999 THEN
            RETURN pg_catalog.repeat('#', 15);
        END IF;
        RETURN CASE WHEN f.fill THEN korva_ora.roman(a::int, f.lower_case)
                    ELSE pg_catalog.lpad(korva_ora.roman(a::int, f.lower_case), 15) END;
    ELSIF f.kind = 'X' THEN
        a := pg_catalog.round(n);
        IF a < 0 THEN
            RETURN pg_catalog.repeat('#', pg_catalog.length(f.integer_part) + 1);
        END IF;
        hex := '';
        LOOP
            hex := pg_catalog.substr('0123456789ABCDEF', (pg_catalog.mod(a, 16))::int + 1, 1) || hex;
            a := pg_catalog.div(a, 16);
            EXIT WHEN a = 0;
        END LOOP;
        IF f.lower_case THEN hex := pg_catalog.lower(hex); END IF;
        IF pg_catalog.length(hex) > pg_catalog.length(f.integer_part) THEN
            RETURN pg_catalog.repeat('#', pg_catalog.length(f.integer_part) + 1);
        END IF;
        IF pg_catalog.left(f.integer_part, 1) = '0' THEN
            RETURN pg_catalog.lpad(hex, pg_catalog.length(f.integer_part), '0');
        END IF;
        RETURN CASE WHEN f.fill THEN hex
                    ELSE pg_catalog.lpad(hex, pg_catalog.length(f.integer_part) + 1) END;
    ELSIF f.kind = 'E' THEN
        IF a <> 0 THEN
            exponent := pg_catalog.floor(pg_catalog.log(a))::int;
            a := pg_catalog.round(a / (10::numeric ^ exponent), frac);
            IF a >= 10 THEN
                exponent := exponent + 1;
                a := pg_catalog.round(pg_catalog.abs(n) / (10::numeric ^ exponent), frac);
            END IF;
        END IF;
        digits := pg_catalog.to_char(a, 'FM0.' || pg_catalog.repeat('0', frac));
        body := pg_catalog.substr(digits, 1, 1);
        IF f.has_decimal THEN
            body := body || CASE WHEN f.decimal_is_nls THEN decimal_char ELSE '.' END
                    || pg_catalog.substr(digits, 3);
        END IF;
        body := body || CASE WHEN f.lower_case THEN 'e' ELSE 'E' END
                || CASE WHEN exponent < 0 THEN '-' ELSE '+' END
                || pg_catalog.lpad(pg_catalog.abs(exponent)::text, 2, '0');
        RETURN korva_ora.assemble_number(f, nls, negative AND n <> 0, body);
    END IF;
    -- Fixed: the digits of the rounded value, placed on the model's positions.
    -- The sign is the number's own, even where its digits round to zero.
    a := pg_catalog.round(a * (10::numeric ^ f.scale), frac);
    digits := pg_catalog.trunc(a)::text;
    int_digits := CASE WHEN pg_catalog.trunc(a) = 0 THEN 0 ELSE pg_catalog.length(digits) END;
    integer_count := pg_catalog.length(pg_catalog.replace(pg_catalog.replace(f.integer_part, ',', ''),
                                                          'G', ''));
    IF int_digits > integer_count THEN
        RETURN pg_catalog.repeat('#', korva_ora.fixed_width(f));
    END IF;
    IF f.blank_zero AND a = 0 THEN
        RETURN CASE WHEN f.fill THEN NULL ELSE pg_catalog.repeat(' ', korva_ora.fixed_width(f)) END;
    END IF;
    digits := pg_catalog.lpad(CASE WHEN int_digits = 0 THEN '' ELSE digits END, integer_count, '0');
    -- The first position written: the first holding a significant digit or a '0' element.
    first_pos := NULL;
    pw := integer_count;
    FOR k IN 1..pg_catalog.length(f.integer_part) LOOP
        tok := pg_catalog.substr(f.integer_part, k, 1);
        IF tok IN ('0', '9') THEN
            pw := pw - 1;
            IF pw < int_digits OR (tok = '0' AND NOT (f.blank_zero AND int_digits = 0)) THEN
                first_pos := k;
                EXIT;
            END IF;
        END IF;
    END LOOP;
    IF first_pos IS NULL AND int_digits = 0 AND frac = 0
       AND NOT (f.blank_zero AND int_digits = 0) THEN
        first_pos := pg_catalog.length(f.integer_part) + 1 - pg_catalog.strpos(
            pg_catalog.reverse(pg_catalog.regexp_replace(f.integer_part, '[,G]', ' ', 'g')), '9');
        IF pg_catalog.strpos(f.integer_part, '9') = 0 THEN first_pos := NULL; END IF;
        -- the last digit position
        first_pos := pg_catalog.length(f.integer_part) + 1
                     - pg_catalog.strpos(pg_catalog.reverse(pg_catalog.translate(f.integer_part,
                                                                                 '0', '9')), '9');
    END IF;
    IF first_pos IS NOT NULL THEN
        pw := 0;
        FOR k IN 1..pg_catalog.length(f.integer_part) LOOP
            tok := pg_catalog.substr(f.integer_part, k, 1);
            IF tok IN ('0', '9') THEN
                pw := pw + 1;
            END IF;
            IF k >= first_pos THEN
                body := body || CASE tok WHEN ',' THEN ',' WHEN 'G' THEN group_char
                                         ELSE pg_catalog.substr(digits, pw, 1) END;
            END IF;
        END LOOP;
    END IF;
    IF f.has_decimal THEN
        body := body || CASE WHEN f.decimal_is_nls THEN decimal_char ELSE '.' END;
    END IF;
    digits := pg_catalog.rpad(pg_catalog.substr(pg_catalog.to_char(a - pg_catalog.trunc(a),
                                                                   'FM0.' || pg_catalog.repeat('0', greatest(frac, 1))),
                                                3), frac, '0');
    keep := frac;
    IF f.fill THEN
        WHILE keep > 0 AND pg_catalog.substr(f.fraction_part, keep, 1) = '9'
              AND pg_catalog.substr(digits, keep, 1) = '0' LOOP
            keep := keep - 1;
        END LOOP;
    END IF;
    body := body || pg_catalog.left(digits, keep);
    RETURN korva_ora.assemble_number(f, nls, negative, body);
END
$$;

-- TO_NUMBER(text, model); ORA-01722 when the text does not fit the model.
CREATE OR REPLACE FUNCTION korva_ora.parse_number(s text, model text, nls text[])
RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    f korva_ora.number_model;
    t text := pg_catalog.btrim(s, ' ');
    negative boolean := false;
    bracket boolean := false;
    decimal_char text;
    currency text;
    int_part text := '';
    frac_part text := '';
    c text;
    result numeric := 0;
BEGIN
    IF s IS NULL OR model IS NULL THEN
        RETURN NULL;
    END IF;
    f := korva_ora.try_number_model(model);
    IF f IS NULL THEN
        PERFORM korva_ora.fail('ORA-01481: invalid number format model');
    END IF;
    IF f.kind = 'T' THEN
        RETURN korva_ora.plain_number(s, pg_catalog.substr(nls[1], 1, 1));
    ELSIF f.kind = 'E' THEN
        RETURN korva_ora.plain_number(t, CASE WHEN f.decimal_is_nls
                                              THEN pg_catalog.substr(nls[1], 1, 1) ELSE '.' END);
    ELSIF f.kind = 'R' THEN
        PERFORM korva_ora.fail('ORA-01481: invalid number format model');
    ELSIF f.kind = 'X' THEN
        IF t = '' OR pg_catalog.length(t) > pg_catalog.length(f.integer_part)
           OR t !~ '^[0-9A-Fa-f]+$' THEN
            PERFORM korva_ora.invalid_number();
        END IF;
        FOR k IN 1..pg_catalog.length(t) LOOP
            result := result * 16 + (pg_catalog.strpos('0123456789abcdef',
                                     pg_catalog.lower(pg_catalog.substr(t, k, 1))) - 1);
        END LOOP;
        RETURN result;
    END IF;
    decimal_char := CASE WHEN f.decimal_is_nls THEN pg_catalog.substr(nls[1], 1, 1) ELSE '.' END;
    currency := CASE f.currency WHEN 'L' THEN nls[2] WHEN 'C' THEN nls[3] ELSE '' END;
    IF f.sign = 'S' THEN
        IF t LIKE '-%' THEN negative := true;
        ELSIF t NOT LIKE '+%' THEN PERFORM korva_ora.invalid_number();
        END IF;
        t := pg_catalog.substr(t, 2);
    ELSIF f.sign = '' THEN
        IF t LIKE '-%' THEN negative := true; t := pg_catalog.substr(t, 2);
        ELSIF t LIKE '+%' THEN t := pg_catalog.substr(t, 2);
        END IF;
    ELSIF f.sign = 'P' AND t LIKE '<%' THEN
        bracket := true;
        negative := true;
        t := pg_catalog.substr(t, 2);
    END IF;
    IF f.dollar AND t LIKE '$%' THEN t := pg_catalog.substr(t, 2); END IF;
    IF currency <> '' AND f.currency_leading
       AND pg_catalog.upper(pg_catalog.left(t, pg_catalog.length(currency))) = pg_catalog.upper(currency) THEN
        t := pg_catalog.substr(t, pg_catalog.length(currency) + 1);
    END IF;
    LOOP
        c := pg_catalog.left(t, 1);
        IF c ~ '^[0-9]$' THEN
            int_part := int_part || c;
        ELSIF NOT ((pg_catalog.strpos(f.integer_part, ',') > 0 AND c = ',')
                   OR (pg_catalog.strpos(f.integer_part, 'G') > 0
                       AND c = pg_catalog.substr(nls[1], 2, 1))) OR c = '' THEN
            EXIT;
        END IF;
        t := pg_catalog.substr(t, 2);
    END LOOP;
    IF pg_catalog.length(int_part) > pg_catalog.length(pg_catalog.translate(f.integer_part, ',G', ''))
    THEN
        PERFORM korva_ora.invalid_number();
    END IF;
    IF f.has_decimal AND t <> '' AND pg_catalog.left(t, 1) = decimal_char THEN
        t := pg_catalog.substr(t, 2);
        frac_part := coalesce(pg_catalog.substring(t, '^[0-9]*'), '');
        t := pg_catalog.substr(t, pg_catalog.length(frac_part) + 1);
        IF pg_catalog.length(frac_part) > pg_catalog.length(f.fraction_part) THEN
            PERFORM korva_ora.invalid_number();
        END IF;
    END IF;
    IF int_part = '' AND frac_part = '' THEN
        PERFORM korva_ora.invalid_number();
    END IF;
    IF currency <> '' AND NOT f.currency_leading
       AND pg_catalog.upper(pg_catalog.left(t, pg_catalog.length(currency))) = pg_catalog.upper(currency) THEN
        t := pg_catalog.substr(t, pg_catalog.length(currency) + 1);
    END IF;
    IF f.sign = 'T' THEN
        IF t LIKE '-%' THEN negative := true;
        ELSIF t NOT LIKE '+%' THEN PERFORM korva_ora.invalid_number();
        END IF;
        t := pg_catalog.substr(t, 2);
    ELSIF f.sign = 'M' AND t LIKE '-%' THEN
        negative := true;
        t := pg_catalog.substr(t, 2);
    ELSIF f.sign = 'P' AND bracket THEN
        IF t NOT LIKE '>%' THEN PERFORM korva_ora.invalid_number(); END IF;
        t := pg_catalog.substr(t, 2);
    END IF;
    IF t <> '' THEN
        PERFORM korva_ora.invalid_number();
    END IF;
    result := (coalesce(nullif(int_part, ''), '0') || '.' || coalesce(nullif(frac_part, ''), '0'))::numeric
              / (10::numeric ^ f.scale);
    RETURN pg_catalog.trim_scale(CASE WHEN negative THEN -result ELSE result END);
END
$$;
