/*
 * Builds the SQL texts the station runs: the lines a user may work on, company and process
 * parameters, the day's production grid with its incremental and counting forms, a station's PLC
 * settings, and a list of error codes made from a constant table. The texts carry named bind
 * variables such as :codigo_empresa, which the caller binds. The grid variants are derived from
 * MainTable by replacing fixed fragments of its text, so those fragments must stay exactly as
 * written there for the variants to change anything.
 */
#include "station/ConsultasEstacao.h"

#include <QStringList>

namespace ConsultasEstacao {

namespace {

// The filters that make a line one of the session user's lines.
const char* const kLinhasDoUsuario =
    "   and l.codigo_empresa in (select ep.codigo_empresa from korva.empresas_permitidas ep)\n"
    "   and u.usuario = trim(user)\n";

// The supplier is inserted between the quotes as it stands, unlike the texts passed to literal, so
// a supplier name must not contain a quote. The user filters are appended after the where clause,
// which is why they begin with "and".
QString linhasDoFornecedor(const char* fornecedor) {
    return QStringLiteral(
               "select /*PRG# 4902*/ l.id_linha_producao, l.codigo_empresa, l.descricao,\n"
               "       l.timeout_pesagem, l.host_automatizacao, l.port_automatizacao\n"
               "  from korva_pcp.linha_producao l\n"
               "  join korva_pcp.usuario_linha_producao u\n"
               "    on u.id_linha_producao = l.id_linha_producao\n"
               " where l.fornecedor_esteira_automat = '%1'\n")
               .arg(QLatin1String(fornecedor)) +
           QString::fromLatin1(kLinhasDoUsuario);
}

// The rows of the error reference table: code, description and the two sample lines.
struct LinhaErro {
    // Texts are UTF-8; label1 and label2 hold a code's two sample lines and are empty for codes
    // without samples.
    const char* codigo;
    const char* descricao;
    const char* label1;
    const char* label2;
};

// The sample pair used as label1 and label2 by codes 0003, 0004, 0005, 0007, 0008 and 0009.
const char kAmostraA1[] = "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g";
const char kAmostraA2[] = "CCCCCCCCCSSSSSSSSSSTPP%12345g";

// The order of this table is the order of the selections in Q_ListError: 30 rows, 0001 to 0022 and
// then 9992 to 9999.
const LinhaErro kLinhasErro[] = {
    {"ERROR_0001", "Não leitura de pré-etiqueta na balança",
     "CB1_Balanza = 0000000000000000000000 Peso = 12345g", "0000000000000000000000%12345g"},
    {"ERROR_0002", "Não leitura de peso na balança",
     "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g", "CCCCCCCCCSSSSSSSSSSTPP%00000g"},
    {"ERROR_0003", "Peso fora do range ou diferente com o primário", kAmostraA1, kAmostraA2},
    {"ERROR_0004", "Código não gerado no encaixotamento (Caixa não existe)", kAmostraA1,
     kAmostraA2},
    {"ERROR_0005", "Código com etiqueta de caixa gerada (Caixa já utilizada)", kAmostraA1,
     kAmostraA2},
    {"ERROR_0006", "Código sem ordem de produção",
     "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g", "CCCCCCCCCSSSSSSSSSSTPP"},
    {"ERROR_0007", "Peso médio não coincide com pesagem", kAmostraA1, kAmostraA2},
    {"ERROR_0008", "Peso abaixo do permitido", kAmostraA1, kAmostraA2},
    {"ERROR_0009", "Peso acima do permitido", kAmostraA1, kAmostraA2},
    {"ERROR_0010", "ERROR_0010: Não leitura de quantidade de peças",
     "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g", "CCCCCCCCCSSSSSSSSSST00%12345g"},
    {"ERROR_0011", "Quantidade de peças abaixo do permitido", "", ""},
    {"ERROR_0012", "Quantidade de peças acima do permitido", "", ""},
    {"ERROR_0013", "Quantidade de OP acima do permitido", "", ""},
    {"ERROR_0014", "Linha de produção não está ativa ou não pertence a linha automática", "", ""},
    {"ERROR_0015", "Utilização de peso padrão fora do limite mínimo e máximo permitidos", "", ""},
    {"ERROR_0016", "Item já concluído!", "", ""},
    {"ERROR_0017",
     "Quantidade de peça informada ultrapassou a quantidade restante possível em relação a "
     "matéria prima que entrou na produção!",
     "", ""},
    {"ERROR_0018", "Coleta de amostra não realizada!", "", ""},
    {"ERROR_0019", "Layout de etiqueta com diferença no tamanho de caracteres permitidos.", "", ""},
    {"ERROR_0020", "Caixa selecionada para Coleta de Amostra.", "", ""},
    {"ERROR_0021", "O.P já atingiu a quantidade de peso programada para este produto.", "", ""},
    {"ERROR_0022", "Falta pesar o restante da O.P", "", ""},
    {"ERROR_9992", "Erro na impressão da etiqueta testeira", "", ""},
    {"ERROR_9993", "Erro ao montar estrutura de leitura: Quantidade de tag's divergente", "", ""},
    {"ERROR_9994", "Erro ao buscar nomes da tag's na tabela de parâmetros", "", ""},
    {"ERROR_9995", "Tag referente ao servidor divergente ou não parametrizada", "", ""},
    {"ERROR_9996", "Tag referente ao identificador de leitura divergente ou não parametrizada", "",
     ""},
    {"ERROR_9997", "Tag referente aos dados da balança divergente ou não parametrizada", "", ""},
    {"ERROR_9998", "Tag referente a confirmação de leitura divergente ou não parametrizada", "",
     ""},
    {"ERROR_9999", "Erro geral", "", ""},
};

// Decodes the text as UTF-8 for the accented descriptions, doubles each single quote and wraps the
// result in quotes: it's becomes 'it''s'.
QString literal(const char* texto) {
    QString t = QString::fromUtf8(texto);
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

}  // namespace

// The first selection adds a row with id 0 and description TODAS that no table holds, with a
// timeout of 7000 and most line fields null; MainTable takes a line id of 0 as every line. Both
// selections list the same 24 columns in the same order, as the union needs, so a column added to
// one must be added to the other in the same place. The closing order by sorts the whole union,
// and the union drops identical rows.
QString Q_Empresa() {
    return QStringLiteral(
               "select /*PRG# 4902*/ 0 id_linha_producao, 1 codigo_empresa, 'TODAS' descricao,\n"
               "       null codigo_almoxarifado_producao, null FORNECEDOR_ESTEIRA_AUTOMAT,\n"
               "       1 UTILIZA_ESTEIRA_AUTOMATIZADA, null ID_LAYOUT_PRE_ETQ_PRODUTO,\n"
               "       null ID_LAYOUT_PRE_ETQ_QUANTIDADE, null TIPO_PROCESSO, null "
               "CODIGO_FABRICA,\n"
               "       null DESATIVAR_CONTROLE_PC_PRODUZ, null PERMITE_SELECIONAR_OP,\n"
               "       null LOTE_ABATE_ETIQUETA_OP_DESTINO, null INFORMAR_QTDE_PECAS,\n"
               "       null POSSUI_ETAPAS_PRODUCAO, null LOCALIZA_OP_SAID_PROD_CODBARRA,\n"
               "       null IDENTIFICA_PRODUTO_PRODUZIR, null PERMITE_ALT_DT_IMPRES_SD_PRD,\n"
               "       null ID_LAYOUT_ETQ_ENTRADA_DESOSSA, null ID_LAYOUT_PRE_ETQ_ERRO,\n"
               "       1 IMPRIME_ETIQUETA_ERRO, 7000 timeout_pesagem, null host_automatizacao,\n"
               "       null port_automatizacao\n"
               "  from dual\n"
               "union\n"
               "select l.id_linha_producao, l.codigo_empresa, l.descricao,\n"
               "       l.codigo_almoxarifado_producao, l.FORNECEDOR_ESTEIRA_AUTOMAT,\n"
               "       l.UTILIZA_ESTEIRA_AUTOMATIZADA, l.ID_LAYOUT_PRE_ETQ_PRODUTO,\n"
               "       l.ID_LAYOUT_PRE_ETQ_QUANTIDADE, l.TIPO_PROCESSO, l.CODIGO_FABRICA,\n"
               "       l.DESATIVAR_CONTROLE_PC_PRODUZ, l.PERMITE_SELECIONAR_OP,\n"
               "       l.LOTE_ABATE_ETIQUETA_OP_DESTINO, l.INFORMAR_QTDE_PECAS,\n"
               "       l.POSSUI_ETAPAS_PRODUCAO, l.LOCALIZA_OP_SAID_PROD_CODBARRA,\n"
               "       l.IDENTIFICA_PRODUTO_PRODUZIR, l.PERMITE_ALT_DT_IMPRES_SD_PRD,\n"
               "       l.ID_LAYOUT_ETQ_ENTRADA_DESOSSA, l.ID_LAYOUT_PRE_ETQ_ERRO,\n"
               "       l.IMPRIME_ETIQUETA_ERRO, l.timeout_pesagem, l.host_automatizacao,\n"
               "       l.port_automatizacao\n"
               "  from korva_pcp.linha_producao l\n"
               "  join korva_fis.empresa e on e.codigo_empresa = l.codigo_empresa\n"
               "  join korva_pcp.usuario_linha_producao u\n"
               "    on u.id_linha_producao = l.id_linha_producao\n"
               " where l.ativa = 1\n"
               "   and l.UTILIZA_ESTEIRA_AUTOMATIZADA = 1\n") +
           QString::fromLatin1(kLinhasDoUsuario) + QStringLiteral(" order by descricao");
}

// Lines of this supplier for the session user; unlike Q_Empresa, no filter on ativa or
// UTILIZA_ESTEIRA_AUTOMATIZADA is applied.
QString Q_ValidaTodasLinhasAplipack() {
    return linhasDoFornecedor("Aplipack");
}

QString Q_ValidaTodasLinhasTorfresma() {
    return linhasDoFornecedor("Torfresma");
}

// The inner joins return no row unless the company has a row in both parametro_numero_etiqueta and
// empresa. The left join lets habilitado_ue fall back to 0 when korva_pec has no parameters.
// hora_transacao is the server's current time as HH24:MI.
QString Q_Parametros() {
    return QStringLiteral(
        "select /*PRG# 4902*/ nvl(t.PRODUCAO,'') PRODUCAO,\n"
        "       nvl(t.REPROCESSAMENTO,'') REPROCESSAMENTO,\n"
        "       nvl(t.RECLASSIFICACAO,'') RECLASSIFICACAO,\n"
        "       t.miudos, t.desossa,\n"
        "       to_char(t.hora_inicio_dia,'HH24:MI') hora_inicio_dia,\n"
        "       to_char(sysdate,'HH24:MI') hora_transacao,\n"
        "       t.atualiza_tara_embalagem, t.informar_layout_reprocesso,\n"
        "       t.impressao_automatica_producao, t.impressao_automatica_miudos,\n"
        "       t.impressao_automatica_tendal, t.sql_carne_com_osso,\n"
        "       t.utiliza_estocagem_producao, t.utiliza_estocagem_miudos,\n"
        "       t.tipo_mov_industrializado, t.tara_carretilha, t.tara_gancheira,\n"
        "       t.desmontar_pallet_ler_etq_exp,\n"
        "       nvl(pec.habilitado_ue,0) habilitado_ue,\n"
        "       t.imprime_lote_abate_testeira, t.utiliza_controle_paradas,\n"
        "       t.id_motivo_estorno, p.imprime_empresa, nvl(e.sif,0) sif\n"
        "  from korva_pcp.parametros t\n"
        "  join korva_pcp.parametro_numero_etiqueta p on p.codigo_empresa = t.codigo_empresa\n"
        "  join korva_fis.empresa e on e.codigo_empresa = t.codigo_empresa\n"
        "  left join korva_pec.parametros pec on pec.codigo_empresa = t.codigo_empresa\n"
        " where t.codigo_empresa = :codigo_empresa");
}

// Only processes with manual exit weighing ('M') are listed, in sequence. POSSUI_PROCESSO_IRMAO
// counts the line's processes with the same AGRUPAR, the row itself included: a group of two gives
// 2, and a null AGRUPAR equals nothing, so it gives 0.
QString Q_Processo() {
    return QStringLiteral(
        "select /*PRG# 4902*/ LP.ID_LINHA_PRODUCAO_PROCESSO, LP.ID_LINHA_PRODUCAO,\n"
        "       LP.ID_PROCESSO, P.DESCRICAO DESCRICAO_PROCESSO, LP.SEQUENCIA,\n"
        "       LP.PESAGEM_ENTRADA,\n"
        "       decode(LP.PESAGEM_ENTRADA,'A','Automática','Manual') DESCRICAO_ENTRADA,\n"
        "       decode(LP.PESAGEM_SAIDA,'A','Automática','Manual') DESCRICAO_SAIDA,\n"
        "       LP.PESAGEM_SAIDA, LP.AGRUPAR, LP.IMPRIMIR_ETIQUETA, LP.CODIGO_ALMOXARIFADO,\n"
        "       (select count(*)\n"
        "          from korva_pcp.linha_producao_processo irmao\n"
        "         where irmao.id_linha_producao = LP.ID_LINHA_PRODUCAO\n"
        "           and irmao.agrupar = LP.AGRUPAR) POSSUI_PROCESSO_IRMAO\n"
        "  from korva_pcp.processo P\n"
        "  join korva_pcp.linha_producao_processo LP on LP.ID_PROCESSO = P.ID_PROCESSO\n"
        " where LP.ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO\n"
        "   and LP.PESAGEM_SAIDA = 'M'\n"
        " order by LP.SEQUENCIA");
}

// With :id_linha_producao at 0 the decode yields each row's own nvl value, so every row matches,
// including rows with no line; any other id keeps that line only. The gross weight is the lot's
// net weight plus a tare: the product's tara_producao unless it is 0, then the lot's tara_total. A
// net of 10 with tara_producao 0 and tara_total 0.5 shows 10.5.
QString MainTable() {
    // A row whose pre-label does not exist (none recorded, or an id that matches nothing) is
    // shown by the second selection, so that no outcome of the day is missing from the grid.
    // A box refused as unknown (ERROR_0004) records no pre-label; its column shows the one
    // read, from the reading it keeps: positions 10 to 19 of a common reading (a "%" at 25),
    // otherwise the code at positions 3 to 9 of a packing controller's text.
    // The day is a range on the creation time (:data_criacao is the day's start), so that the
    // index on it serves the day's rows instead of a scan of every past day.
    return QStringLiteral(
        "select /*PRG# 4902*/ pa.id_producao_automatica,\n"
        "       to_char(pa.id_pre_etiqueta) id_pre_etiqueta,\n"
        "       pa.id_linha_producao, pa.data_criacao, pa.mensagem_erro mensagem,\n"
        "       le.data_etiqueta,\n"
        "       nvl(le.id_tabela_pcp, pa.id_tabela_pcp) op,\n"
        "       le.numero_caixa,\n"
        "       le.peso + decode(pr.tara_producao,0,le.tara_total,pr.tara_producao) peso,\n"
        "       decode(pr.tara_producao,0,le.tara_total,pr.tara_producao) tara,\n"
        "       nvl(le.peso, pe.peso_liquido) peso_liquido,\n"
        "       pr.codigo_produto, pr.descricao descproduto,\n"
        "       le.quantidade qtd_pecas\n"
        "  from korva_pcp.producao_automatica pa\n"
        "  join korva_pcp.pre_etiqueta pe on pe.id_pre_etiqueta = pa.id_pre_etiqueta\n"
        "  join korva_ven.produto pr on pr.sequencial_produto = pe.sequencial_produto\n"
        "  left join korva_pcp.lote_entrada le on le.id_lote_entrada = pa.id_lote_entrada\n"
        " where pa.origem_automatica = 1\n"
        "   and pa.data_criacao >= :data_criacao and pa.data_criacao < :data_criacao + 1\n"
        "   and nvl(pa.id_linha_producao,0) =\n"
        "       decode(:id_linha_producao,0,nvl(pa.id_linha_producao,0),:id_linha_producao)\n"
        "union\n"
        "select pa.id_producao_automatica,\n"
        "       nvl(to_char(pa.id_pre_etiqueta),\n"
        "           decode(substr(pa.mensagem_erro,1,10),'ERROR_0004',\n"
        "                  decode(substr(pa.string_plc,25,1),'%',\n"
        "                         ltrim(substr(pa.string_plc,10,10),'0'),\n"
        "                         trim(substr(pa.string_plc,3,7))))) id_pre_etiqueta,\n"
        "       pa.id_linha_producao, pa.data_criacao, pa.mensagem_erro mensagem,\n"
        "       null data_etiqueta, null op, null numero_caixa, null peso, null tara,\n"
        "       null peso_liquido, null codigo_produto, null descproduto, null qtd_pecas\n"
        "  from korva_pcp.producao_automatica pa\n"
        " where pa.data_criacao >= :data_criacao and pa.data_criacao < :data_criacao + 1\n"
        "   and nvl(pa.id_linha_producao,0) =\n"
        "       decode(:id_linha_producao,0,nvl(pa.id_linha_producao,0),:id_linha_producao)\n"
        "   and not exists (select 1 from korva_pcp.pre_etiqueta pe\n"
        "                    where pe.id_pre_etiqueta = pa.id_pre_etiqueta)\n"
        " order by id_producao_automatica desc");
}

QString MainTableDesde() {
    // The same text, so that the rows it adds are those a reload of the whole day would show.
    QString sql = MainTable();
    // QString::replace changes every occurrence, so both selections start at :desde while the end
    // stays :data_criacao + 1; the window runs from :desde to the end of the day that starts at
    // :data_criacao.
    sql.replace(QStringLiteral("pa.data_criacao >= :data_criacao and"),
                QStringLiteral("pa.data_criacao >= :desde and"));
    return sql;
}

QString MainTableDesdeApos() {
    QString sql = MainTableDesde();
    // Adds a lower bound on the id to both selections, so only rows newer than the grid's newest
    // id come back, still newest first.
    sql.replace(QStringLiteral("pa.data_criacao >= :desde and"),
                QStringLiteral("pa.id_producao_automatica > :ultimo_id and pa.data_criacao >= "
                               ":desde and"));
    return sql;
}

QString MainTableDesdeContagem() {
    // The two selections never give the same row (the first takes the rows whose pre-label
    // exists, the second those whose pre-label does not, and a row joins at most one
    // pre-label, product and entry lot by their keys), so counting them without the union's
    // removal of repeated rows gives the same number, and the server needs no temporary table
    // of the window's rows to count them. The inner selection is named, as PostgreSQL requires.
    //
    // Only the rows up to :ultimo_id are counted: a row with a greater id, committed after the
    // grid read the rows above its newest id, is not a late one; the next reading takes it.
    QString linhas = MainTableDesde();
    linhas.replace(QStringLiteral("pa.data_criacao >= :desde and"),
                   QStringLiteral("pa.id_producao_automatica <= :ultimo_id and pa.data_criacao "
                                  ">= :desde and"));
    // Cuts the text at its last " order by ", the single one that closes the union, because the
    // count needs no ordering.
    linhas.truncate(linhas.lastIndexOf(QStringLiteral(" order by ")));
    // The only "\nunion\n" is the one between the two selections.
    linhas.replace(QStringLiteral("\nunion\n"), QStringLiteral("\nunion all\n"));
    return QStringLiteral("select count(*) quantidade from (\n") + linhas +
           QStringLiteral(") linhas");
}

// Reads the PLC settings of one station of one company, both bound by the caller.
QString Q_ParametrosPLC() {
    return QStringLiteral(
        "select /*PRG# 4902*/ plc_comunicacao, plc_tag_server, plc_tag_identificador,\n"
        "       plc_tag_read_item1, plc_tag_write_item1\n"
        "  from korva_pcp.parametro_balanca\n"
        " where codigo_empresa = :codigo_empresa\n"
        "   and estacao = :estacao");
}

// Builds one selection from dual per table row and joins them with union all, so no row is dropped
// as a repeat; only the first selection carries the marker comment. The multi-argument arg fills
// %1 to %5 in one pass, so "%12345g" inside a sample is not taken for a placeholder.
QString Q_ListError() {
    QStringList selecoes;
    bool primeira = true;
    for (const LinhaErro& linha : kLinhasErro) {
        selecoes << QStringLiteral(
                        "select %1%2 CODIGO, %3 DESCRICAO, %4 LABEL1, %5 LABEL2 from dual")
                        .arg(primeira ? QStringLiteral("/*PRG# 4902*/ ") : QString(),
                             literal(linha.codigo), literal(linha.descricao), literal(linha.label1),
                             literal(linha.label2));
        primeira = false;
    }
    return selecoes.join(QStringLiteral("\nunion all\n"));
}

}  // namespace ConsultasEstacao
