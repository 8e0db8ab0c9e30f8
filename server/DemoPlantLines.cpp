/*
 * Inserts the demo's six production lines, links the operator to each, adds two processes with one
 * process step on the serial line, and three shifts that every line works. Each line is one row of
 * the local table L, turned into column values where absent fields become SQL nulls.
 */
#include "server/DemoData.h"
#include "server/DemoPlant.h"

namespace server::demo {

// The demo's production lines, their processes and shifts. Each automated line has its own
// kind of controller; the reprocessing line ("RE") has no controller of its own: its boxes
// come back over the packing controller of line 02, and the station books them on the orders
// of the last box it searched.
void seedLines(const SqlExec& sql) {
    // Shift times are fractions of a day: one hour is 1/24, so 6 * kHour is 0.25 and 22 * kHour is
    // about 0.917.
    constexpr double kHour = 1.0 / 24.0;
    // A null supplier or host and a port of 0 are written as NULL, and errorLabel becomes
    // IMPRIME_ETIQUETA_ERRO.
    struct L {
        int id;
        const char* name;
        const char* supplier;
        int automated;
        const char* host;
        int port;
        int timeout;
        int errorLabel;
        const char* process;
    };
    const L lines[] = {
        {kAsuan, "LINHA 01 - ESTEIRA ASUAN", "Asuan", 1, nullptr, 0, 7000, 0, "D"},
        {kAplipack, "LINHA 02 - ESTEIRA APLIPACK", "Aplipack", 1, "127.0.0.1", 9101, 7000, 0, "D"},
        {kTorfresma, "LINHA 03 - ESTEIRA TORFRESMA", "Torfresma", 1, "127.0.0.1", 9102, 7000, 0,
         "D"},
        {kSerial, "LINHA 04 - BALANCA E LEITOR SERIAL", "Conexão Balança/Leitor Serial", 1, nullptr,
         0, 3000, 1, "D"},
        {kManual, "LINHA 05 - EMBALAGEM MANUAL", nullptr, 0, nullptr, 0, 7000, 0, "D"},
        {kReprocesso, "LINHA 06 - REPROCESSO", "Aplipack", 1, "127.0.0.1", 9101, 7000, 0, "RE"},
    };
    for (const L& l : lines) {
        insertRow(sql, QStringLiteral("KORVA_PCP.LINHA_PRODUCAO"),
                  {{"ID_LINHA_PRODUCAO", num(l.id)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt(l.name)},
                   {"ATIVA", num(1)},
                   {"CODIGO_ALMOXARIFADO_PRODUCAO", num(10)},
                   {"FORNECEDOR_ESTEIRA_AUTOMAT", l.supplier ? txt(l.supplier) : null()},
                   {"UTILIZA_ESTEIRA_AUTOMATIZADA", num(l.automated)},
                   {"TIPO_PROCESSO", txt(l.process)},
                   {"CODIGO_FABRICA", txt(QString::number(l.id))},
                   {"DESATIVAR_CONTROLE_PC_PRODUZ", num(0)},
                   {"PERMITE_SELECIONAR_OP", num(0)},
                   {"ID_LAYOUT_PRE_ETQ_ERRO", num(kLayoutErroZpl)},
                   {"IMPRIME_ETIQUETA_ERRO", num(l.errorLabel)},
                   {"TIMEOUT_PESAGEM", num(l.timeout)},
                   {"HOST_AUTOMATIZACAO", l.host ? txt(l.host) : null()},
                   {"PORT_AUTOMATIZACAO", l.port ? num(l.port) : null()}});
        // The demo operator is linked to every line in the table, so all six are open to that
        // user.
        insertRow(sql, QStringLiteral("KORVA_PCP.USUARIO_LINHA_PRODUCAO"),
                  {{"USUARIO", txt(QString::fromLatin1(kDemoOperator))},
                   {"ID_LINHA_PRODUCAO", num(l.id)}});
    }
    insertRow(sql, QStringLiteral("KORVA_PCP.PROCESSO"),
              {{"ID_PROCESSO", num(1)},
               {"CODIGO_EMPRESA", num(kDemoCompany)},
               {"DESCRICAO", txt("Desossa")}});
    insertRow(sql, QStringLiteral("KORVA_PCP.PROCESSO"),
              {{"ID_PROCESSO", num(2)},
               {"CODIGO_EMPRESA", num(kDemoCompany)},
               {"DESCRICAO", txt("Embalagem")}});
    // Only the serial line gets a process step: packaging (process 2) as its first step, with
    // entry weighing "A" and exit weighing "M".
    insertRow(sql, QStringLiteral("KORVA_PCP.LINHA_PRODUCAO_PROCESSO"),
              {{"ID_LINHA_PRODUCAO_PROCESSO", num(1)},
               {"ID_LINHA_PRODUCAO", num(kSerial)},
               {"ID_PROCESSO", num(2)},
               {"SEQUENCIA", num(1)},
               {"PESAGEM_ENTRADA", txt("A")},
               {"PESAGEM_SAIDA", txt("M")},
               {"AGRUPAR", txt("EMB")},
               {"IMPRIMIR_ETIQUETA", num(1)},
               {"CODIGO_ALMOXARIFADO", num(10)}});
    // Three shifts cover the whole day on every line.
    const double shifts[][2] = {
        {6 * kHour, 14 * kHour}, {14 * kHour, 22 * kHour}, {22 * kHour, 6 * kHour}};
    // The third shift runs from 22h to 6h, so its end is earlier than its start. Each shift is
    // then linked to all six lines, giving 18 rows in total.
    for (int s = 0; s < 3; ++s) {
        insertRow(sql, QStringLiteral("KORVA_PCP.TURNO"),
                  {{"ID_TURNO", num(s + 1)},
                   {"CODIGO_EMPRESA", num(kDemoCompany)},
                   {"DESCRICAO", txt(QStringLiteral("%1º turno").arg(s + 1))},
                   {"HORA_INICIO", day(shifts[s][0])},
                   {"HORA_FIM", day(shifts[s][1])}});
        for (const L& l : lines) {
            insertRow(sql, QStringLiteral("KORVA_PCP.LINHA_PRODUCAO_TURNO"),
                      {{"ID_LINHA_PRODUCAO", num(l.id)}, {"ID_TURNO", num(s + 1)}});
        }
    }
}

}  // namespace server::demo
