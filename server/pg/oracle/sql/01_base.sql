-- The schema korva_ora: Oracle's built-in functions, date arithmetic, package variables and the
-- session's NLS settings for the ERP's statements on PostgreSQL. Every object is created with
-- CREATE OR REPLACE (or IF NOT EXISTS), so that installing again brings an existing database up
-- to date. Sessions run with search_path "korva_ora, pg_catalog": the bodies below therefore call
-- PostgreSQL's own functions of the same names through pg_catalog.

CREATE SCHEMA IF NOT EXISTS korva_ora;

-- What the ERP's install declares: every stored unit, sequence and package variable by its
-- Oracle name, and the package variables with their Oracle type and initial value.
CREATE TABLE IF NOT EXISTS korva_ora.catalogo (
    nome text PRIMARY KEY,
    tipo text NOT NULL CHECK (tipo IN ('FUNCTION', 'PROCEDURE', 'SEQUENCE', 'VARIABLE'))
);
CREATE TABLE IF NOT EXISTS korva_ora.variavel (
    nome text PRIMARY KEY,
    tipo text NOT NULL,  -- NUMBER, VARCHAR2 or DATE
    inicial text
);

-- Raises an Oracle error: the message starts with the Oracle code, which the client reports.
CREATE OR REPLACE FUNCTION korva_ora.fail(message text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION '%', message USING ERRCODE = 'P0001';
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.invalid_number() RETURNS void
LANGUAGE sql AS $$ SELECT korva_ora.fail('ORA-01722: invalid number') $$;

-- The session's NLS settings, with Oracle's defaults where the session set none.
CREATE OR REPLACE FUNCTION korva_ora.nls_numeric_characters() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(nullif(pg_catalog.current_setting('korva.nls_numeric_characters', true), ''),
                    '.,')
$$;
CREATE OR REPLACE FUNCTION korva_ora.nls_decimal() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT pg_catalog.substr(korva_ora.nls_numeric_characters(), 1, 1) $$;
CREATE OR REPLACE FUNCTION korva_ora.nls_group() RETURNS text
LANGUAGE sql STABLE AS $$ SELECT pg_catalog.substr(korva_ora.nls_numeric_characters(), 2, 1) $$;
CREATE OR REPLACE FUNCTION korva_ora.nls_date_format() RETURNS text
LANGUAGE sql STABLE AS $$
    SELECT coalesce(nullif(pg_catalog.current_setting('korva.nls_date_format', true), ''),
                    'DD-MON-RR')
$$;

-- A number in scientific notation as Oracle writes it (TME): all significant digits, the
-- exponent with a sign and at least two digits ("1.2345E+03").
CREATE OR REPLACE FUNCTION korva_ora.scientific_text(n numeric, decimal_char text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    digits text;
    exponent int;
    t text;
BEGIN
    IF n IS NULL THEN
        RETURN NULL;
    END IF;
    IF n = 0 THEN
        RETURN '0E+00';
    END IF;
    exponent := pg_catalog.floor(pg_catalog.log(pg_catalog.abs(n)))::int;
    digits := pg_catalog.rtrim(pg_catalog.replace(pg_catalog.trim_scale(
        pg_catalog.abs(n) / (10::numeric ^ exponent))::text, '.', ''), '0');
    t := pg_catalog.substr(digits, 1, 1);
    IF pg_catalog.length(digits) > 1 THEN
        t := t || decimal_char || pg_catalog.substr(digits, 2);
    END IF;
    t := t || CASE WHEN exponent < 0 THEN 'E-' ELSE 'E+' END
         || pg_catalog.lpad(pg_catalog.abs(exponent)::text, 2, '0');
    RETURN CASE WHEN n < 0 THEN '-' || t ELSE t END;
END
$$;

-- Oracle's text of a number without a format (TM9): no trailing zeros, no zero before the
-- decimal character (".5"), scientific notation once the plain text would pass 64 characters.
CREATE OR REPLACE FUNCTION korva_ora.number_text(n numeric, decimal_char text DEFAULT NULL)
RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    t text;
BEGIN
    IF n IS NULL THEN
        RETURN NULL;
    END IF;
    decimal_char := coalesce(decimal_char, korva_ora.nls_decimal());
    IF n = 0 THEN
        RETURN '0';
    END IF;
    t := pg_catalog.trim_scale(pg_catalog.abs(n))::text;
    IF t LIKE '0.%' THEN
        t := pg_catalog.substr(t, 2);
    END IF;
    IF pg_catalog.length(t) + 1 > 64 THEN
        RETURN korva_ora.scientific_text(n, decimal_char);
    END IF;
    t := pg_catalog.replace(t, '.', decimal_char);
    RETURN CASE WHEN n < 0 THEN '-' || t ELSE t END;
END
$$;

-- A text read as a number the way Oracle converts implicitly: blanks around it allowed, the
-- session's decimal character, an optional sign and exponent; ORA-01722 otherwise.
CREATE OR REPLACE FUNCTION korva_ora.plain_number(s text, decimal_char text DEFAULT NULL) RETURNS numeric
LANGUAGE plpgsql STABLE AS $$
DECLARE
    t text;
BEGIN
    IF s IS NULL THEN
        RETURN NULL;
    END IF;
    decimal_char := coalesce(decimal_char, korva_ora.nls_decimal());
    t := pg_catalog.btrim(s, E' \t\n\r');
    IF decimal_char <> '.' THEN
        IF pg_catalog.strpos(t, '.') > 0 THEN
            PERFORM korva_ora.invalid_number();
        END IF;
        t := pg_catalog.replace(t, decimal_char, '.');
    END IF;
    IF t !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN
        PERFORM korva_ora.invalid_number();
    END IF;
    RETURN t::numeric;
END
$$;

-- A whole-number argument (a position, a length): truncated, as Oracle takes it.
CREATE OR REPLACE FUNCTION korva_ora.integer_argument(n numeric) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
    SELECT pg_catalog.trunc(greatest(least(n, 2147483647), -2147483647))::bigint
$$;

-- Package variables live in the session as prepared statements that select their value: a
-- prepared statement is private to its session, ends with it, and, unlike a table row (temporary,
-- unlogged or keyed by backend), a custom setting or a temporary sequence's creation, it is not
-- undone by ROLLBACK, which is how Oracle keeps package state.
CREATE OR REPLACE FUNCTION korva_ora.variable_slot(name text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT 'korva_var_' || pg_catalog.md5(name) $$;

-- The declared type of a variable; PLS-00201 when none is declared.
CREATE OR REPLACE FUNCTION korva_ora.variable_type(name text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
    found text;
BEGIN
    SELECT v.tipo INTO found FROM korva_ora.variavel v WHERE v.nome = name;
    IF found IS NULL THEN
        PERFORM korva_ora.fail(pg_catalog.format('PLS-00201: identifier ''%s'' must be declared',
                                                 name));
    END IF;
    RETURN found;
END
$$;

-- The stored text of a variable: its value in this session, else its initial value.
CREATE OR REPLACE FUNCTION korva_ora.variable_text(name text, wanted text) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE
    full_name text := pg_catalog.upper(pg_catalog.btrim(name));
    kind text := korva_ora.variable_type(full_name);
    stored text;
BEGIN
    BEGIN
        EXECUTE pg_catalog.format('EXECUTE %I', korva_ora.variable_slot(full_name)) INTO stored;
    EXCEPTION WHEN invalid_sql_statement_name THEN
        SELECT v.inicial INTO stored FROM korva_ora.variavel v WHERE v.nome = full_name;
    END;
    IF kind <> wanted AND stored IS NOT NULL THEN
        -- Oracle converts the value to the type asked for, as an assignment would.
        IF wanted = 'VARCHAR2' THEN
            RETURN CASE kind WHEN 'DATE' THEN korva_ora.to_char(stored::timestamp)
                             ELSE korva_ora.number_text(stored::numeric) END;
        ELSIF wanted = 'NUMBER' THEN
            IF kind = 'DATE' THEN
                PERFORM korva_ora.fail('ORA-00932: inconsistent datatypes: expected NUMBER got DATE');
            END IF;
            RETURN korva_ora.plain_number(stored)::text;
        ELSE
            IF kind = 'NUMBER' THEN
                PERFORM korva_ora.fail('ORA-00932: inconsistent datatypes: expected DATE got NUMBER');
            END IF;
            RETURN korva_ora.to_date(stored)::text;
        END IF;
    END IF;
    RETURN stored;
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.getvar_number(name text) RETURNS numeric
LANGUAGE sql AS $$ SELECT korva_ora.variable_text(name, 'NUMBER')::numeric $$;
CREATE OR REPLACE FUNCTION korva_ora.getvar_text(name text) RETURNS text
LANGUAGE sql AS $$ SELECT korva_ora.variable_text(name, 'VARCHAR2') $$;
CREATE OR REPLACE FUNCTION korva_ora.getvar_date(name text) RETURNS timestamp(0)
LANGUAGE sql AS $$ SELECT korva_ora.variable_text(name, 'DATE')::timestamp(0) $$;

-- Stores the canonical text of a value (numbers plain, dates ISO) for the variable's type.
-- Stores the canonical text of a value (numbers plain, dates ISO) for the variable's type; a
-- null is kept as a statement that selects null, so that it is told apart from "never set".
CREATE OR REPLACE FUNCTION korva_ora.store_variable(name text, stored text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    slot text := korva_ora.variable_slot(name);
BEGIN
    BEGIN
        EXECUTE pg_catalog.format('DEALLOCATE %I', slot);
    EXCEPTION WHEN invalid_sql_statement_name THEN
        NULL;
    END;
    EXECUTE pg_catalog.format('PREPARE %I AS SELECT %L::text', slot, stored);
END
$$;

CREATE OR REPLACE FUNCTION korva_ora.setvar(name text, value text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    full_name text := pg_catalog.upper(pg_catalog.btrim(name));
    kind text := korva_ora.variable_type(full_name);
BEGIN
    PERFORM korva_ora.store_variable(full_name,
        CASE kind WHEN 'NUMBER' THEN korva_ora.plain_number(value)::text
                  WHEN 'DATE' THEN korva_ora.to_date(value)::text
                  ELSE value END);
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.setvar(name text, value numeric) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    full_name text := pg_catalog.upper(pg_catalog.btrim(name));
    kind text := korva_ora.variable_type(full_name);
BEGIN
    IF kind = 'DATE' AND value IS NOT NULL THEN
        PERFORM korva_ora.fail('ORA-00932: inconsistent datatypes: expected DATE got NUMBER');
    END IF;
    PERFORM korva_ora.store_variable(full_name,
        CASE kind WHEN 'VARCHAR2' THEN korva_ora.number_text(value) ELSE value::text END);
END
$$;
CREATE OR REPLACE FUNCTION korva_ora.setvar(name text, value timestamp) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    full_name text := pg_catalog.upper(pg_catalog.btrim(name));
    kind text := korva_ora.variable_type(full_name);
BEGIN
    IF kind = 'NUMBER' AND value IS NOT NULL THEN
        PERFORM korva_ora.fail('ORA-00932: inconsistent datatypes: expected NUMBER got DATE');
    END IF;
    PERFORM korva_ora.store_variable(full_name,
        CASE kind WHEN 'VARCHAR2' THEN korva_ora.to_char(value)
                  ELSE value::timestamp(0)::text END);
END
$$;

-- ALTER SESSION SET NLS_x = 'v'. The settings are session-level custom settings; like every
-- setting, one made inside a transaction that is rolled back is undone with it.
CREATE OR REPLACE FUNCTION korva_ora.alter_session(name text, value text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
    setting text := pg_catalog.upper(pg_catalog.btrim(name));
BEGIN
    IF setting = 'NLS_NUMERIC_CHARACTERS' THEN
        IF value IS NULL OR pg_catalog.length(value) <> 2
           OR pg_catalog.substr(value, 1, 1) = pg_catalog.substr(value, 2, 1)
           OR value ~ '[0-9]' THEN
            PERFORM korva_ora.fail('ORA-12705: Cannot access NLS data files or invalid '
                                   'environment specified');
        END IF;
        PERFORM pg_catalog.set_config('korva.nls_numeric_characters', value, false);
    ELSIF setting = 'NLS_DATE_FORMAT' THEN
        -- A format the functions cannot write fails here rather than in a later query.
        PERFORM korva_ora.to_char(TIMESTAMP '1899-12-30 00:00:00', value);
        PERFORM pg_catalog.set_config('korva.nls_date_format', value, false);
    ELSE
        PERFORM korva_ora.fail('ORA-00900: construct not supported by the embedded server: '
                               'ALTER SESSION SET ' || setting);
    END IF;
END
$$;
