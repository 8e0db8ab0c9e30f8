/*
 * Builds the query that reads one station's peripheral parameters and copies the row it returns
 * into a TParametrizacaoPeriferico. montarSql joins the station row with an optional scale-item
 * row and that item's scale model. Column by column, a non-null item value wins over the station
 * or model value. The two public sql functions choose which variant of the statement to build.
 * CarregarParametrizacaoPeriferico binds company, station and item, opens the query and hands the
 * row to lerLinha, which reads every column by name through small typed readers. The aliases
 * produced in montarSql and the names read in lerLinha must stay in step.
 */
#include "peripherals/CarregarParametrizacao.h"

#include <QStringList>

#include "platform/db/Query.h"

namespace peripherals {

namespace {

// Columns of the scale that an item may set and that otherwise come from the station.
const char* const colunasItemOuEstacao[] = {"ARMAZENA_BUFFER",
                                            "BITS_DADOS",
                                            "BITS_PARADA",
                                            "BITS_SEGUNDOS",
                                            "CARACTER_ESTAB",
                                            "CARACTER_ZERADA",
                                            "CASAS_DECIMAIS_ARREDONDA_PESO",
                                            "CONTROLE_FLUXO",
                                            "FIM_STRING",
                                            "INICIO_STRING",
                                            "INTERVALO_PESO",
                                            "MASCARA_STRING_PESO",
                                            "NUMERO_DECIMAIS",
                                            "PARIDADE",
                                            "PORTA",
                                            "POSICOES_ESTAB",
                                            "POSICOES_PESO",
                                            "QUANTIDADE_VERIFICACAO_PESO",
                                            "SLEEP",
                                            "TAMANHO_STRING",
                                            "UTILIZA_ESTABILIZACAO_BALANCA",
                                            "VARIACAO_VERIFICACAO_PESO"};

// Columns of the station alone: readers, pH reader, printers, classification device, flags.
const char* const colunasEstacao[] = {"UTILIZA_ESTABILIZACAO_BALANCAO",
                                      "PORTA_LEITOR",
                                      "TIPO_LEITOR",
                                      "STRING_INICIO_LEITOR",
                                      "STRING_FIM_LEITOR",
                                      "BITS_SEGUNDOS_LEITOR",
                                      "BITS_DADOS_LEITOR",
                                      "BITS_PARADA_LEITOR",
                                      "PARIDADE_LEITOR",
                                      "CONTROLE_FLUXO_LEITOR",
                                      "ENVIAR_FEEDBACK_LEITOR_SERIAL",
                                      "ATIVA_LEITOR_2",
                                      "PORTA_LEITOR_2",
                                      "TIPO_LEITOR_2",
                                      "STRING_INICIO_LEITOR_2",
                                      "STRING_FIM_LEITOR_2",
                                      "BITS_SEGUNDOS_LEITOR_2",
                                      "BITS_DADOS_LEITOR_2",
                                      "BITS_PARADA_LEITOR_2",
                                      "PARIDADE_LEITOR_2",
                                      "CONTROLE_FLUXO_LEITOR_2",
                                      "ENV_FEEDBACK_LEITOR_SERIAL_2",
                                      "TAMANHO_STRING_LEITOR_2",
                                      "PORTA_LEITOR_PH",
                                      "TIPO_LEITOR_PH",
                                      "BITS_SEGUNDOS_LEITOR_PH",
                                      "BITS_DADOS_LEITOR_PH",
                                      "BITS_PARADA_LEITOR_PH",
                                      "PARIDADE_LEITOR_PH",
                                      "CONTROLE_FLUXO_LEITOR_PH",
                                      "UTILIZA_LEITOR_PH",
                                      "STRING_INICIO_LEITOR_PH",
                                      "STRING_FIM_LEITOR_PH",
                                      "TAMANHO_MEDICAO_PH",
                                      "POSICAO_INICIO_MEDICAO_PH",
                                      "NUMERO_DECIMAIS_MEDICAO_PH",
                                      "TAMANHO_STRING_LEITOR_PH",
                                      "USA_SPOOL_IMPRESSAO_ETIQUETA",
                                      "TERMINAL_SEM_PORTA_SERIAL",
                                      "UTILIZA_RFID",
                                      "EQUIP_CLAS_UTILIZA",
                                      "EQUIP_CLAS_CONFIRMACAO_AUTO",
                                      "EQUIP_CLAS_CARC_INI_STR",
                                      "EQUIP_CLAS_CARC_FIM_STR",
                                      "EQUIP_CLAS_PORTA",
                                      "EQUIP_CLAS_BITS_SEGUNDOS",
                                      "EQUIP_CLAS_BITS_DADOS",
                                      "EQUIP_CLAS_BITS_PARADA",
                                      "EQUIP_CLAS_PARIDADE",
                                      "EQUIP_CLAS_CONTROLE_FLUXO",
                                      "EQUIP_CLAS_INICIO_TOUCINHO",
                                      "EQUIP_CLAS_TAMANHO_TOUCINHO",
                                      "EQUIP_CLAS_INICIO_LOMBO",
                                      "EQUIP_CLAS_TAMANHO_LOMBO",
                                      "EQUIP_CLAS_INICIO_PCM",
                                      "EQUIP_CLAS_TAMANHO_PCM",
                                      "TROCAR_PROD_BALANCA_ZERADA",
                                      "PORTA_IMPRESSORA_1",
                                      "PORTA_IMPRESSORA_2",
                                      "TERMINAL_DIF"};

// Columns of the scale that an item may set and that otherwise come from the scale model.
const char* const colunasItemOuModelo[] = {"FORMA_ENVIO_PESO", "POSICAO_INICIO_SEQ_PESAGEM",
                                           "TAMANHO_SEQ_PESAGEM"};

// Chooses the row filter: one item by its id, the default item with ITEM_BALANCA still named in
// the text, or the default item with no ITEM_BALANCA parameter at all.
enum class Condicao { ItemEspecifico, ItemPadrao, ItemPadraoSemParametro };

// comColunasModelo adds the columns that fall back to the scale model; the condition adds the item
// filter after the station and company filter.
QString montarSql(bool comColunasModelo, Condicao condicao) {
    QStringList colunas;
    for (const char* c : colunasItemOuEstacao) {
        const QString nome = QString::fromLatin1(c);
        // For example "ARMAZENA_BUFFER" becomes "NVL(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER)
        // ARMAZENA_BUFFER". The item's value is used when it is not null, otherwise the station's,
        // and it comes back under the bare name that lerLinha reads.
        colunas << QStringLiteral("NVL(PBI.%1, P.%1) %1").arg(nome);
    }
    // A null model name falls back to the station's BALANCA column, and a null routine becomes
    // 'G'. Both happen when no item or model row is joined.
    colunas << QStringLiteral("NVL(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA")
            << QStringLiteral("NVL(B.ROTINA, 'G') ROTINA");
    // Station-only columns keep their own names, with no alias and no fallback.
    for (const char* c : colunasEstacao) {
        colunas << QStringLiteral("P.") + QString::fromLatin1(c);
    }
    // Item-only columns are null when the left join finds no item row, except TAMANHO_BUFFER,
    // which NVL turns into 0.
    colunas << QStringLiteral("PBI.COMANDO_LEITURA_BALANCA")
            << QStringLiteral("PBI.PROTOCOLO_CAPTURA_PESO") << QStringLiteral("PBI.COMUNICACAO")
            << QStringLiteral("PBI.id_parametro_balanca_item")
            << QStringLiteral("PBI.detectar_porta_serial") << QStringLiteral("PBI.IP")
            << QStringLiteral("PBI.IP_PORTA") << QStringLiteral("PBI.ID_PARAMETRO_BALANCA_ITEM")
            << QStringLiteral("NVL(PBI.TAMANHO_BUFFER,0) TAMANHO_BUFFER")
            << QStringLiteral("P.ID_PARAMETRO_BALANCA");
    // Only sqlParametrizacaoPeriferico asks for these columns. lerLinha reads FORMA_ENVIO_PESO and
    // the pesagem positions, so it needs this variant.
    if (comColunasModelo) {
        for (const char* c : colunasItemOuModelo) {
            const QString nome = QString::fromLatin1(c);
            // For example "FORMA_ENVIO_PESO" becomes "NVL(PBI.FORMA_ENVIO_PESO,
            // B.FORMA_ENVIO_PESO) FORMA_ENVIO_PESO", so the item's value overrides the model's.
            colunas << QStringLiteral("NVL(PBI.%1, B.%1) %1").arg(nome);
        }
    }
    // Both joins are LEFT JOINs, so a station with no item rows still yields one row with every
    // PBI and B column null. The model joins through the item's ID_BALANCA, so without an item row
    // no model values are available either.
    QString sql = QStringLiteral("SELECT /*ROTINASBALANCA*/ ") +
                  colunas.join(QStringLiteral(",\n       ")) +
                  QStringLiteral(
                      "\n  FROM KORVA_PCP.PARAMETRO_BALANCA P"
                      "\n  LEFT JOIN KORVA_PCP.PARAMETRO_BALANCA_ITEM PBI"
                      "\n    ON PBI.ID_PARAMETRO_BALANCA = P.ID_PARAMETRO_BALANCA"
                      "\n  LEFT JOIN KORVA_PCP.BALANCA B ON B.ID_BALANCA = PBI.ID_BALANCA"
                      "\n WHERE P.ESTACAO = :NOME_ESTACAO"
                      "\n   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA");
    // Each enum value appends exactly one filter; the station and company filter is always
    // present.
    switch (condicao) {
        case Condicao::ItemEspecifico:
            sql += QStringLiteral("\n   AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA");
            break;
        // NVL(PBI.PADRAO,1) = 1 keeps items marked default as well as the all-null row of a
        // station without items. The always-true ":ITEM_BALANCA = :ITEM_BALANCA" keeps the
        // parameter present, because CarregarParametrizacaoPeriferico binds ITEM_BALANCA in every
        // case.
        case Condicao::ItemPadrao:
            sql += QStringLiteral(
                "\n   AND NVL(PBI.PADRAO,1) = 1\n   AND :ITEM_BALANCA = :ITEM_BALANCA");
            break;
        // Same default-item filter without the parameter, so callers of sqlParametrosProducao bind
        // only NOME_ESTACAO and CODIGO_EMPRESA.
        case Condicao::ItemPadraoSemParametro:
            sql += QStringLiteral("\n   AND NVL(PBI.PADRAO,1) = 1");
            break;
    }
    return sql;
}

// Typed readers for the current row. Each converts the column value and narrows it to the record's
// field type.
std::int32_t inteiro(const platform::db::Query& q, const char* coluna) {
    return static_cast<std::int32_t>(q.field(QString::fromLatin1(coluna)).asInteger());
}

// Narrows to 16 bits for the record's int16 fields.
std::int16_t pequeno(const platform::db::Query& q, const char* coluna) {
    return static_cast<std::int16_t>(q.field(QString::fromLatin1(coluna)).asInteger());
}

double real(const platform::db::Query& q, const char* coluna) {
    return q.field(QString::fromLatin1(coluna)).asFloat();
}

QString texto(const platform::db::Query& q, const char* coluna) {
    return q.field(QString::fromLatin1(coluna)).asString();
}

// Port names are upper-cased before they are stored, so "com3" is kept as "COM3".
QString maiusculo(const platform::db::Query& q, const char* coluna) {
    return texto(q, coluna).toUpper();
}

// Keeps at most one character: "AB" gives "A", and an empty column gives an empty string.
QString primeiroCaracter(const platform::db::Query& q, const char* coluna) {
    return texto(q, coluna).left(1);
}

// Only exactly 1 counts as true; 0, 2 or any other value gives false.
bool igualUm(const platform::db::Query& q, const char* coluna) {
    return inteiro(q, coluna) == 1;
}

// Unknown or empty parity text becomes space parity (see paridadeDeTexto).
TParidadePeriferico paridade(const platform::db::Query& q, const char* coluna) {
    return paridadeDeTexto(texto(q, coluna));
}

// Unknown or empty text becomes no flow control (see controleFluxoDeTexto).
TControleFluxo fluxo(const platform::db::Query& q, const char* coluna) {
    return controleFluxoDeTexto(texto(q, coluna));
}

// Fills the record from the query's current row. It relies on the aliases from montarSql with
// model columns included.
void lerLinha(const platform::db::Query& q, TParametrizacaoPeriferico& p) {
    // Marks the record as loaded from the database, which distinguishes it from the defaults
    // returned when no row is found.
    p.Parametrizado = true;
    p.ArmazenaBuffer = igualUm(q, "ARMAZENA_BUFFER");
    p.Balanca = maiusculo(q, "NOME_MODELO_BALANCA");
    p.TipoRotinaBalanca = maiusculo(q, "ROTINA");
    p.PortaComunicacao = maiusculo(q, "PORTA");
    p.TempoEspera = inteiro(q, "SLEEP");
    p.CaracterEstab = primeiroCaracter(q, "CARACTER_ESTAB");
    p.CaracterOsc = primeiroCaracter(q, "CARACTER_ZERADA");
    p.MascaraStringPeso = texto(q, "MASCARA_STRING_PESO");
    p.UtilizaEstabilizacaoBalanca = inteiro(q, "UTILIZA_ESTABILIZACAO_BALANCA");
    p.UtilizaEstabilizacaoBalancao = inteiro(q, "UTILIZA_ESTABILIZACAO_BALANCAO");
    // Already 0 in SQL when no item row was joined.
    p.TamanhoBuffer = inteiro(q, "TAMANHO_BUFFER");
    p.TamanhoString = inteiro(q, "TAMANHO_STRING");
    p.NumeroDecimais = inteiro(q, "NUMERO_DECIMAIS");
    p.CaracterInicio = inteiro(q, "INICIO_STRING");
    p.CaracterFim = inteiro(q, "FIM_STRING");
    p.PosicoesInicioPeso = inteiro(q, "POSICOES_PESO");
    p.PosicoesInicioEstab = inteiro(q, "POSICOES_ESTAB");
    p.QuantidadeVerificacaoPeso = inteiro(q, "QUANTIDADE_VERIFICACAO_PESO");
    p.VariacaoVerificacaoPeso = static_cast<double>(inteiro(q, "VARIACAO_VERIFICACAO_PESO"));
    p.BitsSegundos = inteiro(q, "BITS_SEGUNDOS");
    p.BitsDados = inteiro(q, "BITS_DADOS");
    p.BitsParada = real(q, "BITS_PARADA");
    p.Paridade = paridade(q, "PARIDADE");
    p.ControleFluxo = fluxo(q, "CONTROLE_FLUXO");
    p.IntervaloPeso = inteiro(q, "INTERVALO_PESO");

    // Reader, second reader and pH reader settings come only from the station's columns.
    p.PortaComunicacaoLeitor = maiusculo(q, "PORTA_LEITOR");
    p.TipoLeitor = texto(q, "TIPO_LEITOR");
    p.StringInicioLeitor = texto(q, "STRING_INICIO_LEITOR");
    p.StringFimLeitor = texto(q, "STRING_FIM_LEITOR");
    p.BitsSegundosLeitor = inteiro(q, "BITS_SEGUNDOS_LEITOR");
    p.BitsDadosLeitor = inteiro(q, "BITS_DADOS_LEITOR");
    p.BitsParadaLeitor = real(q, "BITS_PARADA_LEITOR");
    p.ParidadeLeitor = paridade(q, "PARIDADE_LEITOR");
    p.ControleFluxoLeitor = fluxo(q, "CONTROLE_FLUXO_LEITOR");
    p.EnviarFeedBackLeitorSerial = inteiro(q, "ENVIAR_FEEDBACK_LEITOR_SERIAL");
    // These three come from the item, or otherwise from the scale model.
    p.FormaEnvioPeso = inteiro(q, "FORMA_ENVIO_PESO");
    p.PosicaoInicioIndicadorPesagem = inteiro(q, "POSICAO_INICIO_SEQ_PESAGEM");
    p.TamanhoIndicadorPesagem = inteiro(q, "TAMANHO_SEQ_PESAGEM");

    p.AtivaLeitor2 = inteiro(q, "ATIVA_LEITOR_2");
    p.PortaComunicacaoLeitor2 = maiusculo(q, "PORTA_LEITOR_2");
    p.TipoLeitor2 = texto(q, "TIPO_LEITOR_2");
    p.StringInicioLeitor2 = texto(q, "STRING_INICIO_LEITOR_2");
    p.StringFimLeitor2 = texto(q, "STRING_FIM_LEITOR_2");
    p.BitsSegundosLeitor2 = inteiro(q, "BITS_SEGUNDOS_LEITOR_2");
    p.BitsDadosLeitor2 = inteiro(q, "BITS_DADOS_LEITOR_2");
    p.BitsParadaLeitor2 = real(q, "BITS_PARADA_LEITOR_2");
    p.ParidadeLeitor2 = paridade(q, "PARIDADE_LEITOR_2");
    p.ControleFluxoLeitor2 = fluxo(q, "CONTROLE_FLUXO_LEITOR_2");
    p.EnviarFeedBackLeitorSerial2 = inteiro(q, "ENV_FEEDBACK_LEITOR_SERIAL_2");

    p.PortaComunicacaoLeitorPH = maiusculo(q, "PORTA_LEITOR_PH");
    p.TipoLeitorPH = texto(q, "TIPO_LEITOR_PH");
    p.BitsSegundosLeitorPH = inteiro(q, "BITS_SEGUNDOS_LEITOR_PH");
    p.BitsDadosLeitorPH = inteiro(q, "BITS_DADOS_LEITOR_PH");
    p.BitsParadaLeitorPH = real(q, "BITS_PARADA_LEITOR_PH");
    p.ParidadeLeitorPH = paridade(q, "PARIDADE_LEITOR_PH");
    p.ControleFluxoLeitorPH = fluxo(q, "CONTROLE_FLUXO_LEITOR_PH");
    p.TerminalPossuiLeitorPH = inteiro(q, "UTILIZA_LEITOR_PH");
    p.StringInicioLeitorPH = texto(q, "STRING_INICIO_LEITOR_PH");
    p.StringFimLeitorPH = texto(q, "STRING_FIM_LEITOR_PH");
    p.TamanhoMedicaoPH = inteiro(q, "TAMANHO_MEDICAO_PH");
    p.PosicaoInicioMedicaoPH = inteiro(q, "POSICAO_INICIO_MEDICAO_PH");
    p.NumeroDecimaisMedicaoPH = inteiro(q, "NUMERO_DECIMAIS_MEDICAO_PH");

    // Spool and automatic confirmation are true only when the column holds exactly 1.
    p.UsaSpoolImpressaoEtiqueta = igualUm(q, "USA_SPOOL_IMPRESSAO_ETIQUETA");
    p.TerminalSemPortaSerial = inteiro(q, "TERMINAL_SEM_PORTA_SERIAL");
    p.utilizaRFID = inteiro(q, "UTILIZA_RFID");
    p.EquipClasConfirmacaoAuto = igualUm(q, "EQUIP_CLAS_CONFIRMACAO_AUTO");
    p.EquipClasCarcIniStr = texto(q, "EQUIP_CLAS_CARC_INI_STR");
    p.EquipClasCarcFimStr = texto(q, "EQUIP_CLAS_CARC_FIM_STR");
    p.EquipClasPortaComunicacao = maiusculo(q, "EQUIP_CLAS_PORTA");
    p.EquipClasBitsSegundos = inteiro(q, "EQUIP_CLAS_BITS_SEGUNDOS");
    p.EquipClasBitsDados = inteiro(q, "EQUIP_CLAS_BITS_DADOS");
    p.EquipClasBitsParada = static_cast<double>(inteiro(q, "EQUIP_CLAS_BITS_PARADA"));
    p.EquipClasParidade = paridade(q, "EQUIP_CLAS_PARIDADE");
    p.EquipClasControleFluxo = fluxo(q, "EQUIP_CLAS_CONTROLE_FLUXO");
    // Classification-device field positions and lengths, read as 16-bit values.
    p.PosicaoInicialToucinho = pequeno(q, "EQUIP_CLAS_INICIO_TOUCINHO");
    p.TamanhoToucinho = pequeno(q, "EQUIP_CLAS_TAMANHO_TOUCINHO");
    p.PosicaoInicialLombo = pequeno(q, "EQUIP_CLAS_INICIO_LOMBO");
    p.TamanhoLombo = pequeno(q, "EQUIP_CLAS_TAMANHO_LOMBO");
    p.PosicaoCarneMagra = pequeno(q, "EQUIP_CLAS_INICIO_PCM");
    p.TamanhoCarneMagra = pequeno(q, "EQUIP_CLAS_TAMANHO_PCM");

    // Item-only scale settings. protocoloBalancaPrix and protocoloCapturaPeso are both filled from
    // the same PROTOCOLO_CAPTURA_PESO column.
    p.ComandoLeituraPrix = pequeno(q, "COMANDO_LEITURA_BALANCA");
    p.protocoloBalancaPrix = pequeno(q, "PROTOCOLO_CAPTURA_PESO");
    p.trocarProdBalancaZerada = pequeno(q, "TROCAR_PROD_BALANCA_ZERADA");
    p.protocoloCapturaPeso = pequeno(q, "PROTOCOLO_CAPTURA_PESO");
    p.portaImpressora1 = texto(q, "PORTA_IMPRESSORA_1");
    p.portaImpressora2 = texto(q, "PORTA_IMPRESSORA_2");
    p.balancaComunicacao = texto(q, "COMUNICACAO");
    p.balancaIP = texto(q, "IP");
    p.balancaIpPorta = pequeno(q, "IP_PORTA");
    p.terminalDIF = pequeno(q, "TERMINAL_DIF");
    p.detectar_porta_serial = pequeno(q, "DETECTAR_PORTA_SERIAL");
    p.id_parametro_balanca_item = real(q, "ID_PARAMETRO_BALANCA_ITEM");
    p.id_parametro_balanca = real(q, "ID_PARAMETRO_BALANCA");
}

}  // namespace

// true filters by ITEM_BALANCA; false takes the station's default item but still names
// ITEM_BALANCA.
QString sqlParametrizacaoPeriferico(bool itemEspecifico) {
    return montarSql(true, itemEspecifico ? Condicao::ItemEspecifico : Condicao::ItemPadrao);
}

// Default item, no model columns and no ITEM_BALANCA parameter.
QString sqlParametrosProducao() {
    return montarSql(false, Condicao::ItemPadraoSemParametro);
}

TParametrizacaoPeriferico CarregarParametrizacaoPeriferico(std::int32_t codigoEmpresa,
                                                           const QString& nomeEstacao,
                                                           std::int32_t itemBalanca) {
    TParametrizacaoPeriferico p;
    platform::db::Query q(QStringLiteral("Data_Base"));
    // itemBalanca 7 filters on PBI.ID_PARAMETRO_BALANCA_ITEM = 7. itemBalanca 0 selects the
    // default-item variant, where the bound 0 only satisfies the always-true comparison.
    q.setSql(sqlParametrizacaoPeriferico(itemBalanca != 0));
    q.setString(QStringLiteral("NOME_ESTACAO"), nomeEstacao);
    q.setInteger(QStringLiteral("CODIGO_EMPRESA"), codigoEmpresa);
    // Bound in both variants, which is why the default-item statement keeps the parameter.
    q.setInteger(QStringLiteral("ITEM_BALANCA"), itemBalanca);
    q.open();
    // Only the first row returned is copied; with no row, p keeps its defaults and Parametrizado
    // stays false.
    if (!q.isEmpty()) {
        lerLinha(q, p);
    }
    return p;
}

}  // namespace peripherals
