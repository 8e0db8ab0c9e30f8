-- TO_DATE: reading a date with a model. Separators in the text may stand for any separator of
-- the model (unless FX); missing time elements at the end are midnight; a missing year or month
-- is the current one, a missing day the first.

-- The elements that read digits.
CREATE OR REPLACE FUNCTION korva_ora.numeric_elements() RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
    SELECT ARRAY['SSSSS', 'SYYYY', 'Y,YYY', 'HH24', 'HH12', 'YYYY', 'RRRR', 'IYYY', 'DDD', 'YYY',
                 'IYY', 'SCC', 'CC', 'DD', 'IW', 'IY', 'MI', 'MM', 'RR', 'SS', 'WW', 'YY', 'D',
                 'I', 'J', 'Q', 'W', 'Y']
$$;

-- The rules a model for reading dates must follow.
CREATE OR REPLACE FUNCTION korva_ora.check_input_model(tokens korva_ora.date_token[])
RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    t korva_ora.date_token;
    seen text[] := '{}';
    categories text[] := '{}';
    category text;
BEGIN
    FOREACH t IN ARRAY coalesce(tokens, '{}') LOOP
        CONTINUE WHEN t.element = '';
        IF t.element IN ('CC', 'SCC', 'IW', 'IYYY', 'IYY', 'IY', 'I', 'Q', 'W', 'WW', 'YEAR',
                         'SYEAR') OR t.spelled THEN
            PERFORM korva_ora.fail('ORA-01820: format code cannot appear in date input format');
        END IF;
        IF t.element = ANY (seen) THEN
            PERFORM korva_ora.fail('ORA-01810: format code appears twice');
        END IF;
        seen := seen || t.element;
        category := CASE
            WHEN t.element IN ('YYYY', 'YYY', 'YY', 'Y', 'Y,YYY', 'RR', 'RRRR', 'SYYYY') THEN 'Y'
            WHEN t.element IN ('MM', 'MONTH', 'MON', 'RM') THEN 'M'
            WHEN t.element IN ('D', 'DAY', 'DY') THEN 'D'
            WHEN t.element IN ('HH12', 'HH24') THEN 'H' END;
        IF category = ANY (categories) THEN
            PERFORM korva_ora.fail(CASE category
                WHEN 'Y' THEN 'ORA-01812: year may only be specified once'
                WHEN 'M' THEN 'ORA-01816: month may only be specified once'
                WHEN 'D' THEN 'ORA-01817: day of week may only be specified once'
                ELSE 'ORA-01813: hour may only be specified once' END);
        END IF;
        IF category IS NOT NULL THEN
            categories := categories || category;
        END IF;
    END LOOP;
    IF 'HH24' = ANY (seen) AND 'AM' = ANY (seen) THEN
        PERFORM korva_ora.fail('ORA-01818: ''HH24'' precludes use of meridian indicator');
    END IF;
    IF 'SYYYY' = ANY (seen) AND 'AD' = ANY (seen) THEN
        PERFORM korva_ora.fail('ORA-01819: signed year precludes use of BC/AD');
    END IF;
    IF 'J' = ANY (seen) AND 'DDD' = ANY (seen) THEN
        PERFORM korva_ora.fail('ORA-01811: Julian date precludes use of day of year');
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.parse_date(s text, tokens korva_ora.date_token[])
RETURNS timestamp
LANGUAGE plpgsql STABLE AS $$
DECLARE
    months constant text[] := ARRAY['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE',
        'JULY', 'AUGUST', 'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER'];
    days constant text[] := ARRAY['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY',
        'FRIDAY', 'SATURDAY'];
    romans constant text[] := ARRAY['XII', 'XI', 'X', 'VIII', 'VII', 'VI', 'V', 'IV', 'IX',
        'III', 'II', 'I'];
    roman_values constant int[] := ARRAY[12, 11, 10, 8, 7, 6, 5, 4, 9, 3, 2, 1];
    now_date date := pg_catalog.statement_timestamp()::date;
    t korva_ora.date_token;
    k int;
    n int := pg_catalog.array_length(tokens, 1);
    rest text := s;
    m text;
    v int;
    year int;
    rr boolean := false;
    partial int := 0;
    month int;
    day int;
    doy int;
    julian int;
    hour int;
    hour12 boolean := false;
    minute int;
    second int;
    sssss int;
    pm boolean;
    bc boolean := false;
    seconds int;
    result timestamp;
    width int;
    extra text;
    had_year boolean;
    had_hour boolean;
BEGIN
    IF s IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM korva_ora.check_input_model(tokens);
    FOR k IN 1..coalesce(n, 0) LOOP
        t := tokens[k];
        IF t.element = '' THEN
            IF t.exact THEN
                IF pg_catalog.left(rest, pg_catalog.length(t.literal)) <> t.literal THEN
                    PERFORM korva_ora.fail('ORA-01861: literal does not match format string');
                END IF;
                rest := pg_catalog.substr(rest, pg_catalog.length(t.literal) + 1);
            ELSIF t.literal !~ '[[:alnum:]]' THEN
                -- Separators match any run of separators; none at all only where the text
                -- goes on with a number (a letter there means the text does not fit).
                IF rest ~ '^[[:alpha:]]' AND coalesce((
                       SELECT u.element FROM pg_catalog.unnest(tokens[k + 1:n]) u
                       WHERE u.element <> '' LIMIT 1), '') = ANY (korva_ora.numeric_elements()) THEN
                    PERFORM korva_ora.fail('ORA-01861: literal does not match format string');
                END IF;
                rest := pg_catalog.regexp_replace(rest, '^[^[:alnum:]]*', '');
            ELSE
                rest := pg_catalog.ltrim(rest);
                IF pg_catalog.upper(pg_catalog.left(rest, pg_catalog.length(pg_catalog.btrim(t.literal))))
                   <> pg_catalog.upper(pg_catalog.btrim(t.literal)) THEN
                    PERFORM korva_ora.fail('ORA-01861: literal does not match format string');
                END IF;
                rest := pg_catalog.substr(rest, pg_catalog.length(pg_catalog.btrim(t.literal)) + 1);
            END IF;
            CONTINUE;
        END IF;
        IF NOT t.exact THEN
            rest := pg_catalog.regexp_replace(rest, CASE WHEN t.element = 'SYYYY'
                                                         THEN '^[^[:alnum:]+-]*'
                                                         ELSE '^[^[:alnum:]]*' END, '');
        END IF;
        IF rest = '' THEN
            -- Only time elements may be left out at the end.
            IF EXISTS (SELECT 1 FROM pg_catalog.unnest(tokens[k:n]) u
                       WHERE u.element NOT IN ('', 'HH12', 'HH24', 'MI', 'SS', 'SSSSS', 'AM')) THEN
                PERFORM korva_ora.fail('ORA-01840: input value not long enough for date format');
            END IF;
            EXIT;
        END IF;
        width := CASE WHEN t.element IN ('YYYY', 'SYYYY', 'RRRR') THEN 4
                      WHEN t.element IN ('YYY', 'DDD') THEN 3 WHEN t.element = 'J' THEN 7
                      WHEN t.element IN ('Y', 'D') THEN 1 WHEN t.element = 'SSSSS' THEN 5
                      ELSE 2 END;
        IF t.element = 'Y,YYY' THEN
            m := pg_catalog.substring(rest, '^([0-9])');
            IF m IS NULL THEN
                PERFORM korva_ora.fail('ORA-01858: a non-numeric character was found where a '
                                       'numeric was expected');
            END IF;
            rest := pg_catalog.substr(rest, 2);
            IF pg_catalog.left(rest, 1) = ',' THEN
                rest := pg_catalog.substr(rest, 2);
            END IF;
            extra := pg_catalog.substring(rest, '^[0-9]{1,3}');
            IF extra IS NULL THEN
                PERFORM korva_ora.fail('ORA-01858: a non-numeric character was found where a '
                                       'numeric was expected');
            END IF;
            rest := pg_catalog.substr(rest, pg_catalog.length(extra) + 1);
            year := m::int * 1000 + extra::int;
            CONTINUE;
        END IF;
        CASE
            WHEN t.element IN ('YYYY', 'SYYYY', 'RRRR', 'YYY', 'Y', 'YY', 'RR', 'MM', 'DD',
                               'DDD', 'J', 'D', 'HH12', 'HH24', 'MI', 'SS', 'SSSSS') THEN
                m := pg_catalog.substring(rest, '^' || CASE WHEN t.element = 'SYYYY'
                                                            THEN '[+-]?' ELSE '' END
                                          || '[0-9]{1,' || width || '}');
                IF m IS NULL THEN
                    IF t.element = 'MM' THEN
                        m := NULL;
                    ELSE
                        PERFORM korva_ora.fail('ORA-01858: a non-numeric character was found '
                                               'where a numeric was expected');
                    END IF;
                END IF;
                IF m IS NOT NULL THEN
                    IF t.exact AND NOT t.fill
                       AND pg_catalog.length(pg_catalog.ltrim(m, '+-')) <> width THEN
                        PERFORM korva_ora.fail('ORA-01862: the numeric value does not match the '
                                               'length of the format item');
                    END IF;
                    rest := pg_catalog.substr(rest, pg_catalog.length(m) + 1);
                    v := m::int;
                END IF;
                CASE t.element
                    WHEN 'YYYY', 'SYYYY' THEN year := v;
                    WHEN 'RRRR' THEN year := v; rr := pg_catalog.length(m) <= 2;
                    WHEN 'YY', 'RR' THEN
                        year := v;
                        -- Without FX a two-digit year element also takes a full year.
                        IF NOT t.exact AND rest ~ '^[0-9]' AND coalesce((
                               SELECT u.element FROM pg_catalog.unnest(tokens[k + 1:n]) u
                               WHERE u.element <> '' LIMIT 1), '')
                               <> ALL (korva_ora.numeric_elements()) THEN
                            extra := pg_catalog.substring(rest, '^[0-9]{1,2}');
                            m := m || extra;
                            rest := pg_catalog.substr(rest, pg_catalog.length(extra) + 1);
                            year := m::int;
                        END IF;
                        IF pg_catalog.length(m) <= 2 THEN
                            rr := t.element = 'RR';
                            partial := CASE WHEN t.element = 'YY' THEN 2 ELSE 0 END;
                        END IF;
                    WHEN 'YYY' THEN year := v; partial := 3;
                    WHEN 'Y' THEN year := v; partial := 1;
                    WHEN 'MM' THEN
                        IF m IS NULL THEN
                            month := NULL;
                        ELSIF v < 1 OR v > 12 THEN
                            PERFORM korva_ora.fail('ORA-01843: not a valid month');
                        ELSE
                            month := v;
                        END IF;
                    WHEN 'DD' THEN
                        IF v < 1 OR v > 31 THEN
                            PERFORM korva_ora.fail('ORA-01847: day of month must be between 1 '
                                                   'and last day of month');
                        END IF;
                        day := v;
                    WHEN 'DDD' THEN
                        IF v < 1 OR v > 366 THEN
                            PERFORM korva_ora.fail('ORA-01848: day of year must be between 1 '
                                                   'and 365 (366 for leap year)');
                        END IF;
                        doy := v;
                    WHEN 'J' THEN
                        IF v < 1 OR v > 5373484 THEN
                            PERFORM korva_ora.fail('ORA-01854: julian date must be between 1 '
                                                   'and 5373484');
                        END IF;
                        julian := v;
                    WHEN 'D' THEN
                        IF v < 1 OR v > 7 THEN
                            PERFORM korva_ora.fail('ORA-01846: not a valid day of the week');
                        END IF;
                    WHEN 'HH12' THEN
                        IF v < 1 OR v > 12 THEN
                            PERFORM korva_ora.fail('ORA-01849: hour must be between 1 and 12');
                        END IF;
                        hour := v;
                        hour12 := true;
                    WHEN 'HH24' THEN
                        IF v > 23 THEN
                            PERFORM korva_ora.fail('ORA-01850: hour must be between 0 and 23');
                        END IF;
                        hour := v;
                    WHEN 'MI' THEN
                        IF v > 59 THEN
                            PERFORM korva_ora.fail('ORA-01851: minutes must be between 0 and 59');
                        END IF;
                        minute := v;
                    WHEN 'SS' THEN
                        IF v > 59 THEN
                            PERFORM korva_ora.fail('ORA-01852: seconds must be between 0 and 59');
                        END IF;
                        second := v;
                    ELSE
                        IF v > 86399 THEN
                            PERFORM korva_ora.fail('ORA-01853: seconds in day must be between 0 '
                                                   'and 86399');
                        END IF;
                        sssss := v;
                END CASE;
                IF t.element = 'MM' AND m IS NULL THEN
                    t.element := 'MONTH';
                END IF;
            ELSE
                NULL;
        END CASE;
        IF t.element IN ('MONTH', 'MON') THEN
            m := pg_catalog.substring(rest, '^[0-9]{1,2}');
            IF m IS NOT NULL THEN
                v := m::int;
                IF v < 1 OR v > 12 THEN
                    PERFORM korva_ora.fail('ORA-01843: not a valid month');
                END IF;
                month := v;
                rest := pg_catalog.substr(rest, pg_catalog.length(m) + 1);
            ELSE
                month := NULL;
                FOR v IN 1..12 LOOP
                    IF pg_catalog.upper(rest) LIKE months[v] || '%' THEN
                        month := v;
                        rest := pg_catalog.substr(rest, pg_catalog.length(months[v]) + 1);
                        EXIT;
                    END IF;
                END LOOP;
                IF month IS NULL THEN
                    FOR v IN 1..12 LOOP
                        IF pg_catalog.upper(rest) LIKE pg_catalog.left(months[v], 3) || '%' THEN
                            month := v;
                            rest := pg_catalog.substr(rest, 4);
                            EXIT;
                        END IF;
                    END LOOP;
                END IF;
                IF month IS NULL THEN
                    PERFORM korva_ora.fail('ORA-01843: not a valid month');
                END IF;
            END IF;
        ELSIF t.element = 'RM' THEN
            month := NULL;
            FOR v IN 1..12 LOOP
                IF pg_catalog.upper(rest) LIKE romans[v] || '%' THEN
                    month := roman_values[v];
                    rest := pg_catalog.substr(rest, pg_catalog.length(romans[v]) + 1);
                    EXIT;
                END IF;
            END LOOP;
            IF month IS NULL THEN
                PERFORM korva_ora.fail('ORA-01843: not a valid month');
            END IF;
        ELSIF t.element IN ('DAY', 'DY') THEN
            m := NULL;
            FOR v IN 1..7 LOOP
                IF pg_catalog.upper(rest) LIKE days[v] || '%' THEN
                    m := days[v];
                    EXIT;
                END IF;
            END LOOP;
            IF m IS NULL THEN
                FOR v IN 1..7 LOOP
                    IF pg_catalog.upper(rest) LIKE pg_catalog.left(days[v], 3) || '%' THEN
                        m := pg_catalog.left(days[v], 3);
                        EXIT;
                    END IF;
                END LOOP;
            END IF;
            IF m IS NULL THEN
                PERFORM korva_ora.fail('ORA-01846: not a valid day of the week');
            END IF;
            rest := pg_catalog.substr(rest, pg_catalog.length(m) + 1);
        ELSIF t.element = 'AM' THEN
            m := pg_catalog.substring(pg_catalog.upper(rest), '^(A\.M\.|P\.M\.|AM|PM)');
            IF m IS NULL THEN
                PERFORM korva_ora.fail('ORA-01855: AM/A.M. or PM/P.M. required');
            END IF;
            pm := pg_catalog.left(m, 1) = 'P';
            rest := pg_catalog.substr(rest, pg_catalog.length(m) + 1);
        ELSIF t.element = 'AD' THEN
            m := pg_catalog.substring(pg_catalog.upper(rest), '^(A\.D\.|B\.C\.|AD|BC)');
            IF m IS NULL THEN
                PERFORM korva_ora.fail('ORA-01856: BC/B.C. or AD/A.D. required');
            END IF;
            bc := pg_catalog.left(m, 1) = 'B';
            rest := pg_catalog.substr(rest, pg_catalog.length(m) + 1);
        ELSIF t.element = 'X' THEN
            IF pg_catalog.left(rest, 1) NOT IN ('.', korva_ora.nls_decimal()) THEN
                PERFORM korva_ora.fail('ORA-01861: literal does not match format string');
            END IF;
            rest := pg_catalog.substr(rest, 2);
        END IF;
    END LOOP;
    IF pg_catalog.btrim(rest) <> '' THEN
        PERFORM korva_ora.fail('ORA-01830: date format picture ends before converting entire '
                               'input string');
    END IF;
    -- The year: RR takes the century nearest the current year; Y, YY, YYY complete it.
    had_year := year IS NOT NULL;
    IF year IS NULL THEN
        year := extract(year FROM now_date)::int;
    ELSIF rr THEN
        year := CASE WHEN year < 50
                     THEN (CASE WHEN extract(year FROM now_date)::int % 100 < 50
                                THEN extract(year FROM now_date)::int / 100
                                ELSE extract(year FROM now_date)::int / 100 + 1 END) * 100 + year
                     ELSE (CASE WHEN extract(year FROM now_date)::int % 100 < 50
                                THEN extract(year FROM now_date)::int / 100 - 1
                                ELSE extract(year FROM now_date)::int / 100 END) * 100 + year END;
    ELSIF partial > 0 THEN
        year := year + extract(year FROM now_date)::int / (10 ^ partial)::int * (10 ^ partial)::int;
    END IF;
    IF bc THEN
        year := -year;
    END IF;
    IF year = 0 OR year < -4713 OR year > 9999 THEN
        PERFORM korva_ora.fail('ORA-01841: (full) year must be between -4713 and +9999, and '
                               'not be 0');
    END IF;
    had_hour := hour IS NOT NULL;
    hour := coalesce(hour, 0);
    IF hour12 OR pm IS NOT NULL THEN
        hour := hour % 12 + CASE WHEN coalesce(pm, false) THEN 12 ELSE 0 END;
    END IF;
    seconds := hour * 3600 + coalesce(minute, 0) * 60 + coalesce(second, 0);
    IF sssss IS NOT NULL THEN
        IF had_hour AND sssss / 3600 <> hour THEN
            PERFORM korva_ora.fail('ORA-01836: hour conflicts with seconds in day');
        END IF;
        IF minute IS NOT NULL AND sssss / 60 % 60 <> minute THEN
            PERFORM korva_ora.fail('ORA-01837: minutes of hour conflicts with seconds in day');
        END IF;
        IF second IS NOT NULL AND sssss % 60 <> second THEN
            PERFORM korva_ora.fail('ORA-01838: seconds of minute conflicts with seconds in day');
        END IF;
        seconds := sssss;
    END IF;
    IF julian IS NOT NULL THEN
        result := pg_catalog.to_date(julian::text, 'J')::timestamp;
        IF had_year AND year <> extract(year FROM result)::int THEN
            PERFORM korva_ora.fail('ORA-01831: year conflicts with Julian date');
        END IF;
        IF month IS NOT NULL AND month <> extract(month FROM result)::int THEN
            PERFORM korva_ora.fail('ORA-01833: month conflicts with Julian date');
        END IF;
        IF day IS NOT NULL AND day <> extract(day FROM result)::int THEN
            PERFORM korva_ora.fail('ORA-01834: day of month conflicts with Julian date');
        END IF;
    ELSIF doy IS NOT NULL THEN
        IF month IS NOT NULL OR day IS NOT NULL THEN
            PERFORM korva_ora.fail('ORA-01816: month may only be specified once');
        END IF;
        IF doy > extract(doy FROM pg_catalog.make_date(year, 12, 31)) THEN
            PERFORM korva_ora.fail('ORA-01848: day of year must be between 1 and 365 (366 for '
                                   'leap year)');
        END IF;
        result := (pg_catalog.make_date(year, 1, 1) + (doy - 1))::timestamp;
    ELSE
        month := coalesce(month, extract(month FROM now_date)::int);
        day := coalesce(day, 1);
        IF day > extract(day FROM pg_catalog.date_trunc('month', pg_catalog.make_date(year, month, 1))
                                  + INTERVAL '1 month - 1 day') THEN
            PERFORM korva_ora.fail('ORA-01839: date not valid for month specified');
        END IF;
        result := pg_catalog.make_date(year, month, day)::timestamp;
    END IF;
    RETURN result + pg_catalog.make_interval(secs => seconds);
END
$$;
