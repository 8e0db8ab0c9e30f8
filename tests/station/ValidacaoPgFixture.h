#pragma once

#include "PgCluster.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/pg/PgSession.h"
#include "server/pginstall/PgDemoCopy.h"
#include "server/pginstall/PgInstall.h"
#include "station/MensagensErro.h"
#include "tests/station/ValidacaoFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The ERP with the demo plant of one station on a new database of the test program's private
// PostgreSQL cluster, reached by the stations as the demo's operator (the login "operador",
// its password only in a libpq password file), and a connection of the test's own on it.
class ValidacaoPgFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nome[] = "teste";
            static char* argv[] = {nome, nullptr};
            new QCoreApplication(argc, argv);
        }
        MensagensErro::Carregar();
        QString erro;
        cluster_ = PgCluster::shared(&erro);
        ASSERT_NE(cluster_, nullptr) << erro.toStdString();
        banco_ = cluster_->createDatabase();
        ASSERT_FALSE(banco_.isEmpty());
        server::pg::registerPgBackend();
        server::pg::PgLogin dono;
        dono.serverName = cluster_->uri(banco_);
        dono.password = PgCluster::password();
        auto sessao = server::pg::PgSession::connect(dono);
        ASSERT_TRUE(sessao.ok()) << sessao.error().toStdString();
        sessao_ = std::move(sessao).value();
        server::pginstall::InstallOptions instalacao;
        instalacao.rolePassword = QStringLiteral("papel-de-teste");
        instalacao.fill = [](server::pg::PgSession& s) {
            server::pginstall::copyDemoPlant(s, QStringLiteral("ESTACAO"));
        };
        const auto instalado = server::pginstall::installErp(*sessao_, instalacao);
        ASSERT_TRUE(instalado.ok()) << instalado.error().toStdString();
        // The login is the cluster's, made once for all the program's databases.
        sessao_->command(
            "DO $$ BEGIN CREATE ROLE operador LOGIN SUPERUSER PASSWORD 'senha-do-operador'; "
            "EXCEPTION WHEN duplicate_object THEN NULL; END $$",
            QStringLiteral("CREATE ROLE"));

        ASSERT_TRUE(pasta_.isValid());
        const QString senhas = pasta_.filePath(QStringLiteral("pgpass"));
        QFile arquivo(senhas);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write("*:*:*:operador:senha-do-operador\n");
        arquivo.close();
        arquivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        ambiente_ = QProcessEnvironment::systemEnvironment();
        ambiente_.insert(QStringLiteral("PGPASSFILE"), senhas);
        uri_ = QStringLiteral("postgresql://operador@127.0.0.1:%1/%2")
                   .arg(cluster_->port())
                   .arg(banco_);

        // The test reads the database through a session of Oracle SQL, as the module does.
        server::pg::PgLogin leitor = dono;
        auto oracle = server::pg::PgSession::connect(leitor);
        ASSERT_TRUE(oracle.ok()) << oracle.error().toStdString();
        leitor_ = std::move(oracle).value();
        conexao_ = std::make_unique<platform::db::Connection>(QStringLiteral("Teste_PG"));
        conexao_->attach(leitor_->handle());
    }

    void TearDown() override {
        conexao_.reset();
        leitor_.reset();
        sessao_.reset();
    }

    platform::db::Value valor(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        q.open();
        return q.field(0);
    }

    PgCluster* cluster_ = nullptr;
    QString banco_;
    QString uri_;
    QTemporaryDir pasta_;
    QProcessEnvironment ambiente_;
    std::shared_ptr<server::pg::PgSession> sessao_;
    std::shared_ptr<server::pg::PgSession> leitor_;
    std::unique_ptr<platform::db::Connection> conexao_;
};
