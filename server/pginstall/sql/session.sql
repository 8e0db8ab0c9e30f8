-- The ERP's session units on PostgreSQL: the session user, the role check behind SET ROLE ...
-- IDENTIFIED BY, the session company and the NLS conventions, and the user texts of database
-- errors. Every error a unit raises starts with the Oracle code the embedded server gives, so
-- that callers read the same text on both servers.

-- The salted hash of a role password: SHA-256 over the salt and the password, repeated, so
-- that the stored value neither shows the password nor makes guessing it cheap.
CREATE OR REPLACE FUNCTION korva_ora.hash_senha_papel(sal bytea, senha text, iteracoes integer)
RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    segredo bytea := convert_to(senha, 'UTF8');
    h bytea := sha256(sal || segredo);
BEGIN
    FOR i IN 2..iteracoes LOOP
        h := sha256(h || sal || segredo);
    END LOOP;
    RETURN h;
END $$;

-- The password-protected roles: only their salted hashes are kept, never the passwords.
CREATE TABLE IF NOT EXISTS korva_ora.papel_senha (
    papel text PRIMARY KEY,
    sal bytea NOT NULL,
    iteracoes integer NOT NULL,
    hash bytea NOT NULL
);
REVOKE ALL ON korva_ora.papel_senha FROM PUBLIC;

-- Records the password of a role (the installation's setting): a new salt each time the
-- password changes; an unchanged password leaves the row as it is.
CREATE OR REPLACE FUNCTION korva_ora.definir_senha_papel(p_papel text, p_senha text)
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    atual korva_ora.papel_senha%ROWTYPE;
    novo_sal bytea := uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid());
BEGIN
    IF p_senha IS NULL OR p_senha = '' THEN
        RAISE EXCEPTION 'the password of role % must not be empty', p_papel;
    END IF;
    SELECT * INTO atual FROM korva_ora.papel_senha WHERE papel = upper(p_papel);
    IF FOUND AND atual.hash = korva_ora.hash_senha_papel(atual.sal, p_senha, atual.iteracoes) THEN
        RETURN;
    END IF;
    INSERT INTO korva_ora.papel_senha (papel, sal, iteracoes, hash)
    VALUES (upper(p_papel), novo_sal, 20000, korva_ora.hash_senha_papel(novo_sal, p_senha, 20000))
    ON CONFLICT (papel) DO UPDATE SET sal = EXCLUDED.sal, iteracoes = EXCLUDED.iteracoes,
                                      hash = EXCLUDED.hash;
END $$;

-- SET ROLE role [IDENTIFIED BY password]: KORVA_USER is the ERP's password-protected role;
-- NONE disables the active role. The password is compared through its hash and then
-- forgotten: no error text carries it. Runs with its owner's rights, since the sessions that
-- check a password may not read the hashes. Every unit here runs with PostgreSQL's own
-- functions and operators only, whatever the caller's search path puts first.
CREATE OR REPLACE FUNCTION korva_ora.set_role(p_role text, p_password text DEFAULT NULL)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    papel_pedido text := upper(btrim(coalesce(p_role, ''), E' \t\n\r\f\v'));
    guardado korva_ora.papel_senha%ROWTYPE;
BEGIN
    IF papel_pedido = 'NONE' THEN
        PERFORM set_config('korva.role', '', false);
        RETURN;
    END IF;
    IF papel_pedido <> 'KORVA_USER' THEN
        RAISE EXCEPTION '%', format('ORA-01919: role ''%s'' does not exist', papel_pedido)
            USING ERRCODE = 'P0001';
    END IF;
    SELECT * INTO guardado FROM korva_ora.papel_senha WHERE papel = papel_pedido;
    IF NOT FOUND OR p_password IS NULL OR p_password = ''
       OR guardado.hash <> korva_ora.hash_senha_papel(guardado.sal, p_password,
                                                      guardado.iteracoes) THEN
        RAISE EXCEPTION '%', 'ORA-01979: missing or invalid password for role ''KORVA_USER'''
            USING ERRCODE = 'P0001';
    END IF;
    PERFORM set_config('korva.role', papel_pedido, false);
END $$;
REVOKE ALL ON FUNCTION korva_ora.hash_senha_papel(bytea, text, integer) FROM PUBLIC;
REVOKE ALL ON FUNCTION korva_ora.definir_senha_papel(text, text) FROM PUBLIC;

-- KORVA.SET_NLS_PARAMETERS: the ERP's Brazilian conventions: decimal comma with the point as
-- group separator, and dates written day/month/year. Session settings, as Oracle's; like every
-- set_config they are undone when the transaction that made them rolls back.
CREATE OR REPLACE FUNCTION korva.set_nls_parameters() RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM korva_ora.alter_session('NLS_NUMERIC_CHARACTERS', ',.');
    PERFORM korva_ora.alter_session('NLS_DATE_FORMAT', 'DD/MM/YYYY');
END $$;

-- The session company is package state: it lives in the session and, as on Oracle, a ROLLBACK
-- does not undo it.
INSERT INTO korva_ora.variavel (nome, tipo, inicial)
VALUES ('KORVA.PKG_KORVA.EMPRESA', 'NUMBER', NULL) ON CONFLICT (nome) DO NOTHING;

-- KORVA.PKG_KORVA.SET_EMPRESA(empresa): makes a registered company the session company.
CREATE OR REPLACE FUNCTION korva.pkg_korva__set_empresa(p_empresa numeric) RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    IF p_empresa IS NULL THEN
        RAISE EXCEPTION '%', E'ORA-20001: Empresa não informada.\n'
            'ORA-06512: at "KORVA.PKG_KORVA.SET_EMPRESA"' USING ERRCODE = 'P0001';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM korva_fis.empresa WHERE codigo_empresa = p_empresa) THEN
        RAISE EXCEPTION '%', format(E'ORA-20001: Empresa %s não cadastrada.\n'
            'ORA-06512: at "KORVA.PKG_KORVA.SET_EMPRESA"', trim_scale(p_empresa))
            USING ERRCODE = 'P0001';
    END IF;
    PERFORM korva_ora.setvar('KORVA.PKG_KORVA.EMPRESA', trunc(p_empresa));
END $$;

-- KORVA.PKG_KORVA.GET_EMPRESA: the session company; before SET_EMPRESA, the default company of
-- the session user, and null when the user has none.
CREATE OR REPLACE FUNCTION korva.pkg_korva__get_empresa() RETURNS numeric
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    escolhida numeric := korva_ora.getvar_number('KORVA.PKG_KORVA.EMPRESA');
BEGIN
    IF escolhida IS NOT NULL THEN
        RETURN escolhida;
    END IF;
    RETURN (SELECT codigo_empresa_padrao FROM korva.usuario
             WHERE usuario = korva_ora.usuario_sessao());
END $$;

-- KORVA.PKG_ERRO.MENSAGEM_ERRO(texto): the user text for a raw error text. A text without any
-- error code is already meant for the user and is returned trimmed; an application error
-- (ORA-20000 to ORA-20999) carries the text the ERP raised, returned without its code and the
-- lines of the call stack; otherwise the first code with a known text in KORVA.MENSAGEM_ERRO
-- gives that text, and codes without one a general text. Null for null.
CREATE OR REPLACE FUNCTION korva.pkg_erro__mensagem_erro(p_texto text) RETURNS text
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    padrao constant text := '\y(ORA|PLS)-(\d{5})\y';
    espacos constant text := E' \t\n\r\f\v';
    texto text := btrim(coalesce(p_texto, ''), espacos);
    total integer;
    inicio integer;
    fim integer;
    cod text;
    numero integer;
    mensagem text;
    proximo integer;
    conhecida text;
BEGIN
    IF texto = '' THEN
        RETURN NULL;
    END IF;
    total := regexp_count(texto, padrao);
    IF total = 0 THEN
        IF texto ILIKE '%database is locked%' OR texto ILIKE '%database table is locked%' THEN
            SELECT m.mensagem INTO conhecida FROM korva.mensagem_erro m
             WHERE m.codigo = 'SQLITE_BUSY';
            IF conhecida IS NOT NULL THEN
                RETURN conhecida;
            END IF;
        END IF;
        RETURN texto;
    END IF;
    FOR n IN 1..total LOOP
        inicio := regexp_instr(texto, padrao, 1, n, 0);
        fim := regexp_instr(texto, padrao, 1, n, 1);
        cod := substr(texto, inicio, fim - inicio);
        numero := substr(cod, 5)::integer;
        IF left(cod, 3) = 'ORA' AND numero BETWEEN 20000 AND 20999 THEN
            mensagem := substr(texto, fim);
            IF left(mensagem, 1) = ':' THEN
                mensagem := substr(mensagem, 2);
            END IF;
            mensagem := split_part(mensagem, E'\n', 1);
            proximo := regexp_instr(mensagem, padrao);
            IF proximo > 0 THEN
                mensagem := left(mensagem, proximo - 1);
            END IF;
            mensagem := btrim(mensagem, espacos);
            IF mensagem <> '' THEN
                RETURN mensagem;
            END IF;
            CONTINUE;
        END IF;
        IF cod = 'ORA-06512' THEN
            CONTINUE;  -- a line of the call stack, never the error itself
        END IF;
        SELECT m.mensagem INTO conhecida FROM korva.mensagem_erro m WHERE m.codigo = cod;
        IF conhecida IS NOT NULL THEN
            RETURN conhecida;
        END IF;
    END LOOP;
    RETURN 'Ocorreu um erro inesperado no banco de dados. Se o problema continuar, entre em '
           'contato com o suporte técnico.';
END $$;
