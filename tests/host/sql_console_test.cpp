/*
 * Drives the sql and demo subcommands of erp-host as separate processes and checks exactly what
 * they print and return. The cases cover counts on every table of a freshly seeded folder, the
 * console's column, row and changed-row output, and its feedback for each kind of statement. They
 * also cover its refusal of missing or foreign folders, a role password read from the settings
 * file and kept out of errors, and how single values become text. Each case works in its own
 * temporary folder, so none depends on another.
 */
#include "host/ResultPrinter.h"
#include "server/ErpServer.h"
#include "tests/host/HostProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::db::FieldType;
using platform::db::Value;

namespace {

using host_test::HostRun;

// Runs erp-host with the given settings file (none by default), so that the user's settings
// never leak in.
HostRun erpHost(const QStringList& args, const QString& settingsFile = QString()) {
    // An empty path keeps the shared helper's default of a nonexistent settings file; passing it
    // on would remove KORVA_SETTINGS, because the helper drops any variable given an empty value,
    // and the user's settings could then be read.
    if (settingsFile.isEmpty()) {
        return host_test::erpHost(args);
    }
    return host_test::erpHost(args, {}, {{QStringLiteral("KORVA_SETTINGS"), settingsFile}});
}

// Every schema.table the module's statements read or write.
const char* const kTables[] = {
    "KORVA.KORVA_SESSION",
    "KORVA.CLAUSULA_IN",
    "KORVA.CONFIG_KORVA",
    "KORVA.EMPRESAS_PERMITIDAS",
    "KORVA_FIS.EMPRESA",
    "KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO",
    "KORVA_PCP.LINHA_PRODUCAO",
    "KORVA_PCP.USUARIO_LINHA_PRODUCAO",
    "KORVA_PCP.PARAMETROS",
    "KORVA_PCP.PARAMETRO_NUMERO_ETIQUETA",
    "KORVA_PCP.PROCESSO",
    "KORVA_PCP.LINHA_PRODUCAO_PROCESSO",
    "KORVA_PCP.PRODUCAO_AUTOMATICA",
    "KORVA_PCP.PRE_ETIQUETA",
    "KORVA_PCP.LOTE_ENTRADA",
    "KORVA_PCP.TABELA_PCP",
    "KORVA_PCP.ITEM_TABELA_PCP",
    "KORVA_PCP.PARAMETRO_LOTE",
    "KORVA_PCP.LOTE_SEPARACAO",
    "KORVA_PCP.PARAMETRO_BALANCA",
    "KORVA_PCP.PARAMETRO_BALANCA_ITEM",
    "KORVA_PCP.BALANCA",
    "KORVA_PCP.FAMILIA_COMPOSICAO_PRODUTO",
    "KORVA_PCP.PESAGEM_DESOSSA",
    "KORVA_PCP.GRUPO_PRODUTO_DESOSSA_ITEM",
    "KORVA_PCP.GRUPO_MATERIA_PRIMA_DESOSSA",
    "KORVA_PCP.HISTORICO_HORAS_TABELA_PCP",
    "KORVA_VEN.PRODUTO",
    "KORVA_VEN.LINHA",
    "KORVA_VEN.EMBALAGEM",
    "KORVA_VEN.ORDEM_VENDA",
    "KORVA_VEN.LAYOUT_EXP",
    "KORVA_VEN.LAYOUT_EXP_REGISTRO",
    "KORVA_VEN.LAYOUT_EXP_CAMPO",
    "KORVA_MAT.MATERIAL",
    "KORVA_MAT.TIPO_MOVIMENTACAO",
    "KORVA_PEC.PARAMETROS",
    "KORVA_PEC.DESTINO_ABATE",
    "KORVA_PEC.CARCACA_CLASSIFICACAO",
};

}  // namespace

TEST(SqlConsole, EveryTableCanBeQueriedOnAFreshlySeededFolder) {
    QTemporaryDir dir;
    QStringList args = {QStringLiteral("sql"), QStringLiteral("--data"),
                        dir.path() + QStringLiteral("/d"), QStringLiteral("--init-demo"),
                        QStringLiteral("estacao01")};
    // Every statement goes as its own argument after the folder options, so one process answers
    // all the counts.
    for (const char* table : kTables) {
        args << QStringLiteral("SELECT COUNT(*) N FROM %1").arg(QString::fromLatin1(table));
    }
    const HostRun run = erpHost(args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 * static_cast<int>(std::size(kTables)));
    // Only the header lines are checked here; most tables' counts may be anything, including zero.
    for (int i = 0; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], QStringLiteral("N"));
    }
    // The operator's company, the company parameters and the station's scales are there.
    EXPECT_EQ(lines[2 * 3 + 1], QStringLiteral("1"));   // KORVA.EMPRESAS_PERMITIDAS
    EXPECT_EQ(lines[2 * 19 + 1], QStringLiteral("1"));  // KORVA_PCP.PARAMETRO_BALANCA
}

TEST(SqlConsole, PrintsColumnsRowsAndChangedRowCounts) {
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    const HostRun run = erpHost(
        {QStringLiteral("sql"), QStringLiteral("--data"), data, QStringLiteral("--create"),
         QStringLiteral(
             "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO, DATA, CARACTER) VALUES (5, 2.50, "
             "TO_DATE('01/03/2024 13:45:10', 'DD/MM/YYYY HH24:MI:SS'), NULL)"),
         QStringLiteral(
             "INSERT INTO KORVA.CLAUSULA_IN (CHAVE, NUMERO, CARACTER) VALUES (5, 1000, 'a b')"),
         QStringLiteral("SELECT CHAVE, NUMERO, DATA, CARACTER FROM KORVA.CLAUSULA_IN WHERE CHAVE = "
                        "5 ORDER BY NUMERO"),
         QStringLiteral("DELETE KORVA.CLAUSULA_IN WHERE CHAVE = 5")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Columns and values are tab-separated; the NULL character column and the date never given
    // both print as nothing, 2.50 prints as 2.5, and the DELETE reports both rows under key 5 in
    // the plural form.
    EXPECT_EQ(run.out,
              QStringLiteral("1 row created.\n1 row created.\nCHAVE\tNUMERO\tDATA\tCARACTER\n"
                             "5\t2.5\t2024-03-01 13:45:10\t\n5\t1000\t\ta b\n"
                             "2 rows deleted.\n"));
}

TEST(SqlConsole, SaysWhatEachStatementDidAsTheErpsSqlToolSaysIt) {
    QTemporaryDir dir;
    const HostRun run = erpHost(
        {QStringLiteral("sql"), QStringLiteral("--data"), dir.path() + QStringLiteral("/d"),
         QStringLiteral("--create"),
         QStringLiteral("create table korva.t_fala (a number, b varchar2(5))"),
         QStringLiteral("create unique index korva.ix_fala on t_fala (a)"),
         QStringLiteral("create sequence korva.sq_fala"),
         QStringLiteral("create view korva.v_fala as select a from korva.t_fala"),
         QStringLiteral("insert into korva.t_fala select 1, 'x' from dual"),
         QStringLiteral("update korva.t_fala set b = 'y' where a < 0"), QStringLiteral("commit"),
         QStringLiteral("alter session set nls_date_format = 'DD/MM/YYYY'"),
         QStringLiteral("alter table korva.t_fala add c date"), QStringLiteral("begin null; end;"),
         QStringLiteral("truncate table korva.t_fala"), QStringLiteral("drop view korva.v_fala"),
         QStringLiteral("drop table korva.t_fala")});
    // Each statement kind gets its own feedback line: the UPDATE whose condition matches no row
    // still reports 0 rows updated, and the anonymous block reports the procedure line.
    EXPECT_EQ(run.out, QStringLiteral("Table created.\nIndex created.\nSequence created.\n"
                                      "View created.\n1 row created.\n0 rows updated.\n"
                                      "Commit complete.\nSession altered.\nTable altered.\n"
                                      "PL/SQL procedure successfully completed.\n"
                                      "Table truncated.\nView dropped.\nTable dropped.\n"))
        << run.err.toStdString();
}

TEST(SqlConsole, AMissingFolderIsReportedInTheConsolesLanguage) {
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/nao_existe");
    const HostRun run = erpHost({QStringLiteral("sql"), QStringLiteral("--data"), missing,
                                 QStringLiteral("SELECT 1 X FROM DUAL")});
    // Without --create or --init-demo a missing folder is an error with code 1, the message names
    // the path, and the last check shows the folder was not made as a side effect.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("erp-host: the data folder \"%1\" does not exist. Check the "
                                      "path; to create a new folder, ask for it (--create or "
                                      "--init-demo).\n")
                           .arg(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(SqlConsole, AFailingStatementPrintsTheServersTextAndFails) {
    QTemporaryDir dir;
    const HostRun run =
        erpHost({QStringLiteral("sql"), QStringLiteral("--data"), dir.path() + QStringLiteral("/d"),
                 QStringLiteral("--create"), QStringLiteral("SELECT 1 X FROM DUAL"),
                 QStringLiteral("SELECT * FROM KORVA_PCP.NAO_EXISTE"),
                 QStringLiteral("SELECT 2 Y FROM DUAL")});
    // As in the ERP's SQL tool, the statements after the failure still run.
    EXPECT_NE(run.exitCode, 0);
    // The failing SELECT prints nothing on standard output, so only the first and third results
    // appear; its server error code goes to standard error and makes the exit code nonzero.
    EXPECT_EQ(run.out, QStringLiteral("X\n1\nY\n2\n"));
    EXPECT_TRUE(run.err.contains(QStringLiteral("ORA-00942"))) << run.err.toStdString();
}

TEST(SqlConsole, AFolderThatIsNotAServersIsRefusedUnchanged) {
    QTemporaryDir dir;
    QFile note(dir.path() + QStringLiteral("/leia-me.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("nada");
    note.close();
    const HostRun run = erpHost({QStringLiteral("sql"), QStringLiteral("--data"), dir.path(),
                                 QStringLiteral("SELECT 1 X FROM DUAL")});
    // The folder holds only an unrelated file, so it is refused; listing files with hidden ones
    // included shows that nothing was written into it.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("não é uma pasta de dados")))
        << run.err.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("leia-me.txt")});
}

TEST(SqlConsole, RolePasswordComesFromTheSettingsFileAndIsNeverEchoed) {
    QTemporaryDir dir;
    const QString settings = dir.path() + QStringLiteral("/korva.ini");
    QFile ini(settings);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[database]\nrole_password=SENHADAPLANTA77\n");
    ini.close();
    const QString data = dir.path() + QStringLiteral("/d");
    // The settings file supplies the role password, and a SET ROLE given that same password
    // succeeds.
    const HostRun ok =
        erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data, QStringLiteral("--create"),
                 QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY SENHADAPLANTA77")},
                settings);
    EXPECT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    // On the same folder and settings, the password from server::kDeliveredRolePassword is refused
    // with ORA-01979, and the checks below require that neither password appears in the error
    // text.
    const HostRun delivered = erpHost({QStringLiteral("sql"), QStringLiteral("--data"), data,
                                       QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") +
                                           QString::fromLatin1(server::kDeliveredRolePassword)},
                                      settings);
    EXPECT_NE(delivered.exitCode, 0);
    EXPECT_TRUE(delivered.err.contains(QStringLiteral("ORA-01979"))) << delivered.err.toStdString();
    EXPECT_FALSE(delivered.err.contains(QStringLiteral("SENHADAPLANTA77")));
    EXPECT_FALSE(delivered.err.contains(QString::fromLatin1(server::kDeliveredRolePassword)));
}

TEST(SqlConsole, DemoCommandCreatesTheFolderOnceAndSaysWhereItIs) {
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/demo");
    const HostRun first = erpHost({QStringLiteral("demo"), QStringLiteral("--data"), data,
                                   QStringLiteral("--station"), QStringLiteral("linha-a")});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // The first run reports the folder path, says it was created and shows the station name in
    // upper case; the second run on the same path says it was kept, and demo with no options is a
    // usage error with code 2.
    EXPECT_TRUE(first.out.contains(data)) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("criada")));
    EXPECT_TRUE(first.out.contains(QStringLiteral("LINHA-A")));
    const HostRun second = erpHost({QStringLiteral("demo"), QStringLiteral("--data"), data,
                                    QStringLiteral("--station"), QStringLiteral("linha-a")});
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("mantida")));
    const HostRun usage = erpHost({QStringLiteral("demo")});
    EXPECT_EQ(usage.exitCode, 2);
}

TEST(ConsoleText, FieldsAsTheConsolePrintsThem) {
    struct Case {
        Value value;
        FieldType type;
        const char* expected;
    };
    // Each case pairs a value with the field type it is printed as: null prints as nothing, a
    // float drops trailing zeros, an integer in a float field keeps all its digits, a float in a
    // date-time field prints as a date and time, and a blob prints as lowercase hex.
    const Case cases[] = {
        {Value(), FieldType::Float, ""},
        {Value::fromFloat(2.50), FieldType::Float, "2.5"},
        {Value::fromFloat(-0.125), FieldType::Float, "-0.125"},
        {Value::fromInteger(1234567890123), FieldType::Float, "1234567890123"},
        {Value::fromFloat(45365.5), FieldType::DateTime, "2024-03-14 12:00:00"},
        {Value::fromString(QStringLiteral("Olá")), FieldType::String, "Olá"},
        {Value::fromBlob(QByteArray("\x01\xff", 2)), FieldType::Blob, "01ff"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::consoleText(c.value, c.type), QString::fromUtf8(c.expected)) << c.expected;
    }
}
