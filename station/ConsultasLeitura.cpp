/*
 * Builds the SQL text of the reading thread's statements and loads it into one set of query
 * objects bound to a named connection. Each free function in ConsultasLeitura returns one
 * statement. Private fragments are spliced in so that several searches share one process filter,
 * one production-control rule, one item selection and one pre-label filter. TConsultasLeitura's
 * constructor creates every query on the connection name and sets its text once. CriaQuerys checks
 * that the name is known before building the set. Q_OrdemProducao, and the item selection it uses,
 * read their order numbers from korva.clausula_in under key 9, so that table must be filled before
 * they run.
 */
#include "station/ConsultasLeitura.h"

#include "platform/db/Connection.h"
#include "station/ConsultasEstacao.h"

// Statement texts of the reading thread. Each carries the station's program tag after its
// first keyword where the station's statements carry one; the texts run unchanged on the
// ERP's Oracle server and on the embedded server.
namespace ConsultasLeitura {

namespace {

// The production-control condition of the order searches: orders of a company without
// production control, or orders whose working-hour history says they are released or running.
const char* const kControleProducao =
    "   and (nvl(p.utiliza_controle_producao,0) = 0\n"
    "        or korva_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(t.id_tabela_pcp)\n"
    "           in ('A','S'))\n";

// The process filter: process 0 means any.
const char* const kFiltroProcesso =
    "   and nvl(i.id_processo,0) = decode(:id_processo,0,nvl( i.id_processo,0) , :id_processo )\n";

// The items of the product in the orders of key 9, with their warehouse, pallet columns and the
// destination's internal-label flag, by order and item priority. `filtro` ends the selection.
QString itensDaOrdem(const char* filtro) {
    // The selection is spliced together as prefix, then `filtro`, then the order clause, so
    // `filtro` must begin with "and" and end with a newline. The order column is renamed
    // id_tabela_pcp_item so that the caller's join does not clash with the order's own
    // id_tabela_pcp column. The pallet unit is reduced to two labels: 'C' gives "Cx", and any
    // other value, null included, gives "Kg".
    return QStringLiteral(
               "select i.id_item_tabela_pcp, i.id_tabela_pcp id_tabela_pcp_item,\n"
               "       i.sequencial_produto, i.situacao, i.prioridade_producao,\n"
               "       i.quantidade_produzir, i.quantidade_produzida, i.tipo_unidade_medida,\n"
               "       i.id_processo, m.codigo_almoxarifado, i.imprime_etiqueta_pallet,\n"
               "       i.id_layout_etiqueta_pallet, i.quantidade_produzida_pallet,\n"
               "       decode(i.unidade_produzida_pallet,'C','Cx','Kg') unidade_produzida_pallet,\n"
               "       nvl(i.enderecar_automaticamente,0) enderecar_automaticamente,\n"
               "       i.id_endereco_almoxarifado, i.pallet_distinto,\n"
               "       nvl(d.exige_etiqueta_interna,0) exige_etiqueta_interna\n"
               "  from korva_pcp.item_tabela_pcp i\n"
               "  join korva_pcp.tabela_pcp t2 on t2.id_tabela_pcp = i.id_tabela_pcp\n"
               "  join korva_ven.produto pr on pr.sequencial_produto = i.sequencial_produto\n"
               "  left join korva_mat.material m on m.codigo_material = pr.codigo_material\n"
               "  left join korva_ven.ordem_venda ov\n"
               "    on ov.id_ordem_venda = nvl(t2.id_ordem_venda, i.id_ordem_venda)\n"
               "  left join korva_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
               "  left join korva_pcp.linha_producao lp\n"
               "    on lp.id_linha_producao = t2.id_linha_producao\n"
               " where pr.codigo_produto = :codigo_produto\n"
               "   and i.situacao <> 'C'\n"
               "   and i.id_tabela_pcp in (select numero from korva.clausula_in where chave = "
               "9)\n") +
           QString::fromLatin1(filtro) +
           QStringLiteral(" order by t2.prioridade, i.prioridade_producao\n");
}

}  // namespace

// Finds the order item to book against when the operator has not picked one. The first branch
// gives the company's default order from korva_pcp.parametros. The second branch gives the orders
// scheduled for :data on the line. Both branches share the product, line and process filters.
QString Q_OrdemProducaoDefault() {
    // A :codigo_produto of '0' matches every product. to_char with the nine-zero mask pads the id
    // and leaves a sign position, so 1234 comes back as " 000001234". generica is 1 for an order
    // without a programming date. In the first branch, a null utiliza_controle_producao matches
    // neither the 0 test nor the 1 test, so that company's default order is left out.
    return QStringLiteral(
               "--Ordem de produção padrão (korva_pcp.parametros)\n"
               "select /*PRG# 4902*/ to_char(t.id_tabela_pcp,'000000000') id_tabela_pcp,\n"
               "       i.id_item_tabela_pcp, decode(t.data_programacao,NULL,1,0) generica,\n"
               "       t.id_linha_producao, i.data_etiqueta\n"
               "  from korva_pcp.parametros p, korva_pcp.tabela_pcp t,\n"
               "       korva_pcp.item_tabela_pcp i, korva_ven.produto pr\n"
               " where i.id_tabela_pcp = t.id_tabela_pcp\n"
               "   and pr.sequencial_produto = i.sequencial_produto\n"
               "   and pr.codigo_produto = decode(:codigo_produto, '0', pr.codigo_produto, "
               ":codigo_produto)\n"
               "   and i.situacao not in ('C','P')\n"
               "   and i.situacao = 'A'\n"
               "   and t.situacao = 'A'\n"
               "   and t.id_linha_producao = :id_linha_producao\n"
               "   and p.codigo_empresa = :codigo_empresa\n"
               "   and p.id_tabela_pcp = t.id_tabela_pcp\n") +
           QString::fromLatin1(kFiltroProcesso) +
           QStringLiteral(
               "   and (p.utiliza_controle_producao = 0\n"
               "        or (p.utiliza_controle_producao = 1\n"
               "            and korva_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(\n"
               "                t.id_tabela_pcp) = 'Iniciada'\n"
               "            and korva_pcp.pkg_historico_horas_tabela_pcp.situacao_historico(\n"
               "                t.id_tabela_pcp) = 'S'))\n"
               "union all\n"
               "--Ordem de Produção programada para a data\n"
               "select id_tabela_pcp, id_item_tabela_pcp, generica, id_linha_producao, "
               "data_etiqueta\n"
               "  from (select to_char(t.id_tabela_pcp,'000000000') id_tabela_pcp,\n"
               "               i.id_item_tabela_pcp, decode(t.data_programacao,NULL,1,0) "
               "generica,\n"
               "               t.id_linha_producao, i.data_etiqueta\n"
               "          from korva_ven.produto pr, korva_pcp.item_tabela_pcp i,\n"
               "               korva_pcp.tabela_pcp t, korva_pcp.linha_producao lp,\n"
               "               korva_pcp.parametros p\n"
               "         where i.id_tabela_pcp = t.id_tabela_pcp\n"
               "           and pr.sequencial_produto = i.sequencial_produto\n"
               "           and lp.id_linha_producao = t.id_linha_producao\n"
               "           and lp.codigo_empresa = p.codigo_empresa\n"
               "           and pr.codigo_produto = decode(:codigo_produto, '0', "
               "pr.codigo_produto, :codigo_produto)\n"
               "           and i.situacao not in ('C','P')\n"
               "           and i.situacao = 'A'\n"
               "           and t.situacao = 'A'\n"
               "           and t.id_linha_producao = :id_linha_producao\n"
               "           and t.data_programacao = :data\n") +
           QString::fromLatin1(kFiltroProcesso) + QString::fromLatin1(kControleProducao) +
           QStringLiteral("         order by t.prioridade, i.prioridade_producao)");
}

// Lists the line's active order items for one product, most urgent first. An item's label date
// falls back to today's date, both for the third column and for the last sort key. An order passes
// only when visualizaOpTurno gives 1 or null. Parametros is a left join, so a company without a
// parameters row counts as having no production control and passes the kControleProducao test.
QString Q_Prioridade_OP() {
    // The third column carries no alias, so callers have to read it by position. The label date is
    // truncated to the day, so two items of the same priority on the same day keep the server's
    // relative order.
    return QStringLiteral(
               "select /*PRG# 4902*/ to_char(i.id_tabela_pcp,'000000000') id_tabela_pcp,\n"
               "       t.prioridade, nvl(trunc(i.Data_Etiqueta), trunc(SYSDATE)),\n"
               "       i.id_item_tabela_pcp, decode(t.data_programacao,NULL,1,0) generica,\n"
               "       i.data_etiqueta, t.descricao\n"
               "  from korva_pcp.tabela_pcp t\n"
               "  join korva_pcp.linha_producao lp on lp.id_linha_producao = t.id_linha_producao\n"
               "  join korva_pcp.item_tabela_pcp i on i.id_tabela_pcp = t.id_tabela_pcp\n"
               "  join korva_ven.produto pr on pr.sequencial_produto = i.sequencial_produto\n"
               "  left join korva_pcp.parametros p on p.codigo_empresa = lp.codigo_empresa\n"
               " where 1 = 1\n"
               "   and i.situacao = 'A'\n"
               "   and t.situacao = 'A'\n"
               "   and pr.codigo_produto = :codigo_produto\n"
               "   and t.id_linha_producao = :id_linha_producao\n") +
           QString::fromLatin1(kFiltroProcesso) +
           QStringLiteral(
               "   and nvl(korva_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp,"
               "lp.id_linha_producao,'I'),1) = 1\n") +
           QString::fromLatin1(kControleProducao) +
           QStringLiteral(
               " order by t.prioridade, i.prioridade_producao, "
               "nvl(trunc(i.Data_Etiqueta), trunc(SYSDATE))");
}

// Each order listed in key 9 appears once per matching item. Because the item selection is a left
// join, an order without a matching item still appears, with null item columns. The second branch
// applies "rownum = 1" to the whole selection of non-selectable lines, which is already sorted by
// order priority and item priority. That branch therefore contributes at most one item across all
// the orders in key 9.
QString Q_OrdemProducao() {
    // A line that lets the operator choose the order keeps every open item; any other line
    // books against the first item only.
    return QStringLiteral(
               "select /*PRG# 4902*/ t.id_tabela_pcp,\n"
               "       t.id_tabela_pcp || ' - ' || t.descricao descricao, t.operacao, it.*\n"
               "  from korva_pcp.tabela_pcp t\n"
               "  left join (select * from (\n") +
           itensDaOrdem("   and nvl(lp.permite_selecionar_op,0) = 1\n") +
           QStringLiteral(
               "       ) union all\n"
               "       select * from (\n") +
           itensDaOrdem("   and nvl(lp.permite_selecionar_op,0) = 0\n") +
           QStringLiteral(
               "       ) where rownum = 1) it on it.id_tabela_pcp_item = t.id_tabela_pcp\n"
               " where t.id_tabela_pcp in (select numero from korva.clausula_in where chave = 9)\n"
               "   and nvl(korva_pcp.pkg_linha_producao.visualizaOpTurno(t.id_tabela_pcp,"
               "t.id_linha_producao,'I'),1) = 1\n"
               " order by t.prioridade, it.prioridade_producao");
}

// Loads everything the label and the weighing checks need for one product. The item subquery is
// restricted to one item of one order. Because it is left joined, a product with no matching item
// still returns its product columns, and the order columns come back null.
QString Q_DetalhesProduto() {
    // The last test uses the order's origin when the item is found and the product line's origin
    // otherwise. Quantity includes the item's tolerance: 100 at 5% becomes 105. Validity counts
    // from the label date under the default 'E', otherwise from the slaughter date. limite_peso
    // with a 20 kg gross weight works out as follows: origin 'T' gives 2; with an item, the item's
    // minimum is used if set, else 20 less its percentage (5% gives 19); without an item it gives
    // 6. EXIGE_ETIQUETA_INTERNA is 1 only for operation 'P'.
    return QStringLiteral(
        "select /*PRG# 4902*/ distinct p.sequencial_produto, p.codigo_produto, p.descricao,\n"
        "       p.codigo_barra, p.id_embalagem, p.permite_peso_padrao, p.tipo_peso_padrao,\n"
        "       nvl(p.quantidade_embalagem,0) quantidade_embalagem,\n"
        "       nvl(p.embalagem_individual,0) embalagem_individual,\n"
        "       nvl(p.embalagem_coletiva,0) embalagem_coletiva, p.especie_volume,\n"
        "       p.peso_liquido, nvl(p.peso_bruto,0) peso_bruto, p.tipo_classificacao,\n"
        "       p.utiliza_gancheira, p.tara_gancheira, p.tara_carretilha,\n"
        "       p.valida_producao_peso_padrao, p.variacao_peso_padrao_minimo,\n"
        "       p.variacao_peso_padrao_maximo, m.id_layout_exp, l.origem,\n"
        "       op.id_tabela_pcp, op.id_item_tabela_pcp, op.id_ordem_venda, op.data_producao,\n"
        "       op.operacao, nvl(op.qtd_minima_pecas,0) qtd_minima_pecas,\n"
        "       nvl(op.qtd_maxima_pecas,0) qtd_maxima_pecas, op.quantidade_produzir,\n"
        "       nvl(op.dias_validade, p.dias_validade) dias_validade,\n"
        "       nvl(op.tipo_unidade_medida,'U') tipo_unidade_medida,\n"
        "       nvl(op.limite_minimo_peso,0) limite_minimo_peso,\n"
        "       nvl(op.limite_maximo_peso,0) limite_maximo_peso, op.numero_lote,\n"
        "       op.operacao_lote, op.id_parametro_lote,\n"
        "       nvl(op.tara_ordem_producao,0) tara_ordem_producao,\n"
        "       nvl(op.id_idioma, le.id_idioma) id_idioma, op.data_etiqueta,\n"
        "       nvl(op.imprime_validade,1) imprime_validade,\n"
        "       op.tara_embalagem tara_embalagem_Ordem, op.data_abate, op.dias_congelamento,\n"
        "       op.sexo, le.ativo, op.LOTE_ABATE_ETIQUETA,\n"
        "       decode(nvl(p.calcula_validade_sobre,'E'), 'E',\n"
        "              op.data_etiqueta + nvl(op.dias_validade, p.dias_validade),\n"
        "              op.data_abate + nvl(op.dias_validade, p.dias_validade)) data_validade,\n"
        "       case when nvl(p.peso_bruto,0) = 0 then 0\n"
        "            when l.origem = 'T' then p.peso_bruto - (p.peso_bruto * 90 / 100)\n"
        "            when op.id_item_tabela_pcp is not null then\n"
        "                 nvl(op.limite_minimo_peso, p.peso_bruto -\n"
        "                     (p.peso_bruto * nvl(op.percentual_variacao_embalagem,0) / 100))\n"
        "            else p.peso_bruto - (p.peso_bruto * 70 / 100) end limite_peso,\n"
        "       case when op.operacao = 'P' and (nvl(p.exige_etiqueta_interna,0) = 1\n"
        "                 or nvl(op.exige_etiqueta_destino,0) = 1) then 1 else 0 end\n"
        "            EXIGE_ETIQUETA_INTERNA\n"
        "  from korva_ven.produto p\n"
        "  join korva_ven.linha l on l.sequencial_linha = p.sequencial_linha\n"
        "  join korva_mat.material m on m.codigo_material = p.codigo_material\n"
        "  left join korva_ven.layout_exp le on le.id_layout_exp = m.id_layout_exp\n"
        "  left join (select i.id_tabela_pcp, i.id_item_tabela_pcp, i.sequencial_produto,\n"
        "                    t.origem, t.operacao, pl.numero_lote, pl.operacao operacao_lote,\n"
        "                    i.quantidade_produzir + ((i.quantidade_produzir *\n"
        "                        nvl(i.tolerancia,0))/100) quantidade_produzir,\n"
        "                    nvl(t.id_ordem_venda, i.id_ordem_venda) id_ordem_venda,\n"
        "                    nvl(t.lote_abate_etiqueta,0) LOTE_ABATE_ETIQUETA,\n"
        "                    d.exige_etiqueta_interna exige_etiqueta_destino,\n"
        "                    i.data_producao, i.qtd_minima_pecas, i.qtd_maxima_pecas,\n"
        "                    i.dias_validade, i.tipo_unidade_medida, i.limite_minimo_peso,\n"
        "                    i.limite_maximo_peso, i.percentual_variacao_embalagem,\n"
        "                    i.id_parametro_lote, i.tara_ordem_producao, i.id_idioma,\n"
        "                    i.data_etiqueta, i.imprime_validade, i.tara_embalagem,\n"
        "                    i.data_abate, i.dias_congelamento, i.sexo\n"
        "               from korva_pcp.item_tabela_pcp i\n"
        "               join korva_pcp.tabela_pcp t on t.id_tabela_pcp = i.id_tabela_pcp\n"
        "               left join korva_pcp.parametro_lote pl\n"
        "                 on pl.id_parametro_lote = i.id_parametro_lote\n"
        "               left join korva_ven.ordem_venda ov\n"
        "                 on ov.id_ordem_venda = nvl(t.id_ordem_venda, i.id_ordem_venda)\n"
        "               left join korva_pec.destino_abate d\n"
        "                 on d.id_destino_abate = ov.id_destino_abate\n"
        "              where i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        "                and t.id_tabela_pcp = :ordem_producao) op\n"
        "    on op.sequencial_produto = p.sequencial_produto\n"
        " where p.codigo_produto = :codigo_produto\n"
        "   and nvl(op.origem, l.origem) = :origem");
}

// Works out the packaging weights of a product, optionally for one order item. The item is a left
// join on :id_item_tabela_pcp, so with no match every item column is null and the packaging's own
// values are used.
QString Q_Tara() {
    // peso_embalagem is the item's tare when it is set and nonzero, else the packaging's weight.
    // tara_embalagem is the item's stored tare when it is not null. Otherwise it is
    // peso_bruto_produto for :p_qtd_pc pieces less that same peso_embalagem. tara_embalagem_prg
    // adds the item's two tares, each counted as 0 when null. tara_total calls peso_bruto_produto
    // with 0 in place of the order tare.
    return QStringLiteral(
        "select /*PRG# 4902*/ nvl(emb.utiliza_embalagem_plastica,0) utiliza_embalagem_plastica,\n"
        "       nvl(emb.peso_embalagem_plastica,0) peso_embalagem_plastica,\n"
        "       decode(nvl(i.tara_ordem_producao,0), 0, emb.peso, i.tara_ordem_producao)\n"
        "           peso_embalagem,\n"
        "       emb.quantidade_embalagem, emb.embalagem_individual, emb.embalagem_coletiva,\n"
        "       nvl(i.tara_embalagem,0) + nvl(i.tara_ordem_producao,0) tara_embalagem_prg,\n"
        "       nvl(i.tara_embalagem,\n"
        "           korva_ven.peso_bruto_produto(P.Sequencial_Produto,0, :p_qtd_pc, 1, "
        "i.tara_ordem_producao)\n"
        "           - decode(nvl(i.tara_ordem_producao,0), 0, emb.peso, i.tara_ordem_producao))\n"
        "           tara_embalagem,\n"
        "       korva_ven.peso_bruto_produto(P.Sequencial_Produto,0, :p_qtd_pc, 1,0 ) "
        "tara_total\n"
        "  from korva_ven.produto p\n"
        "  left join korva_ven.embalagem emb on emb.id_embalagem = p.id_embalagem\n"
        "  left join korva_pcp.item_tabela_pcp i\n"
        "    on i.sequencial_produto = p.sequencial_produto\n"
        "   and i.id_item_tabela_pcp = :id_item_tabela_pcp\n"
        " where p.codigo_produto = :codigo_produto");
}

// Records one produced box in korva_pcp.lote_entrada. The id is bound by the caller, since the
// text draws no sequence. Several columns are fixed: packaging type '1', production 1, and not
// reversed, not a second copy and not released. The creating user is the session user. The four
// bar and container columns are always 0.
QString Q_InsereLoteEntrada() {
    // A :peso_padrao_real or :id_processo of 0 is stored as null, so callers pass 0 for "none"
    // rather than binding a null.
    return QStringLiteral(
        "insert /*PRG# 4902*/ into korva_pcp.lote_entrada\n"
        "  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,\n"
        "   tipo_movimento, especie_movimento, data_validade, quantidade, tipo_embalagem,\n"
        "   tara_total, estorno, segunda_via, liberado, producao, reprocessamento, reimpressao,\n"
        "   codigo_almoxarifado, tara_embalagem, tara_caixa, data_etiqueta, usuario_criacao,\n"
        "   id_idioma, data_impressa, sexo, origem, nome_terminal, id_tabela_pcp,\n"
        "   id_item_tabela_pcp, id_parametro_lote, id_linha_producao, codigo_sif,\n"
        "   utiliza_processo_producao, peso_recipiente, qtde_vara, tara_total_vara,\n"
        "   id_ordem_venda, data_abate, peso_padrao_real, id_processo)\n"
        "values\n"
        "  (:id_lote_entrada, :numero_caixa, :data_producao, :sequencial_produto, :peso,\n"
        "   :tipo_movimento, :especie_movimento, :data_validade, :quantidade, '1',\n"
        "   :tara_total, 0, 0, 0, 1, :reprocessamento, :reimpressao,\n"
        "   :codigo_almoxarifado, :tara_embalagem, :tara_caixa, :data_etiqueta, user,\n"
        "   :id_idioma, :data_impressa, :sexo, :origem, :nome_terminal, :id_tabela_pcp,\n"
        "   :id_item_tabela_pcp, :id_parametro_lote, :id_linha_producao, :codigo_sif,\n"
        "   0, 0, 0, 0,\n"
        "   :id_ordem_venda, :data_abate, decode(:peso_padrao_real,0,null,:peso_padrao_real),\n"
        "   decode(:id_processo,0,null,:id_processo))");
}

// Logs one controller reading with its raw text and error message. The row id is caller-bound. The
// creation time comes from the server clock (sysdate) and the creating user from the session, so
// neither can be set from the station.
QString Q_InsereProducao_Automatica() {
    // :id_lote_entrada and :id_pre_etiqueta link the log row to the box and the pre-label it
    // produced, when there is one.
    return QStringLiteral(
        "insert into korva_pcp.producao_automatica\n"
        "  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada,\n"
        "   data_producao, data_criacao, usuario_criacao, string_plc, mensagem_erro,\n"
        "   id_tabela_pcp)\n"
        "values\n"
        "  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada,\n"
        "   :data_producao, sysdate, user, :string_plc, :mensagem_erro, :id_tabela_pcp)");
}

// When :layout_reprocesso is 'S', the item's reprocessing layout is used in every place the layout
// is read; any other value selects the normal layout. If the product has several items in the
// order, one row comes back per item that names a layout. ativo is null when the layout row itself
// is missing.
QString Q_Layout_Ordem() {
    // Only an item that names a layout answers, so that an item without one falls back to the
    // material's layout instead of printing without any.
    return QStringLiteral(
        "select /*PRG# 4902*/ decode(:layout_reprocesso,'S', i.id_layout_exp_reprocesso, "
        "i.id_layout_exp) id_layout_exp,\n"
        "       i.id_idioma, i.id_layout_exp_reprocesso, le.ativo\n"
        "  from korva_pcp.item_tabela_pcp i\n"
        "  join korva_ven.produto p on p.sequencial_produto = i.sequencial_produto\n"
        "  left join korva_ven.layout_exp le\n"
        "    on le.id_layout_exp = decode(:layout_reprocesso,'S', i.id_layout_exp_reprocesso, "
        "i.id_layout_exp)\n"
        " where p.codigo_produto = :codigo_produto\n"
        "   and i.id_tabela_pcp = :id_tabela_pcp\n"
        "   and decode(:layout_reprocesso,'S', i.id_layout_exp_reprocesso, i.id_layout_exp) "
        "is not null");
}

// The material's layout for a product, used when Q_Layout_Ordem finds none. All joins are inner,
// so a product without material or without a layout row returns no row.
QString Q_Layout() {
    return QStringLiteral(
        "select /*PRG# 4902*/ M.ID_LAYOUT_EXP, L.ID_IDIOMA, L.ATIVO\n"
        "  from KORVA_VEN.PRODUTO P, KORVA_MAT.MATERIAL M, KORVA_VEN.LAYOUT_EXP L\n"
        " where M.CODIGO_MATERIAL = P.CODIGO_MATERIAL\n"
        "   and L.ID_LAYOUT_EXP = M.ID_LAYOUT_EXP\n"
        "   and P.CODIGO_PRODUTO = :CODIGO_PRODUTO");
}

// Lists the station's default scale items, each with the 0-based index of its connection. A
// connection is the serial port when one is set. Otherwise it is the IP, followed by ":" and the
// IP port when that is set; IP h with port 9100 gives "h:9100".
QString Q_Balanca() {
    // TMP numbers the distinct connections of the station, ordered by serial port, then IP port,
    // then IP. ROWNUM is taken over the already ordered X, so "ROWNUM -1" counts from 0 in that
    // order. Each default item is then matched to its connection's index through the same
    // port-or-IP expression, so both sides must keep that expression identical.
    return QStringLiteral(
        "SELECT PB.DESCRICAO_BALANCA, B.ID_BALANCA, PB.ID_PARAMETRO_BALANCA_ITEM, PB.PORTA,\n"
        "       PB.ID_PARAMETRO_BALANCA, TMP.INDICE, PB.PADRAO, P.CODIGO_EMPRESA,\n"
        "       B.NOME_MODELO_BALANCA\n"
        "  FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM PB, KORVA_PCP.BALANCA B,\n"
        "       KORVA_PCP.PARAMETRO_BALANCA P,\n"
        "       (SELECT ROWNUM -1 INDICE, X.PORTA\n"
        "          FROM (SELECT NVL(PBI.PORTA, PBI.IP || DECODE(PBI.IP_PORTA, NULL, NULL,\n"
        "                       ':' || PBI.IP_PORTA)) PORTA,\n"
        "                       MIN(PBI.PORTA) PORTA_SERIAL, MIN(PBI.IP_PORTA) IP_PORTA,\n"
        "                       MIN(PBI.IP) IP\n"
        "                  FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM PBI,\n"
        "                       KORVA_PCP.PARAMETRO_BALANCA PPB\n"
        "                 WHERE PBI.ID_PARAMETRO_BALANCA = PPB.ID_PARAMETRO_BALANCA\n"
        "                   AND PPB.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "                   AND PPB.ESTACAO = :NOME_ESTACAO\n"
        "                 GROUP BY NVL(PBI.PORTA, PBI.IP || DECODE(PBI.IP_PORTA, NULL, NULL,\n"
        "                          ':' || PBI.IP_PORTA))\n"
        "                 ORDER BY PORTA_SERIAL, IP_PORTA, IP) X) TMP\n"
        " WHERE PB.ID_BALANCA = B.ID_BALANCA\n"
        "   AND PB.PADRAO = 1\n"
        "   AND PB.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA\n"
        "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "   AND P.ESTACAO = :NOME_ESTACAO\n"
        "   AND NVL(PB.PORTA, PB.IP || DECODE(PB.IP_PORTA, NULL, NULL, ':' || PB.IP_PORTA))\n"
        "       = TMP.PORTA\n"
        " ORDER BY PB.PADRAO DESC");
}

// Numbers the station's distinct serial ports from 0, each with the lowest scale item id on it.
// Items without a serial port fall into one null group, which Oracle's ascending sort places last.
// This index is taken over the serial port alone, while Q_Balanca's index is taken over the
// port-or-IP key.
QString Q_ListaBalanca() {
    return QStringLiteral(
        "SELECT ROWNUM -1 INDICE, TMP.PORTA, TMP.ID_PARAMETRO_BALANCA_ITEM\n"
        "  FROM (SELECT PBI.PORTA, MIN(PBI.ID_PARAMETRO_BALANCA_ITEM) ID_PARAMETRO_BALANCA_ITEM\n"
        "          FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM PBI, KORVA_PCP.PARAMETRO_BALANCA PB\n"
        "         WHERE PBI.ID_PARAMETRO_BALANCA = PB.ID_PARAMETRO_BALANCA\n"
        "           AND PB.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "           AND PB.ESTACAO = :NOME_ESTACAO\n"
        "         GROUP BY PBI.PORTA\n"
        "         ORDER BY PBI.PORTA) TMP");
}

// Loads one production line's settings, including the automation host and port and the weighing
// timeout. The line must be active, use the automated conveyor and belong to a permitted company.
QString Q_LinhaProducao() {
    // The usuario_linha_producao condition requires only that the session user has some row there,
    // trimmed of spaces. "rownum = 1" keeps one row out of the repeats that the user's several
    // rows produce. An unknown or filtered line returns no row.
    return QStringLiteral(
        "select /*PRG# 4902*/ l.id_linha_producao, l.codigo_empresa, l.descricao,\n"
        "       l.codigo_almoxarifado_producao, l.fornecedor_esteira_automat,\n"
        "       l.utiliza_esteira_automatizada, l.id_layout_pre_etq_produto,\n"
        "       l.id_layout_pre_etq_quantidade, l.tipo_processo, l.codigo_fabrica,\n"
        "       l.desativar_controle_pc_produz, l.permite_selecionar_op,\n"
        "       l.lote_abate_etiqueta_op_destino, l.informar_qtde_pecas,\n"
        "       l.possui_etapas_producao, l.localiza_op_said_prod_codbarra,\n"
        "       l.identifica_produto_produzir, l.permite_alt_dt_impres_sd_prd,\n"
        "       l.id_layout_etq_entrada_desossa, l.id_layout_pre_etq_erro,\n"
        "       l.imprime_etiqueta_erro, l.timeout_pesagem, l.host_automatizacao,\n"
        "       l.port_automatizacao\n"
        "  from korva_pcp.linha_producao l, korva_fis.empresa e,\n"
        "       korva_pcp.usuario_linha_producao u\n"
        " where e.codigo_empresa = l.codigo_empresa\n"
        "   and l.codigo_empresa in (select ep.codigo_empresa from korva.empresas_permitidas "
        "ep)\n"
        "   and l.ativa = 1\n"
        "   and l.utiliza_esteira_automatizada = 1\n"
        "   and u.usuario = trim(user)\n"
        "   and l.id_linha_producao = :id_linha_producao\n"
        "   and rownum = 1");
}

// Worked through with numbers: 100 raw pieces at factor 2 give 200. Subtract 50 boxes of this
// product. Subtract 30 boxes of a group sibling whose factor is 3, which makes 10, and then 20
// once multiplied by the item's factor 2. Subtract a family whose largest other product counts 40.
// The result is 200 − (50 + 20 + 40) = 90. A sibling factor of null or 0 divides by 1. The result
// is rounded to two decimals and goes negative once more is produced than allowed. An unmatched
// item or product returns no row.
QString Q_ValidarEtiqueta() {
    // The pieces still allowed for the order item: the raw material's pieces that entered the
    // order (deboning weighings of the order on deboning lines, and classified carcasses of
    // the item on slaughter lines that its destination accepts), converted by the item's
    // traceability factor, less the pieces already produced of the product, of the other
    // products of its group (each by its own factor) and of its composition families. The
    // products of one composition family are cut from the same pieces, so a family counts the
    // largest sum among its other products once, and the product's families add up.
    return QStringLiteral(
        "select /*PRG# 8214*/ round(\n"
        "         (nvl((select sum(pd.quantidade_pecas)\n"
        "                 from korva_pcp.pesagem_desossa pd\n"
        "                 join korva_pcp.linha_producao lp\n"
        "                   on lp.id_linha_producao = pd.id_linha_producao\n"
        "                where pd.id_tabela_pcp = it.id_tabela_pcp\n"
        "                  and lp.tipo_processo = 'D'\n"
        "                  and nvl(pd.estorno,0) = 0\n"
        "                  and (not exists (select 1\n"
        "                                     from korva_pcp.grupo_produto_desossa_item gi\n"
        "                                     join korva_pcp.grupo_materia_prima_desossa gm\n"
        "                                       on gm.id_grupo_produto_desossa =\n"
        "                                          gi.id_grupo_produto_desossa\n"
        "                                    where gi.sequencial_produto = pr.sequencial_produto)\n"
        "                       or pd.sequencial_produto in\n"
        "                          (select gm.sequencial_produto_mp\n"
        "                             from korva_pcp.grupo_produto_desossa_item gi\n"
        "                             join korva_pcp.grupo_materia_prima_desossa gm\n"
        "                               on gm.id_grupo_produto_desossa =\n"
        "                                  gi.id_grupo_produto_desossa\n"
        "                            where gi.sequencial_produto = pr.sequencial_produto))), 0)\n"
        "        + nvl((select sum(cc.quantidade_pecas)\n"
        "                 from korva_pec.carcaca_classificacao cc\n"
        "                 join korva_pcp.linha_producao lp\n"
        "                   on lp.id_linha_producao = cc.id_linha_producao\n"
        "                 left join korva_ven.ordem_venda ov\n"
        "                   on ov.id_ordem_venda = nvl(t.id_ordem_venda, it.id_ordem_venda)\n"
        "                 left join korva_pec.destino_abate d\n"
        "                   on d.id_destino_abate = ov.id_destino_abate\n"
        "                where cc.id_item_tabela_pcp = it.id_item_tabela_pcp\n"
        "                  and lp.tipo_processo = 'M'\n"
        "                  and nvl(cc.estorno,0) = 0\n"
        "                  and ((ov.id_ordem_venda is not null\n"
        "                        and ((d.modelo_rastreabilidade = 'N'\n"
        "                              and cc.resultado_classificacao in ('EX','NR'))\n"
        "                          or (d.modelo_rastreabilidade in ('S','B')\n"
        "                              and cc.resultado_classificacao = 'EX')))\n"
        "                    or (ov.id_ordem_venda is null\n"
        "                        and exists (select 1 from korva_pec.destino_abate dm\n"
        "                                     where dm.mercado_interno = 1\n"
        "                                       and dm.tipo_destino = 'D')))), 0))\n"
        "         * nvl(it.fator_rastreabilidade_desossa,1)\n"
        "       - (nvl((select sum(le.quantidade) from korva_pcp.lote_entrada le\n"
        "                where le.id_tabela_pcp = it.id_tabela_pcp\n"
        "                  and le.sequencial_produto = pr.sequencial_produto\n"
        "                  and nvl(le.estorno,0) = 0), 0)\n"
        "          + nvl((select sum(le.quantidade / decode(nvl(io.fator_rastreabilidade_desossa,"
        "0),0,1,\n"
        "                                                io.fator_rastreabilidade_desossa))\n"
        "                   from korva_pcp.lote_entrada le\n"
        "                   join korva_pcp.item_tabela_pcp io\n"
        "                     on io.id_item_tabela_pcp = le.id_item_tabela_pcp\n"
        "                  where le.id_tabela_pcp = it.id_tabela_pcp\n"
        "                    and le.sequencial_produto <> pr.sequencial_produto\n"
        "                    and nvl(le.estorno,0) = 0\n"
        "                    and le.sequencial_produto in\n"
        "                        (select g2.sequencial_produto\n"
        "                           from korva_pcp.grupo_produto_desossa_item g1\n"
        "                           join korva_pcp.grupo_produto_desossa_item g2\n"
        "                             on g2.id_grupo_produto_desossa = "
        "g1.id_grupo_produto_desossa\n"
        "                          where g1.sequencial_produto = pr.sequencial_produto)), 0)\n"
        "            * nvl(it.fator_rastreabilidade_desossa,1)\n"
        "          + nvl((select sum((select max(nvl((select sum(le.quantidade)\n"
        "                                             from korva_pcp.lote_entrada le\n"
        "                                            where le.id_tabela_pcp = it.id_tabela_pcp\n"
        "                                              and le.sequencial_produto =\n"
        "                                                  fp2.sequencial_produto\n"
        "                                              and nvl(le.estorno,0) = 0), 0))\n"
        "                               from korva_pcp.familia_composicao_produto fp2\n"
        "                              where fp2.id_familia_composicao =\n"
        "                                    fp.id_familia_composicao\n"
        "                                and fp2.sequencial_produto <> pr.sequencial_produto))\n"
        "                   from korva_pcp.familia_composicao_produto fp\n"
        "                  where fp.sequencial_produto = pr.sequencial_produto),\n"
        "                0)), 2) QUANTIDADE_PC_RESTANTE\n"
        "  from korva_pcp.item_tabela_pcp it\n"
        "  join korva_pcp.tabela_pcp t on t.id_tabela_pcp = it.id_tabela_pcp\n"
        "  join korva_ven.produto pr on pr.sequencial_produto = it.sequencial_produto\n"
        " where it.id_item_tabela_pcp = :ID_ITEM_TABELA_PCP\n"
        "   and pr.codigo_produto = :CODIGO_PRODUTO");
}

// Reads the slaughter destination of an order's item and its lot-separation settings. The sales
// order comes from the item first and from the order header second. All joins are inner, so an
// item without a sales order or destination returns no row.
QString Q_DestinoOP() {
    // quantidade_produzir is taken as it stands for unit 'P'. Any other unit is multiplied by the
    // product's net weight, so 10 at 2.5 gives 25.
    return QStringLiteral(
        "select d.id_destino_abate, d.sigla, d.utiliza_separacao_lote, d.qtde_maxima_kg_lote,\n"
        "       d.formatacao_lote, d.tempo_parada_lote, d.coleta_primeira_caixa_lote,\n"
        "       d.coleta_aleatoria_caixa_lote, d.qtde_caixa_coleta_lote,\n"
        "       d.coleta_ultima_caixa_lote, d.utiliza_coleta_lote, t.id_familia,\n"
        "       decode(it.tipo_unidade_medida, 'P' , it.quantidade_produzir, "
        "it.quantidade_produzir * pr.peso_liquido  ) quantidade_produzir,\n"
        "       d.controle_lote_por_op\n"
        "  from korva_pec.destino_abate d, korva_ven.ordem_venda ov,\n"
        "       korva_pcp.item_tabela_pcp it, korva_pcp.tabela_pcp t, korva_ven.produto pr\n"
        " where d.id_destino_abate = ov.id_destino_abate\n"
        "   and ov.id_ordem_venda = nvl(it.id_ordem_venda, t.id_ordem_venda)\n"
        "   and t.id_tabela_pcp = it.id_tabela_pcp\n"
        "   and pr.sequencial_produto = it.sequencial_produto\n"
        "   and t.id_tabela_pcp = :id_tabela_pcp\n"
        "   and it.sequencial_produto = :sequencial_produto");
}

// With :id_lote_separacao 0, the first branch returns the product's newest lot on :data_producao,
// the one with the highest id. With a nonzero id, the second branch returns that lot. Each branch
// yields at most one row, and none if no lot matches.
QString Q_LoteSeparacao() {
    // When no lot exists yet for the product on that date, the max is null and the 0 case returns
    // nothing. The caller then has to create the lot with Q_InsereLoteSeparacao.
    return QStringLiteral(
        "select l.* from korva_pcp.lote_separacao l\n"
        " where :id_lote_separacao = 0\n"
        "   and l.id_lote_separacao =\n"
        "       (select max(x.id_lote_separacao) from korva_pcp.lote_separacao x\n"
        "         where x.data_lote = :data_producao\n"
        "           and x.sequencial_produto = :sequencial_produto)\n"
        "union all\n"
        "select l.* from korva_pcp.lote_separacao l\n"
        " where l.id_lote_separacao = :id_lote_separacao");
}

// Counts the pre-labels of one separation lot that are marked as samples ('S'). It always returns
// one row, 0 when there are none.
QString Q_PreEtiquetaQtdAmostra() {
    // count(p.amostra) counts non-null values, and the 'S' condition already excludes nulls, so
    // this count equals the number of sample rows.
    return QStringLiteral(
        "select count(p.amostra) qtd_amostras\n"
        "  from korva_pcp.pre_etiqueta p\n"
        " where p.amostra = 'S'\n"
        "   and p.id_lote_separacao = :id_lote_separacao");
}

namespace {

// The pre-labels Q_PreEtiqueta looks at, under the alias given: created within one day from
// :DATA_PRODUCAO (the production day's start), in a separation lot, of a known product, and of
// the product, pre-label and order asked for (0 meaning any).
QString filtroPreEtiqueta(const QString& t) {
    // The text starts without "and" or "where", so the caller must put one of them before it. It
    // ends with a newline. The day window is a half-open interval: with :DATA_PRODUCAO at
    // midnight, it covers that midnight up to, but not including, the next one. Each of the three
    // ids set to 0 disables its own test.
    return QStringLiteral(
               "       %1.ID_LOTE_SEPARACAO is not null\n"
               "   and exists (select 1 from korva_ven.produto P%1\n"
               "                where P%1.SEQUENCIAL_PRODUTO = %1.SEQUENCIAL_PRODUTO)\n"
               "   and %1.DATA_CRIACAO >= :DATA_PRODUCAO\n"
               "   and %1.DATA_CRIACAO < :DATA_PRODUCAO + 1\n"
               "   and (:SEQUENCIAL_PRODUTO = 0 or %1.SEQUENCIAL_PRODUTO = :SEQUENCIAL_PRODUTO)\n"
               "   and (:ID_PRE_ETIQUETA = 0 or %1.ID_PRE_ETIQUETA = :ID_PRE_ETIQUETA)\n"
               "   and (:ID_TABELA_PCP = 0 or nvl(%1.ID_TABELA_PCP,0) = :ID_TABELA_PCP)\n")
        .arg(t);
}

}  // namespace

// When the caller asks for one pre-label by id, the first branch of U supplies it, provided it
// also passes the day, lot and product filter; the second branch is off. With id 0, the second
// branch supplies every filtered pre-label. Either way, U keeps the one row with the highest lot
// sequence and then the highest label sequence. No match returns no row.
QString Q_PreEtiqueta() {
    // Only the first row is read: the newest box of the newest lot, with the totals of its lot
    // over the pre-labels asked for. The newest box is found first on its sort keys alone (one
    // pre-label asked for by its id is reached by that id), and the totals and texts are worked
    // out for that one row, over its lot only.
    const QString totalDoLote =
        QStringLiteral(
            "(select %1 from korva_pcp.pre_etiqueta X\n where X.ID_LOTE_SEPARACAO = "
            "T.ID_LOTE_SEPARACAO\n   and ") +
        filtroPreEtiqueta(QStringLiteral("X")) + QStringLiteral(")");
    // Each lot total is a subquery over the same filter, run under the alias X and limited to T's
    // lot. %1 is spliced twice, once for the total and once inside the average. T itself passes
    // that filter, so the count is at least 1 and the average never divides by zero. ETIQUETA
    // joins the product code padded to 9 digits with the pre-label id padded to 10.
    return QStringLiteral(
               "select T.*, S.DATA_LOTE,\n"
               "       %1 TOTAL_PESO_LIQUIDO,\n"
               "       %2 ULTIMA_SEQUENCIA,\n"
               "       %3 TOTAL_AMOSTRA_AUTOMATICA,\n"
               "       round(%1 / %4, 2) MEDIA_PESO_LIQUIDO,\n"
               "       decode(T.AMOSTRA,'S','Pesagem Selecionada para Amostra',null) "
               "DESCRICAO_AMOSTRA,\n"
               "       korva_pcp.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(S.DATA_LOTE, "
               "PR.CODIGO_PRODUTO,\n"
               "           S.SEQUENCIA_LOTE, D.FORMATACAO_LOTE) ETIQUETA_LOTE,\n"
               "       D.QTDE_MAXIMA_KG_LOTE, D.QTDE_CAIXA_COLETA_LOTE, PR.CODIGO_PRODUTO,\n"
               "       PR.DESCRICAO DESCRICAO_PRODUTO, to_char(T.DATA_CRIACAO,'HH24:MI') "
               "HORA_CRIACAO,\n"
               "       lpad(PR.CODIGO_PRODUTO,9,'0') || lpad(T.ID_PRE_ETIQUETA,10,'0') ETIQUETA\n"
               "  from (select * from (\n"
               "          select N.ID_PRE_ETIQUETA, NS.SEQUENCIA_LOTE, N.SEQUENCIA_ETIQUETA\n"
               "            from korva_pcp.pre_etiqueta N\n"
               "            join korva_pcp.lote_separacao NS\n"
               "              on NS.ID_LOTE_SEPARACAO = N.ID_LOTE_SEPARACAO\n"
               "           where :ID_PRE_ETIQUETA <> 0\n"
               "             and N.ID_PRE_ETIQUETA = :ID_PRE_ETIQUETA\n"
               "             and %5"
               "          union all\n"
               "          select N.ID_PRE_ETIQUETA, NS.SEQUENCIA_LOTE, N.SEQUENCIA_ETIQUETA\n"
               "            from korva_pcp.pre_etiqueta N\n"
               "            join korva_pcp.lote_separacao NS\n"
               "              on NS.ID_LOTE_SEPARACAO = N.ID_LOTE_SEPARACAO\n"
               "           where :ID_PRE_ETIQUETA = 0\n"
               "             and %5"
               "           order by 2 desc, 3 desc)\n"
               "         where rownum = 1) U\n"
               "  join korva_pcp.pre_etiqueta T on T.ID_PRE_ETIQUETA = U.ID_PRE_ETIQUETA\n"
               "  join korva_pcp.lote_separacao S on S.ID_LOTE_SEPARACAO = T.ID_LOTE_SEPARACAO\n"
               "  join korva_ven.produto PR on PR.SEQUENCIAL_PRODUTO = T.SEQUENCIAL_PRODUTO\n"
               "  left join korva_pcp.tabela_pcp OP on OP.ID_TABELA_PCP = T.ID_TABELA_PCP\n"
               "  left join korva_pcp.item_tabela_pcp IT\n"
               "    on IT.ID_TABELA_PCP = T.ID_TABELA_PCP\n"
               "   and IT.SEQUENCIAL_PRODUTO = T.SEQUENCIAL_PRODUTO\n"
               "  left join korva_ven.ordem_venda OV\n"
               "    on OV.ID_ORDEM_VENDA = nvl(IT.ID_ORDEM_VENDA, OP.ID_ORDEM_VENDA)\n"
               "  left join korva_pec.destino_abate D on D.ID_DESTINO_ABATE = "
               "OV.ID_DESTINO_ABATE")
        .arg(totalDoLote.arg(QStringLiteral("sum(X.PESO_LIQUIDO)")),
             totalDoLote.arg(QStringLiteral("max(X.SEQUENCIA_ETIQUETA)")),
             totalDoLote.arg(QStringLiteral("sum(X.AMOSTRA_AUTOMATICA)")),
             totalDoLote.arg(QStringLiteral("count(*)")), filtroPreEtiqueta(QStringLiteral("N")));
}

// Finds the line's orders scheduled for the production date whose product goes to the given
// destination and whose lot has not been closed. An order counts as open while none of its
// pre-labels for the product carry ultima_etiqueta_lote = 1.
QString Q_BuscaOPAtiva() {
    // peso_liquido sums only the pre-labels already placed in a separation lot. restante is the
    // lot maximum less that sum, so 500 − 320 = 180. It goes negative past the maximum and is null
    // when the destination sets no maximum. The order's quantity follows the same unit rule as
    // Q_DestinoOP.
    return QStringLiteral(
        "select t.id_tabela_pcp, t.id_tabela_pcp OP, t.descricao, t.prioridade,\n"
        "       t.data_fechamento, t.usuario_fechamento, t.data_encerramento,\n"
        "       t.situacao situacao_op,\n"
        "       decode(it.tipo_unidade_medida, 'P', it.quantidade_produzir,\n"
        "              it.quantidade_produzir * pr.peso_liquido) quantidade_produzir,\n"
        "       d.programado_op, d.qtde_maxima_kg_lote,\n"
        "       nvl((select sum(x.peso_liquido) from korva_pcp.pre_etiqueta x\n"
        "             where x.id_tabela_pcp = t.id_tabela_pcp\n"
        "               and x.sequencial_produto = it.sequencial_produto\n"
        "               and x.id_lote_separacao is not null), 0) peso_liquido,\n"
        "       d.qtde_maxima_kg_lote -\n"
        "       nvl((select sum(x.peso_liquido) from korva_pcp.pre_etiqueta x\n"
        "             where x.id_tabela_pcp = t.id_tabela_pcp\n"
        "               and x.sequencial_produto = it.sequencial_produto\n"
        "               and x.id_lote_separacao is not null), 0) restante\n"
        "  from korva_pcp.tabela_pcp t\n"
        "  join korva_pcp.item_tabela_pcp it on it.id_tabela_pcp = t.id_tabela_pcp\n"
        "  join korva_ven.produto pr on pr.sequencial_produto = it.sequencial_produto\n"
        "  join korva_ven.ordem_venda ov\n"
        "    on ov.id_ordem_venda = nvl(it.id_ordem_venda, t.id_ordem_venda)\n"
        "  join korva_pec.destino_abate d on d.id_destino_abate = ov.id_destino_abate\n"
        " where it.sequencial_produto = :sequencial_produto\n"
        "   and t.id_linha_producao = :id_linha_producao\n"
        "   and d.id_destino_abate = :id_destino_abate\n"
        "   and t.data_programacao = :data_producao\n"
        "   and not exists (select 1 from korva_pcp.pre_etiqueta u\n"
        "                    where u.id_tabela_pcp = t.id_tabela_pcp\n"
        "                      and u.sequencial_produto = it.sequencial_produto\n"
        "                      and u.ultima_etiqueta_lote = 1)");
}

// Creates a separation lot. Every column is bound by the caller, including the id, the sequence
// within the day and the initial state, since the text computes nothing.
QString Q_InsereLoteSeparacao() {
    return QStringLiteral(
        "insert into korva_pcp.lote_separacao\n"
        "  (id_lote_separacao, codigo_empresa, data_lote, sequencial_produto, sequencia_lote,\n"
        "   peso_limite_lote, peso_produzido, total_amostras, situacao)\n"
        "values\n"
        "  (:id_lote_separacao, :codigo_empresa, :data_lote, :sequencial_produto,\n"
        "   :sequencia_lote, :peso_limite_lote, :peso_produzido, :total_amostras, :situacao)");
}

// Rewrites a pre-label once it has been weighed and placed in a lot. This includes its sample
// marks, its creation time and whether it closes the lot. Only the row with :id_pre_etiqueta
// changes, and an unknown id updates nothing.
QString Q_AlteraPreEtiqueta() {
    return QStringLiteral(
        "update korva_pcp.pre_etiqueta\n"
        "   set peso_liquido = :peso_liquido,\n"
        "       tara = :tara,\n"
        "       pecas = :pecas,\n"
        "       id_lote_separacao = :id_lote_separacao,\n"
        "       data_criacao = :data_criacao,\n"
        "       sequencia_etiqueta = :sequencia_etiqueta,\n"
        "       amostra = :amostra,\n"
        "       amostra_automatica = :amostra_automatica,\n"
        "       user_separacao_amostra = :user_separacao_amostra,\n"
        "       data_separacao_amostra = :data_separacao_amostra,\n"
        "       ultima_etiqueta_lote = :ultima_etiqueta_lote,\n"
        "       id_tabela_pcp = :id_tabela_pcp\n"
        " where id_pre_etiqueta = :id_pre_etiqueta");
}

}  // namespace ConsultasLeitura

// Every query object is opened on the same connection name `banco`, so all of them run through
// that one connection. Q_Aux is the only member that gets no statement text in this constructor.
TConsultasLeitura::TConsultasLeitura(const QString& banco)
    : Q_DetalhesProduto(banco),
      Q_OrdemProducao(banco),
      Q_Prioridade_OP(banco),
      Q_OrdemProducaoDefault(banco),
      Q_InsereLoteEntrada(banco),
      Q_Tara(banco),
      Q_Aux(banco),
      Q_InsereProducao_Automatica(banco),
      Q_Layout_Ordem(banco),
      Q_Layout(banco),
      Q_Balanca(banco),
      Q_ListaBalanca(banco),
      Q_LinhaProducao(banco),
      Q_ValidarEtiqueta(banco),
      Q_DestinoOP(banco),
      Q_LoteSeparacao(banco),
      Q_PreEtiquetaQtdAmostra(banco),
      Q_PreEtiqueta(banco),
      Q_BuscaOPAtiva(banco),
      Q_InsereLoteSeparacao(banco),
      Q_AlteraPreEtiqueta(banco),
      Q_Parametros(banco) {
    namespace C = ConsultasLeitura;
    // Each text is built once here and then kept by its query object, so later runs only bind
    // parameters.
    Q_DetalhesProduto.setSql(C::Q_DetalhesProduto());
    Q_OrdemProducao.setSql(C::Q_OrdemProducao());
    Q_Prioridade_OP.setSql(C::Q_Prioridade_OP());
    Q_OrdemProducaoDefault.setSql(C::Q_OrdemProducaoDefault());
    Q_InsereLoteEntrada.setSql(C::Q_InsereLoteEntrada());
    Q_Tara.setSql(C::Q_Tara());
    Q_InsereProducao_Automatica.setSql(C::Q_InsereProducao_Automatica());
    Q_Layout_Ordem.setSql(C::Q_Layout_Ordem());
    Q_Layout.setSql(C::Q_Layout());
    Q_Balanca.setSql(C::Q_Balanca());
    Q_ListaBalanca.setSql(C::Q_ListaBalanca());
    Q_LinhaProducao.setSql(C::Q_LinhaProducao());
    Q_ValidarEtiqueta.setSql(C::Q_ValidarEtiqueta());
    Q_DestinoOP.setSql(C::Q_DestinoOP());
    Q_LoteSeparacao.setSql(C::Q_LoteSeparacao());
    Q_PreEtiquetaQtdAmostra.setSql(C::Q_PreEtiquetaQtdAmostra());
    Q_PreEtiqueta.setSql(C::Q_PreEtiqueta());
    Q_BuscaOPAtiva.setSql(C::Q_BuscaOPAtiva());
    Q_InsereLoteSeparacao.setSql(C::Q_InsereLoteSeparacao());
    Q_AlteraPreEtiqueta.setSql(C::Q_AlteraPreEtiqueta());
    // Q_Parametros takes the station screen's text rather than one of this thread's, so the screen
    // and the reading thread read the company parameters through the same statement.
    Q_Parametros.setSql(ConsultasEstacao::Q_Parametros());
}

// Returns the query set for connection `banco`, or a failure naming that connection when it is not
// registered.
platform::Result<std::unique_ptr<TConsultasLeitura>> CriaQuerys(const QString& banco) {
    // The check runs before any query object is constructed, so an unknown name creates no queries
    // at all.
    if (!platform::db::Connection::find(banco)) {
        return platform::Result<std::unique_ptr<TConsultasLeitura>>::failure(
            QStringLiteral("Unknown database: '%1'.").arg(banco));
    }
    // The unique_ptr becomes the success value of the Result through its implicit conversion.
    return std::make_unique<TConsultasLeitura>(banco);
}
