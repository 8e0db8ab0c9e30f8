-- The production units (schema KORVA_PCP) on PostgreSQL, answering as the embedded server's.

-- The code of an order's newest working-hour history row, optionally of one line.
CREATE OR REPLACE FUNCTION korva_pcp.historico_mais_recente(p_ordem numeric, p_linha numeric)
RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$
    SELECT h.situacao FROM korva_pcp.historico_horas_tabela_pcp h
     WHERE h.id_tabela_pcp = p_ordem AND (p_linha IS NULL OR h.id_linha_producao = p_linha)
     ORDER BY h.id_historico_horas DESC LIMIT 1
$$;

-- PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_HISTORICO(id_tabela_pcp[, id_linha_producao]): the
-- code of the order's newest working-hour history row ('A' released, 'S' in production, 'P'
-- paused, 'F' finished), optionally of one line; null without history.
CREATE OR REPLACE FUNCTION korva_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(
    p_id_tabela_pcp numeric, p_id_linha_producao numeric DEFAULT NULL)
RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$
    SELECT korva_pcp.historico_mais_recente(p_id_tabela_pcp, p_id_linha_producao)
$$;

-- PKG_HISTORICO_HORAS_TABELA_PCP.SITUACAO_TABELA_PCP(id_tabela_pcp): the order's state in
-- words, by its own situation ("Cancelada", "Encerrada") or else by its newest history row;
-- null for an unknown order.
CREATE OR REPLACE FUNCTION korva_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(
    p_id_tabela_pcp numeric)
RETURNS text
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    propria text;
    historico text;
BEGIN
    IF p_id_tabela_pcp IS NULL THEN
        RETURN NULL;
    END IF;
    SELECT t.situacao INTO propria FROM korva_pcp.tabela_pcp t
     WHERE t.id_tabela_pcp = p_id_tabela_pcp;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    IF propria = 'C' THEN
        RETURN 'Cancelada';
    END IF;
    IF propria IN ('E', 'F') THEN
        RETURN 'Encerrada';
    END IF;
    historico := korva_pcp.historico_mais_recente(p_id_tabela_pcp, NULL);
    RETURN CASE
        WHEN historico IN ('A', 'S') THEN 'Iniciada'
        WHEN historico = 'P' THEN 'Parada'
        WHEN historico = 'F' THEN 'Finalizada'
        ELSE 'Não Iniciada'
    END;
END $$;

-- The time of day of a date, as a fraction of a day.
CREATE OR REPLACE FUNCTION korva_pcp.fracao_do_dia(p_quando timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp AS $$
    SELECT extract(epoch FROM p_quando::time) / 86400
$$;

-- PKG_LINHA_PRODUCAO.VISUALIZAOPTURNO(id_tabela_pcp, id_linha_producao[, modo]): 1 when the
-- order may be produced now, 0 when its shifts exclude the server time. The order's own shifts
-- decide, else those of the line; a shift whose end lies before its start runs across
-- midnight. With no shift at all the order is visible in mode 'I' (the default) and null (no
-- rule) in any other mode. Out of its shifts the answer is 0, not null, since callers read null
-- as "no rule" with nvl(..., 1) = 1.
CREATE OR REPLACE FUNCTION korva_pcp.pkg_linha_producao__visualizaopturno(
    p_id_tabela_pcp numeric, p_id_linha_producao numeric, p_modo text DEFAULT 'I')
RETURNS numeric
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    agora numeric := korva_pcp.fracao_do_dia(clock_timestamp()::timestamp(0));
    achou boolean := false;
    turno record;
BEGIN
    FOR turno IN
        WITH da_ordem AS (
            SELECT t.hora_inicio, t.hora_fim FROM korva_pcp.tabela_pcp_turno ot
              JOIN korva_pcp.turno t ON t.id_turno = ot.id_turno
             WHERE ot.id_tabela_pcp = p_id_tabela_pcp),
        da_linha AS (
            SELECT t.hora_inicio, t.hora_fim FROM korva_pcp.linha_producao_turno lt
              JOIN korva_pcp.turno t ON t.id_turno = lt.id_turno
             WHERE lt.id_linha_producao = p_id_linha_producao
               AND NOT EXISTS (SELECT 1 FROM da_ordem))
        SELECT korva_pcp.fracao_do_dia(x.hora_inicio) AS inicio,
               korva_pcp.fracao_do_dia(x.hora_fim) AS fim
          FROM (SELECT * FROM da_ordem UNION ALL SELECT * FROM da_linha) x
    LOOP
        achou := true;
        IF (turno.inicio <= turno.fim AND agora >= turno.inicio AND agora < turno.fim)
           OR (turno.inicio > turno.fim AND (agora >= turno.inicio OR agora < turno.fim)) THEN
            RETURN 1;
        END IF;
    END LOOP;
    IF NOT achou THEN
        RETURN CASE WHEN upper(btrim(coalesce(p_modo, ''), E' \t\n\r\f\v')) = 'I' THEN 1 END;
    END IF;
    RETURN 0;
END $$;

-- PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA(p_id_parametro_balanca_item, p_porta):
-- stores the serial port on which a station's scale was found, in upper case. An item that
-- does not exist is an error, so a detected port is never lost in silence.
CREATE OR REPLACE FUNCTION korva_pcp.pkg_parametro_balanca_item__setar_porta_serial_balanca(
    p_id_parametro_balanca_item numeric, p_porta text)
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    porta_nova text := upper(btrim(coalesce(p_porta, ''), E' \t\n\r\f\v'));
    alteradas integer := 0;
    onde constant text := E'\nORA-06512: at '
        '"KORVA_PCP.PKG_PARAMETRO_BALANCA_ITEM.SETAR_PORTA_SERIAL_BALANCA"';
BEGIN
    IF porta_nova = '' THEN
        RAISE EXCEPTION '%', 'ORA-20002: Porta serial da balança não informada.' || onde
            USING ERRCODE = 'P0001';
    END IF;
    IF p_id_parametro_balanca_item IS NOT NULL THEN
        UPDATE korva_pcp.parametro_balanca_item SET porta = porta_nova
         WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
        GET DIAGNOSTICS alteradas = ROW_COUNT;
    END IF;
    IF alteradas = 0 THEN
        RAISE EXCEPTION '%', format('ORA-20003: Balança %s não cadastrada na estação.',
                                    coalesce(trim_scale(p_id_parametro_balanca_item)::text, ''))
                             || onde
            USING ERRCODE = 'P0001';
    END IF;
END $$;

-- PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(data_lote, codigo_produto, sequencia_lote, formatacao_lote):
-- the separation lot's label text. Elements of the lot format, each a run of one letter: DD
-- day, MM month, AA or AAAA year, JJJ day of the year, P... product code and S... lot sequence,
-- both left-padded with zeros to the run's length (never cut). Text in double quotes and every
-- other character is copied. Without a format the label is DDMMAA-SSS. Null when the day or
-- the sequence is missing.
CREATE OR REPLACE FUNCTION korva_pcp.pkg_lote_separacao__etiqueta_lote(
    p_data_lote timestamp, p_codigo_produto text, p_sequencia_lote numeric,
    p_formatacao_lote text)
RETURNS text
LANGUAGE plpgsql IMMUTABLE
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    espacos constant text := E' \t\n\r\f\v';
    formato text := btrim(coalesce(p_formatacao_lote, ''), espacos);
    produto text := btrim(coalesce(p_codigo_produto, ''), espacos);
    sequencia text;
    ano text;
    saida text := '';
    i integer := 1;
    n integer;
    corrida integer;
    c text;
    fecha integer;
    valor text;
BEGIN
    IF p_data_lote IS NULL OR p_sequencia_lote IS NULL THEN
        RETURN NULL;
    END IF;
    IF formato = '' THEN
        formato := 'DDMMAA-SSS';
    END IF;
    sequencia := trunc(p_sequencia_lote)::bigint::text;
    ano := extract(year FROM p_data_lote)::integer::text;
    n := length(formato);
    WHILE i <= n LOOP
        c := substr(formato, i, 1);
        IF c = '"' THEN
            fecha := strpos(substr(formato, i + 1), '"');
            IF fecha = 0 THEN
                saida := saida || substr(formato, i + 1);
                i := n + 1;
            ELSE
                saida := saida || substr(formato, i + 1, fecha - 1);
                i := i + fecha + 1;
            END IF;
            CONTINUE;
        END IF;
        corrida := 1;
        WHILE i + corrida <= n AND substr(formato, i + corrida, 1) = c LOOP
            corrida := corrida + 1;
        END LOOP;
        valor := CASE upper(c)
            WHEN 'D' THEN extract(day FROM p_data_lote)::integer::text
            WHEN 'M' THEN extract(month FROM p_data_lote)::integer::text
            WHEN 'J' THEN extract(doy FROM p_data_lote)::integer::text
            WHEN 'P' THEN produto
            WHEN 'S' THEN sequencia
        END;
        IF upper(c) = 'A' THEN
            saida := saida || CASE WHEN corrida >= 4 THEN ano ELSE right(ano, corrida) END;
        ELSIF valor IS NOT NULL THEN
            saida := saida || CASE WHEN length(valor) >= corrida THEN valor
                                   ELSE lpad(valor, corrida, '0') END;
        ELSE
            saida := saida || substr(formato, i, corrida);
        END IF;
        i := i + corrida;
    END LOOP;
    RETURN nullif(saida, '');
END $$;
