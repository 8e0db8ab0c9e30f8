-- KORVA.CLAUSULA_IN per session. The ERP's callers clear a key, insert values under it and read
-- them back inside their own transaction; on a server that locks rows, one shared table would
-- let one station's DELETE wait for another's open transaction and then miss the rows that
-- station committed meanwhile. The rows therefore live in KORVA.CLAUSULA_IN_SESSAO under the
-- id of the session that wrote them, and KORVA.CLAUSULA_IN is a simple view of the current
-- session's rows, through which PostgreSQL takes INSERT, UPDATE and DELETE and fills the
-- session column from its default. A session's id is "<backend pid>.<random>", set by the
-- ERP's client when it connects; a session that did not set one uses its backend pid, so that
-- the rows of sessions that ended can be found by a pid no longer running.
-- Idempotent: also brings a database whose CLAUSULA_IN is still a plain table to this form.
DO $$
BEGIN
    IF to_regclass('korva.clausula_in') IS NULL THEN
        RETURN;
    END IF;
    IF (SELECT relkind FROM pg_catalog.pg_class
        WHERE oid = 'korva.clausula_in'::regclass) = 'r' THEN
        ALTER TABLE korva.clausula_in RENAME TO clausula_in_sessao;
        -- Reads go by session first; the scripts' index on the key alone would serve no one.
        DROP INDEX IF EXISTS korva.ix_clausula_in_chave;
        -- Rows written before this change belong to no session that can still read them.
        DELETE FROM korva.clausula_in_sessao;
        ALTER TABLE korva.clausula_in_sessao ADD COLUMN sessao text NOT NULL DEFAULT
            coalesce(nullif(pg_catalog.current_setting('korva.sessao', true), ''),
                     pg_catalog.pg_backend_pid()::text);
        CREATE INDEX ix_clausula_in_sessao_chave
            ON korva.clausula_in_sessao (sessao, chave, numero);
        CREATE VIEW korva.clausula_in AS
            SELECT chave, numero, data, caracter FROM korva.clausula_in_sessao
            WHERE sessao = coalesce(nullif(pg_catalog.current_setting('korva.sessao', true), ''),
                                    pg_catalog.pg_backend_pid()::text);
    END IF;
END
$$;
