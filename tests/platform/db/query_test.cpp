/*
 * Tests platform::db::Query on the fixture's KORVA.ITEM table. It covers named parameters bound
 * without regard to case, typed field reads, Oracle-style column names and walking rows. It also
 * covers blocks with and without exception handlers, three threads on one connection, and the row
 * counts that execute returns.
 */
#include "DbFixture.h"

#include "platform/db/DbError.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

using namespace platform::db;

TEST_F(DbFixture, BindsEveryKindAndReadsItBackTyped) {
    Query ins(*connection_);
    ins.setSql(
        QStringLiteral("INSERT INTO KORVA.ITEM (ID, NOME, PESO, CRIADO, FOTO) "
                       "VALUES (:id, :Nome, :peso, :criado, :foto)"));
    // Parameter names ignore case: "ID" binds :id and "nome" binds :Nome.
    ins.setFloat(QStringLiteral("ID"), 1);
    ins.setString(QStringLiteral("nome"), QStringLiteral("Pernil suíno"));
    ins.setFloat(QStringLiteral("peso"), 12.345);
    ins.setDateTime(QStringLiteral("criado"), QDateTime(QDate(2026, 12, 15), QTime(8, 30)));
    ins.setBlob(QStringLiteral("foto"), QByteArray("\x89PNG\0", 5));
    EXPECT_EQ(ins.execute(), 1);
    // Binding again replaces the earlier values for the next execute.
    ins.setInteger(QStringLiteral("id"), 2);
    ins.setString(QStringLiteral("nome"), QString());  // empty text is null
    ins.setNull(QStringLiteral("peso"));
    // A null QVariant binds as null.
    ins.setValue(QStringLiteral("criado"), QVariant());
    ins.setNull(QStringLiteral("foto"));
    EXPECT_EQ(ins.execute(), 1);

    Query q(*connection_);
    q.setSql(QStringLiteral("SELECT ID, NOME, PESO, CRIADO, FOTO FROM KORVA.ITEM ORDER BY ID"));
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldType(0), FieldType::Float);
    EXPECT_EQ(q.fieldType(1), FieldType::String);
    EXPECT_EQ(q.fieldType(3), FieldType::DateTime);
    EXPECT_EQ(q.fieldType(4), FieldType::Blob);
    EXPECT_EQ(q.field(QStringLiteral("nome")).asString(), QStringLiteral("Pernil suíno"));
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("PESO")).asFloat(), 12.345);
    EXPECT_EQ(q.field(QStringLiteral("criado")).asDateTime(),
              QDateTime(QDate(2026, 12, 15), QTime(8, 30)));
    // The blob round-trips at its full five bytes, including the zero byte.
    EXPECT_EQ(q.field(4).asBlob(), QByteArray("\x89PNG\0", 5));
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 2);
    // Columns 1 to 4 of the second row are null, including NOME, which was bound from an empty
    // string.
    for (int c = 1; c < 5; ++c) {
        EXPECT_TRUE(q.field(c).isNull()) << c;
    }
    EXPECT_THROW(q.field(QStringLiteral("NO_SUCH")), DbError);
}

TEST_F(DbFixture, ARecurringParameterHasOneValue) {
    Query q(*connection_);
    q.setSql(QStringLiteral("SELECT :a + :A TWICE, :b B FROM DUAL WHERE :a = :a AND :B = :b"));
    // :a and :A are one parameter. Names are listed once, in uppercase and in order of first use,
    // so the single value 2.5 gives 2.5 + 2.5 = 5.0.
    EXPECT_EQ(q.parameterNames(), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    q.setFloat(QStringLiteral("a"), 2.5);
    q.setString(QStringLiteral("b"), QStringLiteral("x"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_DOUBLE_EQ(q.field(QStringLiteral("TWICE")).asFloat(), 5.0);
}

TEST_F(DbFixture, AnUnboundParameterIsNamedAndNothingRuns) {
    Query q(*connection_);
    q.setSql(QStringLiteral("INSERT INTO KORVA.ITEM (ID, NOME) VALUES (:id, :nome)"));
    q.setFloat(QStringLiteral("id"), 1);
    try {
        // With :nome unbound, the error names NOME and carries the statement text.
        q.execute();
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("NOME"))) << e.text().toStdString();
        EXPECT_TRUE(e.statement().contains(QStringLiteral("INSERT")));
    }
    // A QStringList cannot be bound, and the count below shows no row was inserted.
    EXPECT_THROW(q.setValue(QStringLiteral("nome"), QVariant(QStringList{})), DbError);
    Query count(*connection_);
    count.setSql(QStringLiteral("SELECT COUNT(*) N FROM KORVA.ITEM"));
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 0);
}

TEST_F(DbFixture, ColumnNamesAreReportedAsOracleReportsThem) {
    Query q(*connection_);
    q.setSql(
        QStringLiteral("select id, nome as apelido, 1 \"Data\", id, id, peso Id from korva.item"));
    q.open();
    // Unquoted names and aliases are uppercased, while the quoted "Data" keeps its case. Repeats
    // of ID get _1, _2 and _3 in order; the alias Id counts as a repeat once uppercased.
    EXPECT_EQ(q.fieldNames(), QStringList({"ID", "APELIDO", "Data", "ID_1", "ID_2", "ID_3"}));
    // Lookup by name ignores case.
    EXPECT_EQ(q.fieldIndex(QStringLiteral("data")), 2);
}

TEST_F(DbFixture, RowWalkingStopsOnTheLastRow) {
    exec("INSERT INTO KORVA.ITEM (ID) VALUES (1)");
    exec("INSERT INTO KORVA.ITEM (ID) VALUES (2)");
    Query q(*connection_);
    q.setSql(QStringLiteral("SELECT ID FROM KORVA.ITEM ORDER BY ID"));
    q.open();
    EXPECT_FALSE(q.eof());
    // Record numbers start at 1.
    EXPECT_EQ(q.recNo(), 1);
    q.next();
    EXPECT_EQ(q.field(0).asInteger(), 2);
    EXPECT_FALSE(q.eof());
    q.next();
    EXPECT_TRUE(q.eof());
    // Moving past the last row sets eof but keeps that row's values; first rewinds to row 1.
    EXPECT_EQ(q.field(0).asInteger(), 2);
    q.first();
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(q.field(0).asInteger(), 1);
    q.close();
    EXPECT_TRUE(q.eof());

    Query empty(*connection_);
    empty.setSql(QStringLiteral("SELECT ID FROM KORVA.ITEM WHERE ID < 0"));
    empty.open();
    // An empty result is at eof, and its fields read as null.
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.field(QStringLiteral("ID")).isNull());
}

TEST_F(DbFixture, ABlockWithoutHandlerIsUndoneWholeOnFailure) {
    Query q(*connection_);
    q.setSql(
        QStringLiteral("BEGIN\n"
                       "  INSERT INTO KORVA.ITEM (ID) VALUES (1);\n"
                       "  INSERT INTO KORVA.ITEM (ID) VALUES (1);\n"
                       "END;"));
    // The second insert repeats primary key 1. Without a handler the whole block is undone, so the
    // first insert is gone too.
    EXPECT_THROW(q.execute(), DbError);
    Query count(*connection_);
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM KORVA.ITEM"));
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 0);

    // With a handler, the work before the failure stays and the handler runs.
    q.setSql(
        QStringLiteral("begin insert into korva.item (id) values (1); "
                       "commit; insert into korva.item (id) values (1); "
                       "exception when others then "
                       "insert into korva.item (id, nome) values (2, 'tratado'); end;"));
    // Here the commit keeps the first row, and the failing insert jumps to the handler, which adds
    // ID 2. Reopening count then sees 2 rows.
    q.execute();
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 2);
}

TEST_F(DbFixture, ThreeThreadsShareOneConnection) {
    constexpr int kThreads = 3;
    std::atomic<int> failures{0};
    std::atomic<int> written[kThreads] = {};
    QElapsedTimer timer;
    timer.start();
    // Each thread inserts and reads back rows for about 2 s through a Query found by name. Ids are
    // id * 1000000 + n, so the threads use separate id ranges. Any mismatch is counted.
    auto worker = [&](int id) {
        int n = 0;
        while (timer.elapsed() < 2000) {
            try {
                Query ins(QStringLiteral("Data_Base"));
                ins.setSql(QStringLiteral("INSERT INTO KORVA.ITEM (ID, NOME) VALUES (:id, :nome)"));
                ins.setFloat(QStringLiteral("id"), id * 1000000 + n);
                ins.setString(QStringLiteral("nome"), QStringLiteral("t%1").arg(id));
                ins.execute();
                Query sel(QStringLiteral("Data_Base"));
                sel.setSql(QStringLiteral("SELECT NOME FROM KORVA.ITEM WHERE ID = :id"));
                sel.setFloat(QStringLiteral("id"), id * 1000000 + n);
                sel.open();
                if (sel.recordCount() != 1 ||
                    sel.field(0).asString() != QStringLiteral("t%1").arg(id)) {
                    ++failures;
                }
                ++n;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
                // On an exception the worker returns before setting written, so the count check
                // below fails for that thread.
                return;
            }
        }
        written[id] = n;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(worker, i);
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (int i = 0; i < kThreads; ++i) {
        Query count(*connection_);
        count.setSql(QStringLiteral("SELECT COUNT(*) FROM KORVA.ITEM WHERE NOME = :nome"));
        count.setString(QStringLiteral("nome"), QStringLiteral("t%1").arg(i));
        count.open();
        EXPECT_GT(written[i].load(), 0);
        // Each thread's row count by NOME must equal the rows it reported writing.
        EXPECT_EQ(count.field(0).asInteger(), written[i].load());
    }
}

TEST_F(DbFixture, BlocksCountOnlyTheRowsTheyChangeAndALoneCommitIsHarmless) {
    Query q(*connection_);
    q.setSql(
        QStringLiteral("BEGIN INSERT INTO KORVA.ITEM (ID) VALUES (1); "
                       "INSERT INTO KORVA.ITEM (ID) VALUES (2); NULL; END;"));
    // The two inserts count and the NULL statement adds nothing, giving 2.
    EXPECT_EQ(q.execute(), 2);
    q.setSql(QStringLiteral("COMMIT"));
    // A lone COMMIT or ROLLBACK changes no rows. The ROLLBACK after the COMMIT leaves both rows in
    // place.
    EXPECT_EQ(q.execute(), 0);
    q.setSql(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(q.execute(), 0);
    Query count(*connection_);
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM KORVA.ITEM"));
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 2);
}
