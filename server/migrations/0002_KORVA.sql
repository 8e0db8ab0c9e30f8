-- The companies each user may work with, and the view of those of the session user that the
-- station's statements filter lines and companies by. KORVA_USUARIO_SESSAO() is the session
-- user, answered by the server on each connection it prepares.

CREATE TABLE KORVA.USUARIO_EMPRESA (
    USUARIO VARCHAR2(30) NOT NULL,
    CODIGO_EMPRESA NUMBER NOT NULL,
    PRIMARY KEY (USUARIO, CODIGO_EMPRESA)
);

CREATE VIEW KORVA.EMPRESAS_PERMITIDAS AS
    SELECT UE.CODIGO_EMPRESA, UE.USUARIO
      FROM KORVA.USUARIO_EMPRESA UE
     WHERE UE.USUARIO = KORVA_USUARIO_SESSAO();
