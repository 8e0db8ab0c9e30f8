/*
 * Runs SQL through the fixture against the server's stored packages and functions and checks what
 * they return or change: session number and date conventions, the current company, translation of
 * raw errors into user texts, queued inconsistencies, layout stamping under a competing writer,
 * weight, order state and shift visibility, lot labels, sequences and per-user company views. Most
 * tests use the fixture's exec, scalar and errorOf helpers on the shared connection; some bind
 * parameters on a Query before execute or open. Clock, busy time-out and reopen changes go through
 * the fixture and are seen by the calls that follow.
 */
#include "ServerFixture.h"
#include "server/units/Units.h"

#include <QDate>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using platform::db::Value;

namespace {

// Maps SQL NULL to the text <null>, so EXPECT_EQ tells a NULL result apart from an empty string.
QString text(const Value& v) {
    return v.isNull() ? QStringLiteral("<null>") : v.asString();
}

}  // namespace

TEST_F(ServerFixture, NlsParametersSwitchTheSessionToBrazilianConventions) {
    exec(QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
    const auto& session = server_->connection().session();
    EXPECT_EQ(session.decimalSeparator, QLatin1Char(','));
    EXPECT_EQ(session.groupSeparator, QLatin1Char('.'));
    EXPECT_EQ(session.dateFormat, QStringLiteral("DD/MM/YYYY"));
    // FM drops padding, G and D take the session's separators and 00 keeps two decimals, so 1234.5
    // prints as 1.234,50.
    EXPECT_EQ(text(scalar(QStringLiteral("SELECT TO_CHAR(1234.5, 'FM9G990D00') FROM DUAL"))),
              QStringLiteral("1.234,50"));
}

TEST_F(ServerFixture, SessionCompanyStartsAtTheUsersDefaultAndFollowsSetEmpresa) {
    const QString get = QStringLiteral("SELECT KORVA.PKG_KORVA.GET_EMPRESA EMPRESA FROM DUAL");
    EXPECT_EQ(scalar(get).asInteger(), 1);
    // Company 7 is registered first because SET_EMPRESA refuses codes missing from the company
    // table, as the 99 case below shows.
    exec(
        QStringLiteral("INSERT INTO KORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (7, "
                       "'Filial')"));
    platform::db::Query set(*connection_);
    set.setSql(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"));
    set.setFloat(QStringLiteral("empresa"), 7);
    set.execute();
    EXPECT_EQ(scalar(get).asInteger(), 7);

    // A company that is not registered, or no number at all, is refused naming the unit, and
    // the session keeps its company.
    const QString unknown = errorOf(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(99); END;"));
    EXPECT_TRUE(unknown.startsWith(QStringLiteral("ORA-20001"))) << unknown.toStdString();
    EXPECT_TRUE(unknown.contains(QStringLiteral("KORVA.PKG_KORVA.SET_EMPRESA")));
    const QString notNumber =
        errorOf(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA('abc'); END;"));
    EXPECT_TRUE(notNumber.startsWith(QStringLiteral("ORA-06502"))) << notNumber.toStdString();
    EXPECT_TRUE(notNumber.contains(QStringLiteral("KORVA.PKG_KORVA.SET_EMPRESA")));
    // Both refusals left the earlier choice of 7 in place.
    EXPECT_EQ(scalar(get).asInteger(), 7);
}

TEST_F(ServerFixture, WrongArgumentCountsFailLikeOracleNamingTheUnit) {
    const QString tooMany =
        errorOf(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(1, 2); END;"));
    // Too many arguments and an empty argument list both raise PLS-00306; the unit name is matched
    // without regard to case.
    EXPECT_TRUE(tooMany.contains(QStringLiteral("PLS-00306"))) << tooMany.toStdString();
    EXPECT_TRUE(tooMany.contains(QStringLiteral("SET_EMPRESA"), Qt::CaseInsensitive));
    const QString none = errorOf(QStringLiteral("SELECT KORVA.PKG_ERRO.MENSAGEM_ERRO() FROM DUAL"));
    EXPECT_TRUE(none.contains(QStringLiteral("PLS-00306"))) << none.toStdString();
    EXPECT_TRUE(none.contains(QStringLiteral("MENSAGEM_ERRO"), Qt::CaseInsensitive));
}

TEST_F(ServerFixture, ErrorMessagesGiveUserTextsWithoutTechnicalDetail) {
    struct Case {
        const char* raw;
        const char* expected;
    };
    // The cases show the rules: an ORA-20001 text comes back without its ORA-06512 stack line, a
    // leading ORA-06512 line is skipped to reach ORA-01722, an unknown code gets the generic text,
    // a message with no ORA- prefix is only trimmed, and the engine's database is locked becomes
    // the busy text.
    const Case cases[] = {
        {"ORA-00001: unique constraint (KORVA_PCP.PK_LOTE_ENTRADA) violated",
         "Este registro já existe. Verifique os dados informados."},
        {"ORA-02292: integrity constraint (KORVA_VEN.FK_X) violated - child record found",
         "Este registro está em uso por outros cadastros e não pode ser excluído."},
        {"ORA-20001: Empresa 99 não cadastrada.\nORA-06512: at \"KORVA.PKG_KORVA\", line 12",
         "Empresa 99 não cadastrada."},
        {"ORA-06512: at line 3\nORA-01722: invalid number",
         "Um valor informado não é um número válido."},
        {"ORA-99999: something nobody knows",
         "Ocorreu um erro inesperado no banco de dados. Se o problema continuar, entre em contato "
         "com o suporte técnico."},
        {"  Layout Etiqueta (5) não localizado. Por favor verifique. ",
         "Layout Etiqueta (5) não localizado. Por favor verifique."},
        {"database is locked", "O banco de dados está ocupado. Tente novamente em instantes."},
    };
    platform::db::Query q(*connection_);
    // One query is reused; each case rebinds :1 under the name 1 and reopens it.
    q.setSql(QStringLiteral("select korva.pkg_erro.mensagem_erro(:1) mensagem from dual"));
    for (const Case& c : cases) {
        q.setString(QStringLiteral("1"), QString::fromUtf8(c.raw));
        q.open();
        EXPECT_EQ(q.field(QStringLiteral("MENSAGEM")).asString(), QString::fromUtf8(c.expected))
            << c.raw;
    }
    // A NULL message yields a NULL text rather than the generic one.
    q.setNull(QStringLiteral("1"));
    q.open();
    EXPECT_TRUE(q.field(QStringLiteral("MENSAGEM")).isNull());
}

TEST_F(ServerFixture, InconsistenciesAreRecordedBySessionAndClearedOnRequest) {
    exec(QStringLiteral(
        "BEGIN KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.registra_inconsistencia(1, SYSDATE, "
        "'NF 123', 'NFE', '123', 'Conta contábil não parametrizada'); END;"));
    exec(QStringLiteral(
        "BEGIN KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.registra_inconsistencia(1, SYSDATE, "
        "'NF 124', 'NFE', '124', 'Centro de custo inativo'); END;"));
    const QString count =
        QStringLiteral("SELECT COUNT(*) FROM KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO");
    // registra_inconsistencia only queues in the session, so the table stays empty until
    // grava_inconsistencia writes the queue.
    EXPECT_EQ(scalar(count).asInteger(), 0);
    exec(QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"));
    EXPECT_EQ(scalar(count).asInteger(), 2);
    // USUARIO is filled from the user the session runs as.
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(USUARIO) FROM "
                                    "KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO"))
                  .asString(),
              QStringLiteral("OPERADOR"));
    // Recording again adds nothing: the pending list was written once.
    exec(QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"));
    EXPECT_EQ(scalar(count).asInteger(), 2);

    exec(QStringLiteral(
        "BEGIN KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.registra_inconsistencia(1, SYSDATE, "
        "'NF 125', 'NFE', '125', 'Histórico ausente'); END;"));
    // zera_inconsistencia drops the queued NF 125 and the DELETE removes the two written rows, so
    // the next grava writes nothing and the count ends at zero.
    exec(
        QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;  DELETE "
                       "KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;END;"));
    exec(QStringLiteral("BEGIN  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;END;"));
    EXPECT_EQ(scalar(count).asInteger(), 0);
}

TEST_F(ServerFixture, LayoutUseIsStampedWithTheServerClock) {
    platform::db::Query stamp(*connection_);
    stamp.setSql(QStringLiteral(
        " begin    korva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp);  end; "));
    // Bound under the upper-case name while the SQL writes it in lower case, so parameter names
    // match regardless of case.
    stamp.setFloat(QStringLiteral("ID_LAYOUT_EXP"), 1);
    stamp.execute();
    // The expected time is what the fixture's clock reads, not the machine's time.
    EXPECT_EQ(scalar(QStringLiteral("SELECT TO_CHAR(DATA_UTILIZACAO, 'DD/MM/YYYY HH24:MI:SS') "
                                    "FROM KORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1"))
                  .asString(),
              QStringLiteral("14/03/2024 10:30:00"));
    // Only the row passed is stamped; row 2 stays NULL.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT DATA_UTILIZACAO FROM KORVA_VEN.LAYOUT_EXP WHERE "
                                      "ID_LAYOUT_EXP = 2"))
                    .isNull());
}

// Another process writes while a station stamps a layout: the stamp waits for it like any
// write, and a writer that outlasts the busy time-out gives Oracle's lock error, never the
// engine's own words.
TEST_F(ServerFixture, LayoutStampWaitsForAnotherWriter) {
    close();
    // Set before open so the reopened server runs with the 1500 ms busy time-out.
    busyTimeoutMs_ = 1500;
    open(false);
    sqlite3* other = nullptr;
    // A second, raw SQLite connection to the same database file plays the other process.
    ASSERT_EQ(sqlite3_open_v2((folder() + QStringLiteral("/ERP.db")).toLocal8Bit().constData(),
                              &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const auto stamp = [this] {
        platform::db::Query q(*connection_);
        q.setSql(QStringLiteral(
            " begin    korva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp);  end; "));
        q.setFloat(QStringLiteral("ID_LAYOUT_EXP"), 1);
        q.execute();
    };

    // BEGIN IMMEDIATE takes the write lock at once without writing anything.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        // 300 ms is well inside the 1500 ms time-out, so the stamp must wait and then succeed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    EXPECT_NO_THROW(stamp());
    release.join();
    EXPECT_FALSE(scalar(QStringLiteral("SELECT DATA_UTILIZACAO FROM KORVA_VEN.LAYOUT_EXP WHERE "
                                       "ID_LAYOUT_EXP = 1"))
                     .isNull());

    // This time the lock is held until after the stamp, so the stamp has to give up once the
    // time-out runs out.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        stamp();
        ADD_FAILURE() << "the stamp went through a held write lock";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-00054"))) << e.text().toStdString();
        // The engine's own locked wording must not reach the error text.
        EXPECT_FALSE(e.text().contains(QStringLiteral("locked"))) << e.text().toStdString();
    }
    // Released after the failed stamp so the file is unlocked before the other connection closes.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST_F(ServerFixture, GrossWeightAddsPackagingPerVolumeAndInnerPacksPerPiece) {
    // Product 1 is packed in a 0.5 kg box with a 0.01 kg plastic pack per piece.
    struct Case {
        const char* call;
        const char* expected;
    };
    // Traced from the cases: 0.62 is one 0.5 box plus 12 × 0.01 packs; a second argument of 20 or
    // a fifth of 0.8 is added on top; NULL pieces leave only the box; an unknown product gives
    // NULL.
    const Case cases[] = {
        {"korva_ven.peso_bruto_produto(1, 0, 12, 1, 0)", "0.62"},
        {"korva_ven.peso_bruto_produto(1, 20, 12, 1, 0)", "20.62"},
        {"korva_ven.peso_bruto_produto(1, 0, 12, 1, 0.8)", "0.92"},
        {"korva_ven.peso_bruto_produto(2, 10, 12, 2, 0)", "10.7"},
        {"korva_ven.peso_bruto_produto(1, 0, NULL, 1, 0)", "0.5"},
        {"korva_ven.peso_bruto_produto(999, 0, 12, 1, 0)", "<null>"},
    };
    for (const Case& c : cases) {
        const Value v =
            scalar(QStringLiteral("SELECT %1 FROM DUAL").arg(QString::fromUtf8(c.call)));
        EXPECT_EQ(v.isNull() ? QStringLiteral("<null>") : platform::db::plainNumber(v.asFloat()),
                  QString::fromUtf8(c.expected))
            << c.call;
    }
}

TEST_F(ServerFixture, OrderStateFollowsItsNewestHourHistory) {
    const auto state = [this](int order) {
        return text(scalar(QStringLiteral("SELECT korva_pcp.pkg_historico_horas_tabela_pcp."
                                          "situacao_tabela_pcp(%1) FROM DUAL")
                               .arg(order)));
    };
    const auto code = [this](int order) {
        return text(scalar(QStringLiteral("SELECT korva_pcp.pkg_historico_horas_tabela_pcp."
                                          "situacao_historico(%1) FROM DUAL")
                               .arg(order)));
    };
    // Seeded order 101's newest history code S reads as Iniciada.
    EXPECT_EQ(state(101), QStringLiteral("Iniciada"));
    EXPECT_EQ(code(101), QStringLiteral("S"));
    // History 500 with code P becomes the newest for order 101, turning it to Parada.
    exec(
        QStringLiteral("INSERT INTO KORVA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS, "
                       "ID_TABELA_PCP, SITUACAO) VALUES (500, 101, 'P')"));
    EXPECT_EQ(state(101), QStringLiteral("Parada"));
    EXPECT_EQ(code(101), QStringLiteral("P"));
    exec(QStringLiteral(
        "INSERT INTO KORVA_PCP.TABELA_PCP (ID_TABELA_PCP, SITUACAO) VALUES (900, 'A')"));
    // An order with no history at all is Não Iniciada, while its history code is NULL.
    EXPECT_EQ(state(900), QStringLiteral("Não Iniciada"));
    EXPECT_EQ(code(900), QStringLiteral("<null>"));
    // The order's own SITUACAO E overrides its history, so the state reads Encerrada.
    exec(
        QStringLiteral("UPDATE KORVA_PCP.TABELA_PCP SET SITUACAO = 'E' WHERE ID_TABELA_PCP = 101"));
    EXPECT_EQ(state(101), QStringLiteral("Encerrada"));
    // An order that does not exist gives NULL.
    EXPECT_EQ(state(12345), QStringLiteral("<null>"));
}

TEST_F(ServerFixture, OrdersAreVisibleOnlyInTheirShifts) {
    // Order 900 runs in the morning shift only; line 5 of order 901 has the night shift only;
    // order 902 is on a line without shifts.
    exec(
        QStringLiteral("INSERT INTO KORVA_PCP.TURNO (ID_TURNO, HORA_INICIO, HORA_FIM) VALUES "
                       "(10, TO_DATE('30/12/1899 06:00', 'DD/MM/YYYY HH24:MI'), "
                       "TO_DATE('30/12/1899 14:00', 'DD/MM/YYYY HH24:MI'))"));
    // Shift 11 runs from 22:00 to 06:00, crossing midnight; like shift 10 it is stored on
    // 30/12/1899, and the cases below check it against times on another date.
    exec(
        QStringLiteral("INSERT INTO KORVA_PCP.TURNO (ID_TURNO, HORA_INICIO, HORA_FIM) VALUES "
                       "(11, TO_DATE('30/12/1899 22:00', 'DD/MM/YYYY HH24:MI'), "
                       "TO_DATE('30/12/1899 06:00', 'DD/MM/YYYY HH24:MI'))"));
    // Order 900's own shift is used even though its line now has only the night shift, which is
    // why it is visible at 10h.
    exec(QStringLiteral(
        "INSERT INTO KORVA_PCP.TABELA_PCP_TURNO (ID_TABELA_PCP, ID_TURNO) VALUES (900, 10)"));
    exec(QStringLiteral("DELETE KORVA_PCP.LINHA_PRODUCAO_TURNO WHERE ID_LINHA_PRODUCAO = 5"));
    exec(QStringLiteral(
        "INSERT INTO KORVA_PCP.LINHA_PRODUCAO_TURNO (ID_LINHA_PRODUCAO, ID_TURNO) VALUES (5, 11)"));
    exec(
        QStringLiteral("INSERT INTO KORVA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, "
                       "DESCRICAO) VALUES (9, 1, 'SEM TURNO')"));
    const auto visible = [this](int order, int line, const char* mode) {
        return text(
            scalar(QStringLiteral("SELECT korva_pcp.pkg_linha_producao.visualizaOpTurno(%1, "
                                  "%2, '%3') FROM DUAL")
                       .arg(order)
                       .arg(line)
                       .arg(QString::fromLatin1(mode))));
    };
    struct Case {
        int hour;
        int order;
        int line;
        const char* mode;
        const char* expected;
    };
    const Case cases[] = {
        {10, 900, 5, "I", "1"},      {15, 900, 5, "I", "0"}, {23, 901, 5, "I", "1"},
        {3, 901, 5, "I", "1"},       {12, 901, 5, "I", "0"}, {12, 902, 9, "I", "1"},
        {12, 902, 9, "X", "<null>"},
    };
    for (const Case& c : cases) {
        // The server clock moves per case; only the hour varies.
        setNow(QDateTime(QDate(2024, 3, 14), QTime(c.hour, 0)));
        EXPECT_EQ(visible(c.order, c.line, c.mode), QString::fromLatin1(c.expected))
            << c.hour << "h order " << c.order;
    }
}

TEST_F(ServerFixture, DetectedScalePortIsStoredOnItsItem) {
    platform::db::Query store(*connection_);
    store.setSql(
        QStringLiteral("begin korva_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca("
                       ":p_id_parametro_balanca_item, :p_porta); end;"));
    store.setFloat(QStringLiteral("p_id_parametro_balanca_item"), 1);
    // The port is stored upper-cased: com7 reads back as COM7.
    store.setString(QStringLiteral("p_porta"), QStringLiteral("com7"));
    store.execute();
    EXPECT_EQ(scalar(QStringLiteral("SELECT PORTA FROM KORVA_PCP.PARAMETRO_BALANCA_ITEM WHERE "
                                    "ID_PARAMETRO_BALANCA_ITEM = 1"))
                  .asString(),
              QStringLiteral("COM7"));
    const QString missing = errorOf(
        QStringLiteral("begin korva_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(999, "
                       "'COM7'); end;"));
    // An item that does not exist raises ORA-20003 naming the procedure in upper case.
    EXPECT_TRUE(missing.startsWith(QStringLiteral("ORA-20003"))) << missing.toStdString();
    EXPECT_TRUE(missing.contains(QStringLiteral("SETAR_PORTA_SERIAL_BALANCA")));
}

TEST_F(ServerFixture, PrintCancellationVariablesLiveInTheSession) {
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO FROM DUAL"))
            .asInteger(),
        0);
    EXPECT_TRUE(
        scalar(QStringLiteral("SELECT KORVA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO_NAO_IMPRESSAO FROM DUAL"))
            .isNull());
    // Assigned in one PL/SQL block and read by later SELECTs, so the package variables keep their
    // values between statements of the session.
    exec(
        QStringLiteral("BEGIN KORVA_PCP.PKG_LOTE_ENTRADA.V_CANCELANDO_IMPRESSAO := 1; "
                       "KORVA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO_NAO_IMPRESSAO := 'Sem papel'; END;"));
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT KORVA_PCP.PKG_LOTE_ENTRADA.V_MOTIVO_NAO_IMPRESSAO FROM DUAL"))
            .asString(),
        QStringLiteral("Sem papel"));
}

TEST_F(ServerFixture, SeparationLotLabelFollowsTheDestinationFormat) {
    // DDMMAA gives 050324, the quoted UE is copied as is, and SSS pads sequence 7 to three digits.
    EXPECT_EQ(text(scalar(QStringLiteral(
                  "SELECT korva_pcp.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(TO_DATE('05/03/2024', "
                  "'DD/MM/YYYY'), '1004', 7, 'DDMMAA\"UE\"SSS') FROM DUAL"))),
              QStringLiteral("050324UE007"));
    // With both the date and the format NULL the label is NULL.
    EXPECT_EQ(
        text(scalar(QStringLiteral(
            "SELECT korva_pcp.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(NULL, '1004', 7, NULL) FROM DUAL"))),
        QStringLiteral("<null>"));
}

TEST(SeparationLotLabel, FormatElements) {
    const QDate day(2024, 3, 5);
    struct Case {
        const char* format;
        const char* expected;
    };
    // Traced: an empty format gives 050324-007; AAAA is the four-digit year; JJJ is the day of the
    // year, 31 + 29 + 5 = 65 in leap 2024; PPPPPP pads the text 1004 to six digits; a lone S is
    // one digit; separators such as / . - pass through.
    const Case cases[] = {
        {"", "050324-007"},
        {"AAAAMMDD/SS", "20240305/07"},
        {"JJJ-PPPPPP-S", "065-001004-7"},
        {"\"LOTE \"SSSS", "LOTE 0007"},
        {"DD.MM.AA", "05.03.24"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::units::separationLotLabel(day, QStringLiteral("1004"), 7,
                                                    QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.expected))
            << c.format;
    }
}

TEST_F(ServerFixture, SequencesStartAfterTheSeededIdsAndSurviveARestart) {
    const QString next =
        QStringLiteral("SELECT KORVA_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL");
    const qint64 first = scalar(next).asInteger();
    // Drawn values start at 1000 or above and go up by one per NEXTVAL.
    EXPECT_GE(first, 1000);
    EXPECT_EQ(scalar(next).asInteger(), first + 1);
    for (const char* name : {"sq_lote_entrada", "sq_producao_automatica", "SQ_LOTE_SEPARACAO"}) {
        EXPECT_GE(scalar(QStringLiteral("select korva_pcp.%1.nextval from dual")
                             .arg(QString::fromLatin1(name)))
                      .asInteger(),
                  1000)
            << name;
    }
    // After reopening, the next value is first + 2: both draws made before the restart were kept
    // and none were skipped.
    close();
    open(false);
    EXPECT_EQ(scalar(next).asInteger(), first + 2);
}

TEST_F(ServerFixture, PermittedCompaniesAreThoseOfTheSessionUser) {
    const QString permitted = QStringLiteral("SELECT COUNT(*) FROM KORVA.EMPRESAS_PERMITIDAS");
    EXPECT_EQ(scalar(permitted).asInteger(), 1);
    // A second connection for user VISITANTE, attached to its own platform Connection, counts none
    // of the companies the default session user has.
    auto other = server_->openConnection(QStringLiteral("VISITANTE"));
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    platform::db::Connection visitor(QStringLiteral("Visitante"));
    visitor.attach(other.value()->handle());
    platform::db::Query q(visitor);
    q.setSql(permitted);
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 0);
}
