-- The session user on PostgreSQL, which the ERP's views filter by; created before the views.

-- The session user as the views and the units know it: the login, in upper case, as Oracle's
-- USER answers.
CREATE OR REPLACE FUNCTION korva_ora.usuario_sessao() RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$ SELECT upper(session_user::text) $$;

CREATE OR REPLACE FUNCTION korva_ora."user"() RETURNS text
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$ SELECT upper(session_user::text) $$;
