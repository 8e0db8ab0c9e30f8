/*
 * Runs a fixed list of statements, written as the modules send them, through the fixture's single
 * connection on the demo plant. Each one is opened once with its named values bound. A DbError is
 * recorded as a non-fatal failure that shows the statement and the error text, and the loop goes
 * on. Because all statements share the connection and run in list order, session state from
 * earlier statements is in place for later ones: the company set, sequence values drawn and
 * key-table rows written. No result values are checked, only that each statement runs.
 */
#include "ServerFixture.h"

#include <QVariant>

#include <utility>
#include <vector>

namespace {

// params keep their order and are bound by name without the colon. The case of a name does not
// always match its placeholder: ID_LAYOUT_EXP is bound to :id_layout_exp.
struct Statement {
    QString sql;
    std::vector<std::pair<QString, QVariant>> params;
};

// Pieces are joined with no separator, so each piece must carry its own spaces or newline. For
// example, "DATA )" followed by "VALUES ( ..." gives "DATA )VALUES ( ...". Each piece is read as
// UTF-8.
QString lines(std::initializer_list<const char*> parts) {
    QString out;
    for (const char* p : parts) {
        out += QString::fromUtf8(p);
    }
    return out;
}

}  // namespace

// The statements that the station, the label side and the dialogs send as they stand, each
// run once with plausible values on the demo plant.
TEST_F(ServerFixture, TheModulesWholeStatementsRunOnTheDemoPlant) {
    // A fixed midnight date, not the current time, is used for data_lote, so the statement does
    // not depend on the clock.
    const QVariant today = QDateTime(QDate(2024, 3, 14), QTime(0, 0));
    // The order is meaningful. Session cleanup, NLS setup and SET_EMPRESA come before the
    // statements that read GET_EMPRESA, and key 9 is cleared before it is filled and read. The
    // key-table inserts pass text for NUMERO and DATA, and integer and double values appear side
    // by side, as the modules bind them. A null QVariant stands for a NULL value.
    const std::vector<Statement> statements = {
        {QStringLiteral(
             "select * from korva.korva_session where name like '*BDE*%' order by n_value"),
         {}},
        {QStringLiteral("delete korva.korva_session where name like '*BDE*%'"), {}},
        {QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"), {}},
        {QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"), {{"empresa", 1.0}}},
        {QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"), {}},
        {QStringLiteral("SELECT KORVA_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL"), {}},
        {QStringLiteral("SELECT KORVA_PCP.SQ_LOTE_SEPARACAO.NEXTVAL SEQUENCIAL FROM DUAL"), {}},
        {QStringLiteral("DELETE KORVA.CLAUSULA_IN WHERE CHAVE = :Chave"), {{"Chave", 9}}},
        {lines({"INSERT INTO KORVA.CLAUSULA_IN ( CHAVE , ", "NUMERO ) ",
                "VALUES ( :CHAVE , :DADOS )"}),
         {{"CHAVE", 9}, {"DADOS", QStringLiteral("101")}}},
        {lines(
             {"INSERT INTO KORVA.CLAUSULA_IN ( CHAVE , ", "DATA )", "VALUES ( :CHAVE , :DADOS )"}),
         {{"CHAVE", 8}, {"DADOS", QStringLiteral("14/03/2024")}}},
        {lines({"INSERT INTO KORVA.CLAUSULA_IN ( CHAVE , ", "CARACTER ) ",
                "VALUES ( :CHAVE , :DADOS )"}),
         {{"CHAVE", 7}, {"DADOS", QStringLiteral("abc")}}},
        {QStringLiteral("select numero from korva.clausula_in where chave = 9"), {}},
        {QStringLiteral("SELECT VERSAO_SISTEMA FROM KORVA.CONFIG_KORVA"), {}},
        {lines({"SELECT CODIGO_EMPRESA FROM KORVA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :1",
                "\nAND (ATIVA = 1)"}),
         {{"1", QStringLiteral("4")}}},
        {QStringLiteral("SELECT ID_PARAMETRO_BALANCA FROM KORVA_PCP.PARAMETRO_BALANCA WHERE "
                        "upper(ESTACAO) = :1"),
         {{"1", QStringLiteral("ESTACAO01")}}},
        {QStringLiteral("select user \"USER\" from dual"), {}},
        {QStringLiteral("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual"), {}},
        {QStringLiteral(
             "select RAZAO_SOCIAL NOME from KORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"),
         {{"empresa", 1.0}}},
        {lines({"SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA",
                " WHERE CODIGO_EMPRESA = KORVA.PKG_KORVA.GET_EMPRESA"}),
         {}},
        {lines({" begin ", "   korva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); ",
                " end; "}),
         {{"ID_LAYOUT_EXP", 1.0}}},
        {QStringLiteral(
             " select korva_pcp.sq_producao_automatica.nextval id_producao_automatica from dual"),
         {}},
        {lines({" select id_lote_entrada from korva_pcp.producao_automatica",
                "  where id_pre_etiqueta = :id_pre_etiqueta", "  and id_lote_entrada is not null"}),
         {{"id_pre_etiqueta", 100001.0}}},
        {QStringLiteral(" select korva_pcp.sq_lote_entrada.nextval id_lote_entrada from dual"), {}},
        {QStringLiteral(
             "insert into korva_pcp.producao_automatica (id_producao_automatica, "
             "id_linha_producao, "
             "id_pre_etiqueta, id_lote_entrada, data_producao, data_criacao, usuario_criacao, "
             "string_plc, mensagem_erro, id_tabela_pcp) values (:id_producao_automatica, "
             ":id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao, sysdate, "
             "user, :string_plc, :mensagem_erro, :id_tabela_pcp)"),
         {{"id_producao_automatica", 5000.0},
          {"id_linha_producao", 4.0},
          {"id_pre_etiqueta", QVariant()},
          {"id_lote_entrada", QVariant()},
          {"data_producao", QVariant()},
          {"string_plc", QStringLiteral("00000000000000000000000000000g")},
          {"mensagem_erro", QStringLiteral("ERROR_0002: Não leitura de peso na balança")},
          {"id_tabela_pcp", QVariant()}}},
        {QStringLiteral(
             " SELECT /*PRG# 4902*/ t.situacao , t.operacao,nvl(it.data_abate,sysdate) "
             "data_abate, it.imprimir_data_abate_reprocesso  from korva_pcp.tabela_pcp t, "
             "korva_pcp.item_tabela_pcp it, korva_ven.produto pr where t.id_tabela_pcp = "
             ":ordem_producao and it.id_tabela_pcp = t.id_tabela_pcp and "
             "it.sequencial_produto = pr.sequencial_produto and pr.codigo_produto = "
             ":codigo_produto order by it.prioridade_producao"),
         {{"ordem_producao", 101.0}, {"codigo_produto", QStringLiteral("1001")}}},
        {lines({" update /*PRG# 4902*/ korva_pcp.item_tabela_pcp ", "    set situacao = 'C' ",
                "  where id_item_tabela_pcp = :id_item_tabela_pcp ",
                "    and sequencial_produto = :sequencial_produto "}),
         {{"id_item_tabela_pcp", 9999.0}, {"sequencial_produto", 1.0}}},
        {QStringLiteral("select count(p.amostra) qtd_amostras from korva_pcp.pre_etiqueta p where "
                        "p.amostra = 'S' and p.id_lote_separacao = :id_lote_separacao"),
         {{"id_lote_separacao", 1.0}}},
        {lines({" UPDATE KORVA_PCP.LOTE_SEPARACAO SET SITUACAO = 'F'",
                "  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO "}),
         {{"ID_LOTE_SEPARACAO", 999.0}}},
        {QStringLiteral(
             " select max(l.sequencia_lote) sequencia_lote from korva_pcp.lote_separacao l "
             "where l.data_lote = :data_lote"),
         {{"data_lote", today}}},
        {lines({" UPDATE KORVA_PCP.LOTE_SEPARACAO ", "    SET PESO_PRODUZIDO = :PESO_PRODUZIDO",
                "      , SITUACAO       = :SITUACAO",
                "  WHERE ID_LOTE_SEPARACAO = :ID_LOTE_SEPARACAO "}),
         {{"PESO_PRODUZIDO", 80.4}, {"SITUACAO", QStringLiteral("A")}, {"ID_LOTE_SEPARACAO", 1.0}}},
        {QStringLiteral("select plc_comunicacao, plc_tag_server, plc_tag_identificador, "
                        "plc_tag_read_item1, plc_tag_write_item1 from korva_pcp.parametro_balanca "
                        "where codigo_empresa = :codigo_empresa and estacao = :estacao"),
         {{"codigo_empresa", 1.0}, {"estacao", QStringLiteral("ESTACAO01")}}},
        {QStringLiteral(
             " select /*PRG #8214*/         lp.codigo_fabrica    from "
             "korva_pcp.linha_producao lp   where lp.id_linha_producao = :id_linha_producao "),
         {{"id_linha_producao", 4.0}}},
        {QStringLiteral(
             " select /*PRG #8214*/ p.*,         e.sif,         p.imprime_empresa    from "
             "korva_pcp.parametro_numero_etiqueta p,         korva_fis.empresa e   where "
             "p.codigo_empresa = e.codigo_empresa      and e.codigo_empresa = :codigo_empresa "),
         {{"codigo_empresa", 1.0}}},
        {QStringLiteral(
             "SELECT /*PRG #8214*/ L.ID_LAYOUT_EXP,        L.DESCRICAO,        L.PREFIXO,  "
             "      L.EXTENSAO,        L.TIPO,        L.ID_IDIOMA,        L.SQL,        "
             "L.ATIVO,        NVL(L.NOVO_LAYOUT, 0) NOVO_LAYOUT  FROM KORVA_VEN.LAYOUT_EXP L "
             " WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT "),
         {{"ID_LAYOUT", 1.0}}},
        {lines({" select B.RESOLUCAO_IMPRESSORA_ZEBRA ", "   from korva_pcp.parametro_balanca b ",
                "  where b.codigo_empresa = :codigo_empresa ", "    and b.estacao = :estacao "}),
         {{"codigo_empresa", 1}, {"estacao", QStringLiteral("ESTACAO01")}}},
        {lines({"SELECT L.SQL, L.LAYOUT_ETIQUETA, L.LAYOUT_ETIQUETA_300dpi, "
                "L.LAYOUT_ETIQUETA_600dpi ",
                "  FROM KORVA_VEN.LAYOUT_EXP L ", " WHERE L.ID_LAYOUT_EXP = :ID_LAYOUT_EXP ",
                "   AND L.NOVO_LAYOUT = 1 "}),
         {{"ID_LAYOUT_EXP", 1.0}}},
        {QStringLiteral(
             "SELECT /*PRG #8214*/ r.ordem ordem_registro       , l.ID_LAYOUT_EXP_CAMPO      "
             " , l.ID_LAYOUT_EXP_REGISTRO       , l.ORDEM       , l.TIPO       , l.FORMATO  "
             "     , l.TAMANHO       , l.CONTEUDO       , l.NOME       , "
             "l.ELIMINA_ESPACO_VAZIO       , r.FIXO    FROM KORVA_VEN.LAYOUT_EXP_CAMPO l,   "
             "      korva_ven.layout_exp_registro r   WHERE l.id_layout_exp_registro = "
             "r.id_layout_exp_registro     AND r.id_layout_exp = :id_layout_exp   ORDER BY "
             "r.ordem, l.ordem"),
         {{"id_layout_exp", 3.0}}},
        {QStringLiteral("select korva.pkg_erro.mensagem_erro(:1) mensagem from dual"),
         {{"1", QStringLiteral("ORA-00001: unique constraint (X) violated")}}},
        {QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"),
         {}},
        {QStringLiteral("select i.*, substr(i.descricao_erro, 1, 250) descricao from "
                        "korva_fis.inconsistencia_contabilizacao i order by data, especie"),
         {}},
        {QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                        "KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"),
         {}},
        {lines({"begin ", "  korva_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(",
                ":p_id_parametro_balanca_item, :p_porta); ", "end;"}),
         {{"p_id_parametro_balanca_item", 1.0}, {"p_porta", QStringLiteral("COM3")}}},
        {QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") +
             QString::fromLatin1(server::kDeliveredRolePassword),
         {}},
    };
    for (const Statement& s : statements) {
        // A new Query is made for each statement on the same connection, so only session state
        // carries over from one statement to the next.
        platform::db::Query q(*connection_);
        q.setSql(s.sql);
        for (const auto& [name, value] : s.params) {
            // Each value is bound with the type its QVariant holds: int, double, QString,
            // QDateTime, or null for an empty QVariant.
            q.setValue(name, value);
        }
        try {
            // open() is called for every statement, including blocks, DELETE, INSERT, UPDATE and
            // SET ROLE, so each one goes through the same path as the selects.
            q.open();
        } catch (const platform::db::DbError& e) {
            // ADD_FAILURE does not stop the loop, so every failing statement is reported in one
            // run along with the server's error text.
            ADD_FAILURE() << s.sql.toStdString() << "\n  -> " << e.text().toStdString();
        }
    }
}
