-- Oracle's text functions. Positions and lengths count characters; numbers and dates given to
-- them are taken as their implicit text (the overloads at the end); an empty result is null.

CREATE OR REPLACE FUNCTION korva_ora.substr(s text, pos numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_ora.substr(s, pos, 2147483647) $$;
CREATE OR REPLACE FUNCTION korva_ora.substr(s text, pos numeric, len numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    start bigint := korva_ora.integer_argument(pos);
    size bigint := pg_catalog.length(s);
    wanted bigint := korva_ora.integer_argument(len);
BEGIN
    IF s IS NULL OR pos IS NULL OR len IS NULL OR wanted < 1 THEN
        RETURN NULL;
    END IF;
    IF start = 0 THEN
        start := 1;
    ELSIF start < 0 THEN
        start := size + start + 1;
        IF start < 1 THEN
            RETURN NULL;
        END IF;
    END IF;
    RETURN nullif(pg_catalog.substr(s, start::int, least(wanted, size)::int),
                             '');
END
$$;

-- INSTR(s, sub[, position[, occurrence]]): occurrences may overlap; a negative position counts
-- from the end and searches backwards.
CREATE OR REPLACE FUNCTION korva_ora.instr(s text, sub text, pos numeric DEFAULT 1,
                                           occurrence numeric DEFAULT 1) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    from_pos bigint := korva_ora.integer_argument(pos);
    nth bigint := korva_ora.integer_argument(occurrence);
    size bigint := pg_catalog.length(s);
    needle int := pg_catalog.length(sub);
    found bigint := 0;
    at bigint;
    hit int;
BEGIN
    IF s IS NULL OR sub IS NULL OR pos IS NULL OR occurrence IS NULL THEN
        RETURN NULL;
    END IF;
    IF nth <= 0 THEN
        PERFORM korva_ora.fail(pg_catalog.format('ORA-01428: argument ''%s'' is out of range',
                                                 nth));
    END IF;
    IF from_pos = 0 OR from_pos > size THEN
        RETURN 0;
    END IF;
    IF from_pos > 0 THEN
        at := from_pos;
        LOOP
            hit := pg_catalog.strpos(pg_catalog.substr(s, at::int), sub);
            IF hit = 0 THEN
                RETURN 0;
            END IF;
            found := found + 1;
            IF found = nth THEN
                RETURN at + hit - 1;
            END IF;
            at := at + hit;
        END LOOP;
    END IF;
    at := size + from_pos + 1;  -- the last position a match may start at
    WHILE at >= 1 LOOP
        IF pg_catalog.substr(s, at::int, needle) = sub THEN
            found := found + 1;
            IF found = nth THEN
                RETURN at;
            END IF;
        END IF;
        at := at - 1;
    END LOOP;
    RETURN 0;
END
$$;

-- Padding stops at 4000 characters, the longest text SQL holds, without an error.
CREATE OR REPLACE FUNCTION korva_ora.lpad(s text, len numeric, pad text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT nullif(pg_catalog.lpad(s, least(korva_ora.integer_argument(len),
                                                                 4000)::int, pad), '')
$$;
CREATE OR REPLACE FUNCTION korva_ora.rpad(s text, len numeric, pad text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT nullif(pg_catalog.rpad(s, least(korva_ora.integer_argument(len),
                                                                 4000)::int, pad), '')
$$;
CREATE OR REPLACE FUNCTION korva_ora.trim(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(pg_catalog.btrim(s, ' '), '') $$;
CREATE OR REPLACE FUNCTION korva_ora.ltrim(s text, set text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(pg_catalog.ltrim(s, set), '') $$;
CREATE OR REPLACE FUNCTION korva_ora.rtrim(s text, set text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT nullif(pg_catalog.rtrim(s, set), '') $$;

-- REPLACE without a search text leaves the text as it is; without a replacement it removes.
CREATE OR REPLACE FUNCTION korva_ora.replace(s text, search text, replacement text DEFAULT NULL)
RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    result text;
BEGIN
    IF s IS NULL OR search IS NULL THEN
        RETURN s;
    END IF;
    result := pg_catalog.replace(s, search, coalesce(replacement, ''));
    IF pg_catalog.length(result) > 4000 AND pg_catalog.length(s) <= 4000 THEN
        PERFORM korva_ora.fail('ORA-01489: result of string concatenation is too long');
    END IF;
    RETURN nullif(result, '');
END
$$;

-- Case mapping by Unicode's rules, whatever the database's locale.
CREATE OR REPLACE FUNCTION korva_ora.upper(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.upper(s COLLATE "und-x-icu") $$;
CREATE OR REPLACE FUNCTION korva_ora.lower(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.lower(s COLLATE "und-x-icu") $$;
CREATE OR REPLACE FUNCTION korva_ora.length(s text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.length(s)::numeric $$;

-- The same functions on a number or a date, through its implicit text.
DO $$
DECLARE
    fn record;
    kind text;
BEGIN
    FOR fn IN SELECT * FROM (VALUES
        ('substr', 'pos numeric', 'pos'),
        ('substr', 'pos numeric, len numeric', 'pos, len'),
        ('instr', 'sub text, pos numeric DEFAULT 1, occurrence numeric DEFAULT 1',
         'sub, pos, occurrence'),
        ('lpad', 'len numeric, pad text DEFAULT '' ''', 'len, pad'),
        ('rpad', 'len numeric, pad text DEFAULT '' ''', 'len, pad'),
        ('trim', NULL, NULL),
        ('ltrim', 'set text DEFAULT '' ''', 'set'),
        ('rtrim', 'set text DEFAULT '' ''', 'set'),
        ('replace', 'search text, replacement text DEFAULT NULL', 'search, replacement'),
        ('upper', NULL, NULL),
        ('lower', NULL, NULL),
        ('length', NULL, NULL)) AS f(name, params, args) LOOP
        FOREACH kind IN ARRAY ARRAY['numeric', 'timestamp'] LOOP
            EXECUTE pg_catalog.format(
                'CREATE OR REPLACE FUNCTION korva_ora.%1$s(s %2$s%3$s) RETURNS %4$s '
                'LANGUAGE sql STABLE AS $body$ SELECT korva_ora.%1$s(korva_ora.text_of(s)%5$s) '
                '$body$',
                fn.name, kind, coalesce(', ' || fn.params, ''),
                CASE WHEN fn.name IN ('instr', 'length') THEN 'numeric' ELSE 'text' END,
                coalesce(', ' || fn.args, ''));
        END LOOP;
    END LOOP;
END
$$;
