/*
 * Adds one station's peripheral rows: the scale models when the catalogue is empty, one parameter
 * row for the station, and two scale items under it. Fresh IDs come from the tables' current
 * maxima, so rows of stations seeded earlier stay untouched. The parameter row must be inserted
 * before the items that reference its ID.
 */
#include "server/DemoData.h"
#include "server/DemoPlant.h"

namespace server::demo {

// The peripheral parameters of one work station: a serial scale (default) and a TCP scale,
// the serial barcode reader, the label printer and the controller tags of the Asuan line.
// Serial ports carry COM names; the platform's serial layer maps them to devices.
void seedStation(const SqlExec& sql, const QString& station) {
    // The next free ID is max + 1, and coalesce makes it 1 on an empty table; a table holding IDs
    // up to 4 yields 5. The value is read as a floating-point number and passed straight to num().
    const double id =
        sql.scalar(QStringLiteral("SELECT coalesce(max(ID_PARAMETRO_BALANCA), 0) + 1 FROM "
                                  "KORVA_PCP.PARAMETRO_BALANCA"))
            .asFloat();
    // The two scale models are inserted only into an empty catalogue, so a second station reuses
    // IDs 1 and 2 instead of duplicating them. The items below refer to these fixed IDs.
    if (sql.scalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.BALANCA")).asInteger() == 0) {
        insertRow(sql, QStringLiteral("KORVA_PCP.BALANCA"),
                  {{"ID_BALANCA", num(1)},
                   {"NOME_MODELO_BALANCA", txt("TOLEDO 9091 SERIAL")},
                   {"ROTINA", txt("G")},
                   {"FORMA_ENVIO_PESO", num(0)}});
        insertRow(sql, QStringLiteral("KORVA_PCP.BALANCA"),
                  {{"ID_BALANCA", num(2)},
                   {"NOME_MODELO_BALANCA", txt("TOLEDO 9098 ETHERNET")},
                   {"ROTINA", txt("G")},
                   {"FORMA_ENVIO_PESO", num(0)}});
    }
    // In the station's row, the serial scale is on COM3 at 9600 baud, with 8 data bits, 1 stop bit
    // and no parity. The barcode reader is on COM4 with the same framing, and a carriage return
    // (character 13) ends each read.
    insertRow(sql, QStringLiteral("KORVA_PCP.PARAMETRO_BALANCA"),
              {{"ID_PARAMETRO_BALANCA", num(id)},
               {"CODIGO_EMPRESA", num(kDemoCompany)},
               {"ESTACAO", txt(station)},
               {"BALANCA", txt("TOLEDO 9091 SERIAL")},
               {"ARMAZENA_BUFFER", num(0)},
               {"BITS_DADOS", num(8)},
               {"BITS_PARADA", num(1)},
               {"BITS_SEGUNDOS", num(9600)},
               {"CARACTER_ESTAB", txt("E")},
               {"CARACTER_ZERADA", txt("Z")},
               {"CONTROLE_FLUXO", txt("NENHUM")},
               {"FIM_STRING", num(13)},
               {"INICIO_STRING", num(2)},
               {"NUMERO_DECIMAIS", num(3)},
               {"PARIDADE", txt("NENHUM")},
               {"PORTA", txt("COM3")},
               {"POSICOES_ESTAB", num(8)},
               {"POSICOES_PESO", num(1)},
               {"QUANTIDADE_VERIFICACAO_PESO", num(3)},
               {"SLEEP", num(0)},
               {"TAMANHO_STRING", num(6)},
               {"UTILIZA_ESTABILIZACAO_BALANCA", num(1)},
               {"UTILIZA_ESTABILIZACAO_BALANCAO", num(1)},
               {"PORTA_LEITOR", txt("COM4")},
               {"TIPO_LEITOR", txt("SERIAL")},
               {"STRING_INICIO_LEITOR", null()},
               {"STRING_FIM_LEITOR", txt(QString(QChar(13)))},
               {"BITS_SEGUNDOS_LEITOR", num(9600)},
               {"BITS_DADOS_LEITOR", num(8)},
               {"BITS_PARADA_LEITOR", num(1)},
               {"PARIDADE_LEITOR", txt("NENHUM")},
               {"CONTROLE_FLUXO_LEITOR", txt("NENHUM")},
               {"ENVIAR_FEEDBACK_LEITOR_SERIAL", num(0)},
               {"ATIVA_LEITOR_2", num(0)},
               {"UTILIZA_LEITOR_PH", num(0)},
               {"USA_SPOOL_IMPRESSAO_ETIQUETA", num(0)},
               {"TERMINAL_SEM_PORTA_SERIAL", num(0)},
               {"UTILIZA_RFID", num(0)},
               {"EQUIP_CLAS_UTILIZA", num(0)},
               {"TROCAR_PROD_BALANCA_ZERADA", num(0)},
               // The label printer simulator (devsim printer) listens here in the demo.
               {"PORTA_IMPRESSORA_1", txt("socket://127.0.0.1:9100")},
               {"RESOLUCAO_IMPRESSORA_ZEBRA", txt("1")},
               {"TERMINAL_DIF", num(0)},
               {"PLC_COMUNICACAO", txt("OPC")},
               {"PLC_TAG_SERVER", txt("modbus://127.0.0.1:4840")},
               {"PLC_TAG_IDENTIFICADOR", txt("Esteira.Identificador")},
               {"PLC_TAG_READ_ITEM1", txt("Esteira.Dados")},
               {"PLC_TAG_WRITE_ITEM1", txt("Esteira.Pronto")}});
    // This is computed only after the parameter row exists. The two items take item and item + 1,
    // which are 1 and 2 in an empty table.
    const double item =
        sql.scalar(QStringLiteral("SELECT coalesce(max(ID_PARAMETRO_BALANCA_ITEM), 0) + 1 FROM "
                                  "KORVA_PCP.PARAMETRO_BALANCA_ITEM"))
            .asFloat();
    // The serial item is the default (PADRAO 1) and uses the same COM3 port as the parameter row.
    insertRow(sql, QStringLiteral("KORVA_PCP.PARAMETRO_BALANCA_ITEM"),
              {{"ID_PARAMETRO_BALANCA_ITEM", num(item)},
               {"ID_PARAMETRO_BALANCA", num(id)},
               {"ID_BALANCA", num(1)},
               {"DESCRICAO_BALANCA", txt("Balança serial da esteira")},
               {"PADRAO", num(1)},
               {"COMUNICACAO", txt("S")},
               {"PORTA", txt("COM3")},
               {"DETECTAR_PORTA_SERIAL", num(0)},
               {"TAMANHO_BUFFER", num(0)},
               {"PROTOCOLO_CAPTURA_PESO", num(0)}});
    insertRow(sql, QStringLiteral("KORVA_PCP.PARAMETRO_BALANCA_ITEM"),
              {{"ID_PARAMETRO_BALANCA_ITEM", num(item + 1)},
               {"ID_PARAMETRO_BALANCA", num(id)},
               {"ID_BALANCA", num(2)},
               {"DESCRICAO_BALANCA", txt("Balança de rede")},
               {"PADRAO", num(0)},
               {"COMUNICACAO", txt("I")},
               {"IP", txt("127.0.0.1")},
               {"IP_PORTA", num(9103)},
               {"DETECTAR_PORTA_SERIAL", num(0)},
               {"TAMANHO_BUFFER", num(0)},
               {"PROTOCOLO_CAPTURA_PESO", num(0)}});
}

}  // namespace server::demo
