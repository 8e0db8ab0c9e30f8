-- Schema KORVA: session hand-over, users, module configuration, the key
-- table for IN lists, languages and the user texts of database errors.

CREATE TABLE KORVA.KORVA_SESSION (
    NAME VARCHAR2(200) NOT NULL,
    C_VALUE VARCHAR2(4000),
    N_VALUE NUMBER
);
CREATE INDEX KORVA.IX_KORVA_SESSION_NAME ON KORVA_SESSION (NAME);

CREATE TABLE KORVA.USUARIO (
    USUARIO VARCHAR2(30) NOT NULL,
    NOME VARCHAR2(100),
    ATIVO NUMBER DEFAULT 1,
    CODIGO_EMPRESA_PADRAO NUMBER,
    DATA_CRIACAO DATE,
    PRIMARY KEY (USUARIO)
);

CREATE TABLE KORVA.CONFIG_KORVA (
    ID_CONFIG NUMBER NOT NULL,
    VERSAO_SISTEMA VARCHAR2(20),
    NOME_INSTALACAO VARCHAR2(100),
    CAPTION_FABRICANTE VARCHAR2(100),
    CAMINHO_ARQUIVOS VARCHAR2(255),
    UTILIZA_CONTROLE_PRODUCAO NUMBER DEFAULT 0,
    IDIOMA_PADRAO NUMBER DEFAULT 1,
    PRIMARY KEY (ID_CONFIG)
);

-- Key table for IN lists: callers clear a key, insert values under it and read them back.
CREATE TABLE KORVA.CLAUSULA_IN (
    CHAVE NUMBER NOT NULL,
    NUMERO NUMBER,
    DATA DATE,
    CARACTER VARCHAR2(4000)
);
CREATE INDEX KORVA.IX_CLAUSULA_IN_CHAVE ON CLAUSULA_IN (CHAVE, NUMERO);

CREATE TABLE KORVA.IDIOMA (
    ID_IDIOMA NUMBER NOT NULL,
    DESCRICAO VARCHAR2(60),
    SIGLA VARCHAR2(10),
    PRIMARY KEY (ID_IDIOMA)
);

-- User texts for database errors, looked up by KORVA.PKG_ERRO.MENSAGEM_ERRO. CODIGO is the
-- server's error code ("ORA-00001") or a marker text found in the raw error.
CREATE TABLE KORVA.MENSAGEM_ERRO (
    CODIGO VARCHAR2(60) NOT NULL,
    MENSAGEM VARCHAR2(1000) NOT NULL,
    PRIMARY KEY (CODIGO)
);

INSERT INTO KORVA.MENSAGEM_ERRO (CODIGO, MENSAGEM) VALUES
    ('ORA-00001', 'Este registro já existe. Verifique os dados informados.'),
    ('ORA-01400', 'Um campo obrigatório não foi informado.'),
    ('ORA-01407', 'Um campo obrigatório não pode ficar vazio.'),
    ('ORA-01438', 'Um valor informado é maior do que o permitido para o campo.'),
    ('ORA-12899', 'Um texto informado é maior do que o permitido para o campo.'),
    ('ORA-01401', 'Um texto informado é maior do que o permitido para o campo.'),
    ('ORA-02291', 'O registro informado não existe no cadastro relacionado.'),
    ('ORA-02292', 'Este registro está em uso por outros cadastros e não pode ser excluído.'),
    ('ORA-01403', 'Nenhum registro foi encontrado.'),
    ('ORA-01422', 'A consulta encontrou mais de um registro onde era esperado apenas um.'),
    ('ORA-01722', 'Um valor informado não é um número válido.'),
    ('ORA-01830', 'Uma data informada não está no formato esperado.'),
    ('ORA-01840', 'Uma data informada não está no formato esperado.'),
    ('ORA-01843', 'Uma data informada tem um mês inválido.'),
    ('ORA-01847', 'Uma data informada tem um dia inválido.'),
    ('ORA-01858', 'Uma data informada contém letras onde se esperavam números.'),
    ('ORA-01861', 'Uma data informada não está no formato esperado.'),
    ('ORA-01476', 'Divisão por zero.'),
    ('ORA-00054', 'O registro está sendo alterado por outro usuário. Tente novamente em instantes.'),
    ('ORA-00060', 'O registro está sendo alterado por outro usuário. Tente novamente em instantes.'),
    ('ORA-01979', 'Não foi possível ativar as permissões do usuário no banco de dados.'),
    ('ORA-01017', 'Usuário ou senha inválidos.'),
    ('ORA-01031', 'O usuário não tem permissão para esta operação.'),
    ('ORA-00942', 'O cadastro consultado não existe ou o usuário não tem acesso a ele.'),
    ('ORA-00904', 'A consulta usa um campo que não existe.'),
    ('ORA-00900', 'O comando enviado ao banco de dados é inválido.'),
    ('ORA-00933', 'O comando enviado ao banco de dados é inválido.'),
    ('ORA-06550', 'O comando enviado ao banco de dados é inválido.'),
    ('ORA-06502', 'Um valor calculado não cabe no campo de destino.'),
    ('ORA-04091', 'O cadastro está sendo alterado e não pode ser consultado neste momento.'),
    ('ORA-02289', 'A sequência consultada não existe.'),
    ('ORA-03113', 'A conexão com o banco de dados foi perdida.'),
    ('ORA-03114', 'Não há conexão com o banco de dados.'),
    ('ORA-12541', 'O servidor de banco de dados não está acessível.'),
    ('ORA-12154', 'O servidor de banco de dados não foi encontrado.'),
    ('PLS-00306', 'Uma rotina do banco de dados foi chamada com parâmetros incorretos.'),
    ('PLS-00201', 'Uma rotina do banco de dados não foi encontrada.'),
    ('SQLITE_BUSY', 'O banco de dados está ocupado. Tente novamente em instantes.');
