// Each kind of line run by the line runner twice with one seed: on the embedded server in a data
// folder and on the ERP installed on a private PostgreSQL cluster. Both engines must give every
// box the same outcome and the printer the same labels, byte for byte; a server restarted under
// a run ends its cycle plainly.
#include "ClusterLogins.h"
#include "host/LineCommand.h"
#include "platform/system/Secrets.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgDemoCopy.h"
#include "server/pginstall/PgExec.h"
#include "server/pginstall/PgInstall.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

constexpr const char* kStation = "PGLINE01";

struct EngineRun {
    host::LineRunSummary summary;
    QStringList labels;  // the label jobs in the order they were printed
    QString log;
};

class LineServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The cluster's folder is made before the test's temporary folder becomes TMPDIR: the
        // server's own user must reach it.
        QString error;
        cluster_ = PgCluster::shared(&error);
        ASSERT_NE(cluster_, nullptr) << error.toStdString();
        ASSERT_TRUE(dir_.isValid());
        const QString settings = dir_.filePath(QStringLiteral("korva.ini"));
        {
            // The in-process PLC answers a loaded test machine late now and then; the cycle is
            // what is compared here, not the PLC's speed.
            QFile ini(settings);
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[opc]\nresponse_timeout_ms=5000\n");
        }
        qputenv("KORVA_SETTINGS", QFile::encodeName(settings));
        qputenv("TMPDIR", QFile::encodeName(dir_.path()));
        // The runs' undo journals for a server go to the user's state folder.
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path()));
        // The logins' passwords come from libpq's password file, as on a plant's computer.
        ASSERT_TRUE(useClusterPasswordFile(*cluster_, dir_.filePath(QStringLiteral("pgpass"))));
        const QString database = cluster_->createDatabase();
        ASSERT_FALSE(database.isEmpty());
        uri_ = QStringLiteral("postgresql://127.0.0.1:%1/%2").arg(cluster_->port()).arg(database);

        server::pg::registerPgBackend();
        ownerUri_ = cluster_->uri(database);
        server::pg::PgLogin login;
        login.serverName = ownerUri_;
        auto owner = server::pg::PgSession::connect(login);
        ASSERT_TRUE(owner.ok()) << owner.error().toStdString();
        server::pginstall::InstallOptions install;
        install.rolePassword = platform::system::rolePassword();
        install.fill = [](server::pg::PgSession& s) {
            server::pginstall::copyDemoPlant(s, QString::fromLatin1(kStation));
        };
        const auto installed = server::pginstall::installErp(*owner.value(), install);
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
        createOperatorLogin(*owner.value());
    }

    void TearDown() override {
        qunsetenv("KORVA_SETTINGS");
        qunsetenv("TMPDIR");
        qunsetenv("PGPASSFILE");
        qunsetenv("XDG_STATE_HOME");
    }

    host::LineRunOptions options(int line, int boxes, quint64 seed, bool onServer) {
        const QString name = onServer ? QStringLiteral("server") : QStringLiteral("folder");
        host::LineRunOptions o;
        if (onServer) {
            o.serverUri = uri_;
        } else {
            o.folder = dir_.filePath(QStringLiteral("dados"));
            o.create = true;
        }
        o.station = QString::fromLatin1(kStation);
        o.module = QStringLiteral(KORVA_MODULE_PATH);
        o.freePorts = true;
        o.printerPort = 0;
        o.labelsFolder = dir_.filePath(QStringLiteral("labels-%1-%2").arg(name).arg(line));
        o.labelPauseMs = 20;
        // The two runs are compared box by box, so a scale frame that a loaded machine delivers
        // late to one of them must still fall inside its window: a missed frame is the
        // machine's load, not a difference between the servers.
        o.weighingMs = 1500;
        o.stream.printPreLabels = true;
        o.line = line;
        o.boxes = boxes;
        o.stream.seed = seed;
        o.stream.mix = {45, 11, 11, 11, 11, 11};
        return o;
    }

    EngineRun run(int line, int boxes, quint64 seed, bool onServer) {
        const QString name = onServer ? QStringLiteral("server") : QStringLiteral("folder");
        const host::LineRunOptions o = options(line, boxes, seed, onServer);
        EngineRun r;
        QTextStream log(&r.log);
        auto summary = host::runLine(o, log);
        log.flush();
        EXPECT_TRUE(summary.ok()) << name.toStdString() << ": " << summary.error().toStdString()
                                  << "\n"
                                  << r.log.toStdString();
        if (!summary.ok()) {
            return r;
        }
        r.summary = summary.value();
        const QDir labels(o.labelsFolder);
        for (const QString& file : labels.entryList(QDir::Files, QDir::Name)) {
            QFile f(labels.filePath(file));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            r.labels << QString::fromLatin1(f.readAll());
        }
        return r;
    }

    // Runs the line on both engines with one seed and compares what came out box by box. A
    // longer stream by hand: KORVA_LINE_SERVER_BOXES=200.
    void compare(int line, int boxes, quint64 seed) {
        bool isNumber = false;
        const int asked = qEnvironmentVariableIntValue("KORVA_LINE_SERVER_BOXES", &isNumber);
        if (isNumber && asked > 0) {
            boxes = asked;
        }
        const EngineRun folder = run(line, boxes, seed, false);
        const EngineRun server = run(line, boxes, seed, true);
        ASSERT_EQ(folder.summary.boxes.size(), static_cast<size_t>(boxes))
            << folder.log.toStdString();
        ASSERT_EQ(server.summary.boxes.size(), static_cast<size_t>(boxes))
            << server.log.toStdString();
        int booked = 0;
        for (int i = 0; i < boxes; ++i) {
            const host::BoxResult& a = folder.summary.boxes[i];
            const host::BoxResult& b = server.summary.boxes[i];
            EXPECT_EQ(a.box.preLabelId, b.box.preLabelId) << "box " << i + 1;
            EXPECT_EQ(a.errorNumber, b.errorNumber)
                << "box " << i + 1 << " " << a.box.describe().toStdString() << ": folder "
                << a.message.toStdString() << " / server " << b.message.toStdString();
            EXPECT_EQ(a.message.toStdString(), b.message.toStdString()) << "box " << i + 1;
            EXPECT_TRUE(b.asExpected)
                << b.box.describe().toStdString() << ": " << b.message.toStdString();
            booked += b.errorNumber == 0 ? 1 : 0;
        }
        EXPECT_GT(booked, 0);
        EXPECT_EQ(server.summary.unexpected, 0) << server.log.toStdString();
        EXPECT_EQ(server.summary.answers, folder.summary.answers);
        EXPECT_TRUE(server.summary.dialogs.isEmpty())
            << server.summary.dialogs.join(QStringLiteral(" | ")).toStdString();
        ASSERT_EQ(server.labels.size(), folder.labels.size());
        EXPECT_GT(server.labels.size(), 0);
        // An error label carries the moment its row was written, which differs between two runs
        // by the time between them; everything else must be the same bytes.
        static const QRegularExpression moment(
            QStringLiteral("(Registro: \\d\\d/\\d\\d/\\d{4}) \\d\\d:\\d\\d:\\d\\d"));
        const auto withoutMoment = [](QString label) {
            return label.replace(moment, QStringLiteral("\\1 hh:mm:ss")).toStdString();
        };
        for (qsizetype i = 0; i < server.labels.size(); ++i) {
            EXPECT_EQ(withoutMoment(server.labels[i]), withoutMoment(folder.labels[i]))
                << "label " << i + 1;
        }
    }

    QTemporaryDir dir_;
    PgCluster* cluster_ = nullptr;
    QString uri_;
    QString ownerUri_;  // the cluster's superuser, for looking at what the runs left
};

// The server restarted under a running station, between two boxes: the operator is told the
// connection was lost, nothing is half-booked or booked twice, the process goes on to its end,
// and the next start books again. (A restart in the middle of a booking, which ends the cycle,
// is tested on the station's own connections.)
TEST_F(LineServer, AServerRestartIsShownNothingIsHalfBookedAndTheNextStartBooks) {
    host::LineRunOptions o = options(3, 12, 7, true);
    o.boxTimeoutMs = 5000;
    host::LineRunHooks hooks;
    int fed = 0;
    hooks.afterBox = [this, &fed](const host::BoxResult& box) {
        if (++fed == 4) {
            EXPECT_TRUE(box.asExpected) << box.message.toStdString();
            ASSERT_TRUE(cluster_->stop());
            ASSERT_TRUE(cluster_->start());
        }
    };
    QString text;
    QTextStream log(&text);
    const auto first = host::runLine(o, log, hooks);
    log.flush();
    ASSERT_TRUE(first.ok()) << first.error().toStdString() << "\n" << text.toStdString();
    EXPECT_GT(first.value().fed, 4) << text.toStdString();
    // The first statement to meet the lost session may be the screen's (the error dialog's
    // text for it) or a label job's that ran while the server was down (the server's code).
    static const QRegularExpression lost(
        QStringLiteral("ORA-(03113|03114|12541|12560)|conexão com o banco de dados foi perdida"));
    const QString dialogs = first.value().dialogs.join(u'|');
    EXPECT_TRUE(dialogs.contains(lost)) << dialogs.toStdString();

    // On the server: every lot entry has the outcome row of its box, and no pre-label is
    // booked twice.
    server::pg::PgLogin login;
    login.serverName = ownerUri_;
    auto session = server::pg::PgSession::connect(login);
    ASSERT_TRUE(session.ok()) << session.error().toStdString();
    const server::pginstall::PgExec sql(*session.value());
    const auto count = [&](const char* query) {
        return sql.scalar(QString::fromLatin1(query)).value_or(QStringLiteral("?")).toStdString();
    };
    EXPECT_EQ(count("select count(*) from korva_pcp.lote_entrada l where not exists (select 1 "
                    "from korva_pcp.producao_automatica p where p.id_lote_entrada = "
                    "l.id_lote_entrada)"),
              "0");
    EXPECT_EQ(count("select count(*) from (select id_pre_etiqueta from "
                    "korva_pcp.producao_automatica where id_lote_entrada is not null group by "
                    "id_pre_etiqueta having count(*) > 1) repetidas"),
              "0");

    QString text2;
    QTextStream log2(&text2);
    const auto second = host::runLine(options(3, 6, 8, true), log2);
    log2.flush();
    ASSERT_TRUE(second.ok()) << second.error().toStdString() << "\n" << text2.toStdString();
    EXPECT_EQ(second.value().fed, 6);
    EXPECT_EQ(second.value().unexpected, 0) << text2.toStdString();
    EXPECT_GT(second.value().booked, 0);
    EXPECT_TRUE(second.value().dialogs.isEmpty())
        << second.value().dialogs.join(u'|').toStdString();
}

TEST_F(LineServer, PlcLineGivesTheSameOutcomesAndLabelsOnBothEngines) {
    compare(1, 24, 11);
}

TEST_F(LineServer, PackerLineGivesTheSameOutcomesAndLabelsOnBothEngines) {
    compare(2, 24, 4);
}

TEST_F(LineServer, ConveyorLineGivesTheSameOutcomesAndLabelsOnBothEngines) {
    compare(3, 24, 5);
}

TEST_F(LineServer, SerialLineGivesTheSameOutcomesAndLabelsOnBothEngines) {
    compare(4, 24, 2);
}

}  // namespace
