-- NVL, DECODE, ||, the arithmetic and calendar functions, and Oracle's date arithmetic.

-- Text as Oracle converts a value implicitly: numbers as TO_CHAR writes them without a format,
-- dates in the session's date format.
CREATE OR REPLACE FUNCTION korva_ora.text_of(v text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT v $$;
CREATE OR REPLACE FUNCTION korva_ora.text_of(v numeric) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.number_text(v) $$;
CREATE OR REPLACE FUNCTION korva_ora.text_of(v timestamp) RETURNS text
LANGUAGE sql STABLE AS $$ SELECT korva_ora.to_char(v) $$;

CREATE OR REPLACE FUNCTION korva_ora.nvl(a anycompatible, b anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $$ SELECT coalesce(a, b) $$;
DO $$
DECLARE
    kind text;
BEGIN
    FOREACH kind IN ARRAY ARRAY['text', 'numeric', 'timestamp'] LOOP
        EXECUTE pg_catalog.format(
            'CREATE OR REPLACE FUNCTION korva_ora.nvl2(a %s, b anycompatible, c anycompatible) '
            'RETURNS anycompatible LANGUAGE sql IMMUTABLE AS '
            '$body$ SELECT CASE WHEN a IS NULL THEN c ELSE b END $body$', kind);
    END LOOP;
END
$$;

-- DECODE(expr, search1, result1, ... [, default]) for up to 12 pairs: the subject and searches
-- compare as text, numbers or dates (null matching null), the results share one type.
DO $$
DECLARE
    kind text;
    pairs int;
    with_default boolean;
    args text;
    cases text;
BEGIN
    FOREACH kind IN ARRAY ARRAY['text', 'numeric', 'timestamp'] LOOP
        FOR pairs IN 1..12 LOOP
            FOREACH with_default IN ARRAY ARRAY[false, true] LOOP
                args := 'subject ' || kind;
                cases := 'CASE';
                FOR i IN 1..pairs LOOP
                    args := args || pg_catalog.format(', s%s %s, r%s anycompatible', i, kind, i);
                    cases := cases || pg_catalog.format(
                        ' WHEN subject IS NOT DISTINCT FROM s%s THEN r%s', i, i);
                END LOOP;
                IF with_default THEN
                    args := args || ', otherwise anycompatible';
                    cases := cases || ' ELSE otherwise';
                END IF;
                EXECUTE pg_catalog.format(
                    'CREATE OR REPLACE FUNCTION korva_ora.decode(%s) RETURNS anycompatible '
                    'LANGUAGE sql IMMUTABLE AS $body$ SELECT %s END $body$', args, cases);
            END LOOP;
        END LOOP;
    END LOOP;
END
$$;

-- a || b || ...: nulls count as empty text, numbers and dates as their implicit text; null when
-- the result is empty; ORA-01489 past 4000 characters (unless a part was already longer).
CREATE OR REPLACE FUNCTION korva_ora.concat(VARIADIC parts text[]) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    joined text := pg_catalog.array_to_string(parts, '');
    longest int;
BEGIN
    IF joined = '' THEN
        RETURN NULL;
    END IF;
    IF pg_catalog.length(joined) > 4000 THEN
        SELECT pg_catalog.max(pg_catalog.length(p)) INTO longest FROM pg_catalog.unnest(parts) p;
        IF pg_catalog.length(joined) > (CASE WHEN longest > 4000 THEN 16777216 ELSE 4000 END) THEN
            PERFORM korva_ora.fail('ORA-01489: result of string concatenation is too long');
        END IF;
    END IF;
    RETURN joined;
END
$$;
DO $$
DECLARE
    a text;
    b text;
BEGIN
    FOREACH a IN ARRAY ARRAY['text', 'numeric', 'timestamp'] LOOP
        FOREACH b IN ARRAY ARRAY['text', 'numeric', 'timestamp'] LOOP
            IF a <> 'text' OR b <> 'text' THEN
                EXECUTE pg_catalog.format(
                    'CREATE OR REPLACE FUNCTION korva_ora.concat(a %s, b %s) RETURNS text '
                    'LANGUAGE sql STABLE AS $body$ SELECT korva_ora.concat(VARIADIC '
                    'ARRAY[korva_ora.text_of(a), korva_ora.text_of(b)]) $body$', a, b);
            END IF;
        END LOOP;
    END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.out_of_range(n numeric) RETURNS void
LANGUAGE sql AS $$
    SELECT korva_ora.fail(pg_catalog.format('ORA-01428: argument ''%s'' is out of range',
                                            pg_catalog.trim_scale(n)))
$$;

CREATE OR REPLACE FUNCTION korva_ora.div(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF b = 0 THEN
        PERFORM korva_ora.fail('ORA-01476: divisor is equal to zero');
    END IF;
    RETURN a / b;
END
$$;
-- MOD(m, 0) is m; the sign follows m.
CREATE OR REPLACE FUNCTION korva_ora.mod(m numeric, n numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    RETURN CASE WHEN n = 0 THEN m ELSE pg_catalog.mod(m, n) END;
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.abs(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.abs(n) $$;
CREATE OR REPLACE FUNCTION korva_ora.sign(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.sign(n)::int::numeric $$;
CREATE OR REPLACE FUNCTION korva_ora.floor(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.floor(n) $$;
CREATE OR REPLACE FUNCTION korva_ora.ceil(n numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.ceil(n) $$;
CREATE OR REPLACE FUNCTION korva_ora.power(m numeric, n numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF m < 0 AND n <> pg_catalog.trunc(n) THEN
        PERFORM korva_ora.out_of_range(n);
    END IF;
    RETURN pg_catalog.trim_scale(pg_catalog.power(m, n));
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.sqrt(n numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF n < 0 THEN
        PERFORM korva_ora.out_of_range(n);
    END IF;
    RETURN pg_catalog.trim_scale(pg_catalog.sqrt(n));
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.chr(n numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    code numeric := pg_catalog.trunc(n);
BEGIN
    IF code < 0 OR code > 1114111 THEN
        PERFORM korva_ora.out_of_range(code);
    END IF;
    RETURN pg_catalog.chr(code::int);
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.ascii(s text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$ SELECT pg_catalog.ascii(s)::numeric $$;
CREATE OR REPLACE FUNCTION korva_ora.ascii(n numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT pg_catalog.ascii(korva_ora.number_text(n))::numeric $$;

-- LEAST and GREATEST: null when any argument is null; text compares by its bytes, as Oracle's
-- binary comparison does.
CREATE OR REPLACE FUNCTION korva_ora.least(VARIADIC v anycompatiblearray) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pg_catalog.array_position(v, NULL) IS NULL
                THEN (SELECT pg_catalog.min(x) FROM pg_catalog.unnest(v) x) END
$$;
CREATE OR REPLACE FUNCTION korva_ora.greatest(VARIADIC v anycompatiblearray) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pg_catalog.array_position(v, NULL) IS NULL
                THEN (SELECT pg_catalog.max(x) FROM pg_catalog.unnest(v) x) END
$$;
CREATE OR REPLACE FUNCTION korva_ora.least(VARIADIC v text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pg_catalog.array_position(v, NULL) IS NULL
                THEN (SELECT pg_catalog.min(x COLLATE "C") FROM pg_catalog.unnest(v) x) END
$$;
CREATE OR REPLACE FUNCTION korva_ora.greatest(VARIADIC v text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN pg_catalog.array_position(v, NULL) IS NULL
                THEN (SELECT pg_catalog.max(x COLLATE "C") FROM pg_catalog.unnest(v) x) END
$$;

-- Oracle's dates run from 4712 BC to AD 9999.
CREATE OR REPLACE FUNCTION korva_ora.checked_date(d timestamp) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
    IF d >= TIMESTAMP '10000-01-01 00:00:00' OR d < TIMESTAMP '4712-01-01 00:00:00 BC' THEN
        PERFORM korva_ora.fail('ORA-01841: (full) year must be between -4713 and +9999, '
                               'and not be 0');
    END IF;
    RETURN d;
END
$$;

-- The last day of a month moves to the last day of the target month.
CREATE OR REPLACE FUNCTION korva_ora.add_months(d timestamp, n numeric) RETURNS timestamp
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    months numeric := pg_catalog.trunc(n);
    moved timestamp;
BEGIN
    IF d IS NULL OR n IS NULL THEN
        RETURN NULL;
    END IF;
    PERFORM korva_ora.checked_date(d);
    IF pg_catalog.abs(months) > 240000 THEN
        PERFORM korva_ora.checked_date(TIMESTAMP 'infinity');
    END IF;
    moved := d + pg_catalog.make_interval(months => months::int);
    IF d::date = (pg_catalog.date_trunc('month', d) + INTERVAL '1 month - 1 day')::date THEN
        moved := pg_catalog.date_trunc('month', moved) + INTERVAL '1 month - 1 day'
                 + (d OPERATOR(pg_catalog.-) pg_catalog.date_trunc('day', d));
    END IF;
    RETURN korva_ora.checked_date(moved)::timestamp(0);
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.last_day(d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
    SELECT (pg_catalog.date_trunc('month', korva_ora.checked_date(d)) + INTERVAL '1 month - 1 day'
            + (d OPERATOR(pg_catalog.-) pg_catalog.date_trunc('day', d)))::timestamp(0)
$$;

-- SYSDATE keeps one value for the whole statement, as in Oracle.
CREATE OR REPLACE FUNCTION korva_ora.sysdate() RETURNS timestamp
LANGUAGE sql STABLE AS $$ SELECT pg_catalog.statement_timestamp()::timestamp(0) $$;

-- The row count a set of ROWNUM conditions (ROWNUM <op> bound AND ...) amounts to; -1 for
-- no limit.
CREATE OR REPLACE FUNCTION korva_ora.rownum_limit(op text, bound numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN bound IS NULL THEN 0
                WHEN op = '<=' THEN CASE WHEN bound < 1 THEN 0 ELSE pg_catalog.floor(bound) END
                WHEN op = '<' THEN CASE WHEN bound <= 1 THEN 0 ELSE pg_catalog.ceil(bound) - 1 END
                WHEN op = '=' THEN CASE WHEN bound = 1 THEN 1 ELSE 0 END
                WHEN op = '>' THEN CASE WHEN bound < 1 THEN -1 ELSE 0 END
                WHEN op = '>=' THEN CASE WHEN bound <= 1 THEN -1 ELSE 0 END
                ELSE 0 END
$$;
CREATE OR REPLACE FUNCTION korva_ora.rownum_limit(op1 text, bound1 numeric, op2 text,
                                                  bound2 numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN a < 0 THEN b WHEN b < 0 THEN a ELSE least(a, b) END
    FROM (SELECT korva_ora.rownum_limit(op1, bound1) AS a,
                 korva_ora.rownum_limit(op2, bound2) AS b) l
$$;

-- CREATE SEQUENCE A.NAME START WITH s INCREMENT BY i, recorded in the catalog.
CREATE OR REPLACE FUNCTION korva_ora.create_sequence(name text, start numeric, step numeric)
RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    full_name text := pg_catalog.upper(pg_catalog.btrim(name));
    owner text := pg_catalog.lower(pg_catalog.split_part(full_name, '.', 1));
    relation text := pg_catalog.lower(pg_catalog.split_part(full_name, '.', 2));
BEGIN
    IF step = 0 THEN
        PERFORM korva_ora.fail('ORA-04002: INCREMENT must be a non-zero integer');
    END IF;
    IF EXISTS (SELECT 1 FROM korva_ora.catalogo c WHERE c.nome = full_name)
       OR pg_catalog.to_regclass(pg_catalog.format('%I.%I', owner, relation)) IS NOT NULL THEN
        PERFORM korva_ora.fail(pg_catalog.format(
            'ORA-00955: name is already used by an existing object (%s)', full_name));
    END IF;
    EXECUTE pg_catalog.format('CREATE SEQUENCE %I.%I START WITH %s INCREMENT BY %s %s', owner,
                              relation, start, step,
                              CASE WHEN step < 0 THEN 'MINVALUE ' || least(start, -1)
                                   ELSE '' END);
    INSERT INTO korva_ora.catalogo (nome, tipo) VALUES (full_name, 'SEQUENCE');
END
$$;

-- Date arithmetic in days (fractions are parts of a day), as Oracle's.
CREATE OR REPLACE FUNCTION korva_ora.date_plus(d timestamp, days numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$
    SELECT korva_ora.checked_date(d + pg_catalog.make_interval(
        secs => pg_catalog.round(days * 86400)::double precision))::timestamp(0)
$$;
CREATE OR REPLACE FUNCTION korva_ora.date_plus(days numeric, d timestamp) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_ora.date_plus(d, days) $$;
CREATE OR REPLACE FUNCTION korva_ora.date_minus(d timestamp, days numeric) RETURNS timestamp
LANGUAGE sql IMMUTABLE AS $$ SELECT korva_ora.date_plus(d, -days) $$;
CREATE OR REPLACE FUNCTION korva_ora.date_minus(a timestamp, b timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.trim_scale(extract(epoch FROM (a OPERATOR(pg_catalog.-) b)) / 86400)
$$;

-- The operators are created once; their functions above are replaced on every install.
DO $$
DECLARE
    op record;
BEGIN
    FOR op IN SELECT * FROM (VALUES ('+', 'timestamp', 'numeric', 'date_plus'),
                                    ('+', 'numeric', 'timestamp', 'date_plus'),
                                    ('-', 'timestamp', 'numeric', 'date_minus'),
                                    ('-', 'timestamp', 'timestamp', 'date_minus'))
                           AS o(name, lefttype, righttype, fn) LOOP
        IF pg_catalog.to_regoperator(pg_catalog.format('korva_ora.%s(%s,%s)', op.name,
                                                       op.lefttype, op.righttype)) IS NULL THEN
            EXECUTE pg_catalog.format(
                'CREATE OPERATOR korva_ora.%s (LEFTARG = %s, RIGHTARG = %s, FUNCTION = korva_ora.%s)',
                op.name, op.lefttype, op.righttype, op.fn);
        END IF;
    END LOOP;
END
$$;

-- SEQ.NEXTVAL and SEQ.CURRVAL by the sequence's Oracle name, with Oracle's errors.
CREATE OR REPLACE FUNCTION korva_ora.sequence_of(name text) RETURNS regclass
LANGUAGE plpgsql STABLE AS $$
DECLARE
    full_name text := pg_catalog.upper(pg_catalog.btrim(name));
    found regclass;
BEGIN
    IF pg_catalog.strpos(full_name, '.') > 0 THEN
        found := pg_catalog.to_regclass(pg_catalog.format('%I.%I',
            pg_catalog.lower(pg_catalog.split_part(full_name, '.', 1)),
            pg_catalog.lower(pg_catalog.split_part(full_name, '.', 2))));
    END IF;
    IF found IS NULL OR NOT EXISTS (SELECT 1 FROM pg_catalog.pg_class c
                                    WHERE c.oid = found AND c.relkind = 'S') THEN
        PERFORM korva_ora.fail('ORA-02289: sequence does not exist');
    END IF;
    RETURN found;
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.nextval(name text) RETURNS numeric
LANGUAGE sql AS $$ SELECT pg_catalog.nextval(korva_ora.sequence_of(name))::numeric $$;
CREATE OR REPLACE FUNCTION korva_ora.currval(name text) RETURNS numeric
LANGUAGE plpgsql AS $$
DECLARE
    sequence regclass := korva_ora.sequence_of(name);
BEGIN
    RETURN pg_catalog.currval(sequence)::numeric;
EXCEPTION WHEN object_not_in_prerequisite_state THEN
    PERFORM korva_ora.fail(pg_catalog.format(
        'ORA-08002: sequence %s.CURRVAL is not yet defined in this session',
        pg_catalog.upper(pg_catalog.btrim(name))));
END
$$;
