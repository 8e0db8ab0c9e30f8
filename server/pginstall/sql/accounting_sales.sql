-- The accounting (KORVA_FIS) and sales (KORVA_VEN) units on PostgreSQL, answering as the
-- embedded server's.

-- The server time, to the second, as Oracle's SYSDATE: the moment of the call, not the start
-- of the transaction.
CREATE OR REPLACE FUNCTION korva_fis.agora() RETURNS timestamp(0)
LANGUAGE sql VOLATILE
SET search_path = pg_catalog, pg_temp AS $$ SELECT date_trunc('second', clock_timestamp()::timestamp) $$;

-- PKG_INCONSISTENCIA_CONTABIL keeps the session's pending inconsistencies, as a PL/SQL package
-- keeps a collection per session: here a package variable holding them as a JSON array, which
-- lives in the session and which a ROLLBACK does not undo.
INSERT INTO korva_ora.variavel (nome, tipo, inicial)
VALUES ('KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES', 'VARCHAR2', NULL)
ON CONFLICT (nome) DO NOTHING;

CREATE OR REPLACE FUNCTION korva_fis.inconsistencias_pendentes() RETURNS jsonb
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$
    SELECT coalesce(korva_ora.getvar_text('KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES')::jsonb,
                    '[]'::jsonb)
$$;

-- REGISTRA_INCONSISTENCIA(codigo_empresa, data, chave, especie, documento, descricao): called
-- by the accounting postings for each inconsistency they find; the row waits in the session
-- until GRAVA_INCONSISTENCIA records it or ZERA_INCONSISTENCIA drops it.
CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil__registra_inconsistencia(
    p_codigo_empresa numeric, p_data timestamp, p_chave text, p_especie text,
    p_documento text, p_descricao text)
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
BEGIN
    PERFORM korva_ora.setvar('KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES',
                       (korva_fis.inconsistencias_pendentes() || jsonb_build_array(
                           jsonb_build_object('empresa', p_codigo_empresa, 'data', p_data,
                                              'chave', p_chave, 'especie', p_especie,
                                              'documento', p_documento,
                                              'descricao', p_descricao)))::text);
END $$;

-- GRAVA_INCONSISTENCIA: writes the session's pending inconsistencies into
-- KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO, stamped with the session user and the server time;
-- the pending list is then empty.
CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil__grava_inconsistencia()
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    agora timestamp(0) := korva_fis.agora();
    p jsonb;
BEGIN
    FOR p IN SELECT value FROM jsonb_array_elements(korva_fis.inconsistencias_pendentes()) LOOP
        INSERT INTO korva_fis.inconsistencia_contabilizacao
            (id_inconsistencia, codigo_empresa, data, chave, especie, documento, descricao_erro,
             usuario, data_registro)
        SELECT coalesce(max(id_inconsistencia), 0) + 1, (p ->> 'empresa')::numeric,
               coalesce((p ->> 'data')::timestamp, agora), p ->> 'chave', p ->> 'especie',
               p ->> 'documento', p ->> 'descricao', korva_ora.usuario_sessao(), agora
          FROM korva_fis.inconsistencia_contabilizacao;
    END LOOP;
    PERFORM korva_ora.setvar('KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES', NULL::text);
END $$;

-- ZERA_INCONSISTENCIA: drops the session's pending inconsistencies. The recorded list is
-- cleared by its reader with a DELETE of its own.
CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil__zera_inconsistencia()
RETURNS void
LANGUAGE sql
SET search_path = pg_catalog, pg_temp AS $$
    SELECT korva_ora.setvar('KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.PENDENTES', NULL::text)
$$;

-- KORVA_VEN.PKG_LAYOUT_EXP.SETAR_DATA_UTILIZACAO(id_layout_exp): stamps a label layout as used
-- now by the session user. An unknown id changes nothing.
CREATE OR REPLACE FUNCTION korva_ven.pkg_layout_exp__setar_data_utilizacao(p_id_layout_exp numeric)
RETURNS void
LANGUAGE sql
SET search_path = pg_catalog, pg_temp AS $$
    UPDATE korva_ven.layout_exp
       SET data_utilizacao = korva_fis.agora(), usuario_utilizacao = korva_ora.usuario_sessao()
     WHERE id_layout_exp = p_id_layout_exp
$$;

-- KORVA_VEN.PESO_BRUTO_PRODUTO(sequencial_produto, peso_liquido, quantidade_pecas
-- [, quantidade_volumes[, tara_volume]]): the gross weight in kg of a box of the product: the
-- net weight, plus per volume the outer packaging (tara_volume when above 0, else the
-- packaging's own weight), plus per piece the plastic inner pack when the packaging uses one.
-- Null arguments count as 0 (one volume when the count is missing); an unknown product gives
-- null. Rounded to the micro-kilogram.
CREATE OR REPLACE FUNCTION korva_ven.peso_bruto_produto(
    p_sequencial_produto numeric, p_peso_liquido numeric, p_quantidade_pecas numeric,
    p_quantidade_volumes numeric DEFAULT NULL, p_tara_volume numeric DEFAULT NULL)
RETURNS numeric
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$
    SELECT round(coalesce(p_peso_liquido, 0)
                 + coalesce(p_quantidade_volumes, 1)
                   * CASE WHEN coalesce(p_tara_volume, 0) > 0 THEN p_tara_volume
                          ELSE coalesce(e.peso, 0) END
                 + coalesce(p_quantidade_pecas, 0)
                   * CASE WHEN coalesce(e.utiliza_embalagem_plastica, 0) = 1
                          THEN coalesce(e.peso_embalagem_plastica, 0) ELSE 0 END, 6)
      FROM korva_ven.produto p
      LEFT JOIN korva_ven.embalagem e ON e.id_embalagem = p.id_embalagem
     WHERE p.sequencial_produto = p_sequencial_produto
$$;
