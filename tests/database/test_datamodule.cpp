/*
 * Tests the module's data module against an embedded server. DBSync turns the marked hand-over
 * rows of the session table into the connection's parameter list and language, closes what is open
 * on the old connection and refuses a handle that is not a connection. "Data_Base" can open itself
 * through a test backend, setting the default company and taking its password from a settings file
 * named by an environment variable. Component texts are translated from a file in a given folder.
 */
#include "database/DataModuleLibrary.h"
#include "platform/db/Backend.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "server/engine/EmbeddedSession.h"
#include "translations/Language.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using platform::db::DbError;
using platform::db::Query;

namespace {

// The host's side: an embedded server with the host's own connection, and the module's data
// module, which owns "Data_Base".
class DataModuleFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "teste";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            new QGuiApplication(argc, argv);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings_ = dir_.filePath(QStringLiteral("korva.ini"));
        // The data module reads its settings from the file this variable names, so each test gets
        // its own file in the temporary folder; TearDown unsets it again.
        qputenv("KORVA_SETTINGS", settings_.toUtf8());
        server::ErpServerOptions options;
        options.dataFolder = dir_.filePath(QStringLiteral("dados"));
        options.user = QStringLiteral("OPERADOR");
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server_ = std::move(opened).value();
        host_ = std::make_unique<platform::db::Connection>(QStringLiteral("HOST"));
        host_->attach(server_->handle());
        dados_ = std::make_unique<TDataModule_Library>();
    }

    void TearDown() override {
        // The data module goes first while the server is still open, and the test backend is
        // unregistered because its opening function captures this fixture.
        dados_.reset();
        host_.reset();
        server_.reset();
        platform::db::unregisterBackend(QStringLiteral("TESTE"));
        qunsetenv("KORVA_SETTINGS");
    }

    // Inserts one session row; `ordem` goes to n_value, which decides the order of the resulting
    // parameter list.
    void entregar(const QString& nome, const QString& valor, int ordem) {
        Query q(*host_);
        q.setSql(QStringLiteral(
            "insert into korva.korva_session (name, c_value, n_value) values (:n, :c, :o)"));
        q.setString(QStringLiteral("n"), nome);
        q.setString(QStringLiteral("c"), valor);
        q.setFloat(QStringLiteral("o"), ordem);
        q.execute();
    }

    int linhasSessao() {
        Query q(*host_);
        q.setSql(QStringLiteral("select count(*) from korva.korva_session"));
        q.open();
        return static_cast<int>(q.field(0).asInteger());
    }

    // Lets "Data_Base" open itself on this test's server, whatever server name it is given.
    void registrarDriver() {
        using Aberta = platform::Result<std::shared_ptr<platform::db::SessionBackend>>;
        platform::db::registerBackend(
            QStringLiteral("TESTE"),
            {[](const QString&) { return true; },
             [this](const platform::db::ParameterList& params) -> Aberta {
                 lastParams_ = params;
                 auto conexao = server_->openConnection(params.value(QStringLiteral("USER NAME")));
                 if (!conexao) {
                     return Aberta::failure(conexao.error());
                 }
                 std::shared_ptr<server::engine::EngineConnection> aberta =
                     std::move(conexao).value();
                 // The session's release function only holds `aberta`, so the engine connection
                 // lives as long as the session.
                 auto sessao = std::make_shared<server::engine::EmbeddedSession>(
                     aberta->handle(), QStringLiteral("teste"), [aberta] {});
                 sessao->loadCatalog();
                 return std::shared_ptr<platform::db::SessionBackend>(std::move(sessao));
             }});
    }

    int empresaDaSessao() {
        // Built from the connection's name, so a closed "Data_Base" opens itself here through the
        // registered backend with its current parameters.
        Query q(QStringLiteral("Data_Base"));
        q.setSql(QStringLiteral("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual"));
        q.open();
        return static_cast<int>(q.field(0).asInteger());
    }

    QTemporaryDir dir_;
    QString settings_;
    std::unique_ptr<server::ErpServer> server_;
    std::unique_ptr<platform::db::Connection> host_;
    std::unique_ptr<TDataModule_Library> dados_;
    platform::db::ParameterList lastParams_;
};

TEST_F(DataModuleFixture, HandOverRowsBecomeTheParameterListOnceAndSetTheLanguage) {
    // The list follows n_value (LANGUAGE 1, DEFAULT COMPANY 2, USER NAME 3), every "*BDE*" marker
    // is cut from the name, and the unmarked row and the lower-case one are ignored and stay, so 2
    // of the 5 rows remain.
    entregar(QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("2"), 2);
    entregar(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
    entregar(QStringLiteral("*BDE*USER*BDE* NAME"), QStringLiteral("ana"), 3);
    entregar(QStringLiteral("outra coisa"), QStringLiteral("x"), 0);
    entregar(QStringLiteral("*bde*MINUSCULO"), QStringLiteral("y"), 4);

    dados_->DBSync(server_->handle());
    EXPECT_TRUE(dados_->Database1().isAttached());
    EXPECT_EQ(dados_->Database1().params().text(),
              QStringLiteral("LANGUAGE=3\nDEFAULT COMPANY=2\nUSER NAME=ana"));
    EXPECT_EQ(dados_->idiomaAtivo(), 3);
    EXPECT_EQ(idiomaAtual(), 3);
    EXPECT_EQ(linhasSessao(), 2);  // only the hand-over rows are consumed

    // With no hand-over rows left, the next DBSync gives an empty list and language 1; nothing of
    // the previous sync is kept.
    dados_->DBSync(server_->handle());
    EXPECT_TRUE(dados_->Database1().params().isEmpty());
    EXPECT_EQ(dados_->idiomaAtivo(), 1);
    EXPECT_EQ(idiomaAtual(), 1);
}

TEST_F(DataModuleFixture, ALanguageThatIsNotAWholeNumberCountsAsOne) {
    // A comma decimal, letters and an empty text all give language 1; each pass inserts a row that
    // its own DBSync consumes.
    for (const char* idioma : {"2,5", "abc", ""}) {
        entregar(QStringLiteral("*BDE*LANGUAGE"), QString::fromUtf8(idioma), 1);
        dados_->DBSync(server_->handle());
        EXPECT_EQ(dados_->idiomaAtivo(), 1) << idioma;
    }
}

TEST_F(DataModuleFixture, DBSyncClosesWhatIsOpenAndRefusesABadHandle) {
    dados_->DBSync(server_->handle());
    Query aberta(QStringLiteral("Data_Base"));
    aberta.setSql(QStringLiteral("select * from dual"));
    aberta.open();
    // A second DBSync must close queries still open on the connection it replaces.
    dados_->DBSync(server_->handle());
    EXPECT_FALSE(aberta.isOpen());

    int naoEhConexao = 0;
    // The address of an int is not a server handle: DBSync throws and leaves Database1
    // unconnected.
    EXPECT_THROW(dados_->DBSync(&naoEhConexao), DbError);
    EXPECT_FALSE(dados_->Database1().isConnected());
}

TEST_F(DataModuleFixture, OpeningItselfSetsRoleLanguageSettingsAndTheDefaultCompany) {
    // Companies 1 and 5 exist, so DEFAULT COMPANY 5 is taken as given and a text that is not a
    // number gives company 1.
    for (int empresa : {1, 5}) {
        Query q(*host_);
        q.setSql(
            QStringLiteral("insert into korva_fis.empresa (codigo_empresa, razao_social) "
                           "values (:c, 'Empresa')"));
        q.setFloat(QStringLiteral("c"), empresa);
        q.execute();
    }
    registrarDriver();
    dados_->Database1().setParams(platform::db::ParameterList::fromText(
        QStringLiteral("USER NAME=OPERADOR\nDEFAULT COMPANY=5")));
    EXPECT_EQ(empresaDaSessao(), 5);
    // Closing makes the next query reopen with the new parameters.
    dados_->Database1().close();

    dados_->Database1().setParams(platform::db::ParameterList::fromText(
        QStringLiteral("USER NAME=OPERADOR\nDEFAULT COMPANY=cinco")));
    EXPECT_EQ(empresaDaSessao(), 1);
    dados_->Database1().close();

    // The delivered parameters carry the connection password from the settings.
    EXPECT_EQ(TDataModule_Library::parametrosPadrao().value(QStringLiteral("PASSWORD")),
              QStringLiteral("tuxa845"));
    // After the settings file is rewritten, parametrosPadrao returns the new password, so the file
    // is read at each call.
    QFile arquivo(settings_);
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write("[database]\nrole_password=ERRADA123\npassword=outra\n");
    arquivo.close();
    EXPECT_EQ(TDataModule_Library::parametrosPadrao().value(QStringLiteral("PASSWORD")),
              QStringLiteral("outra"));
    // With a wrong role password the opening fails, and neither the error text nor its statement
    // may carry that password.
    try {
        empresaDaSessao();
        ADD_FAILURE() << "the role was granted with a wrong password";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("ERRADA123")));
        EXPECT_FALSE(e.statement().contains(QStringLiteral("ERRADA123")));
    }
    EXPECT_FALSE(dados_->Database1().isConnected());
}

TEST_F(DataModuleFixture, ComponentTextsAreTranslatedFromTheSecondLanguageOfTheFile) {
    EXPECT_FALSE(dados_->traducaoComponentesAtiva());
    dados_->carregarTraducaoComponentes(dir_.path());  // no file: nothing happens
    EXPECT_FALSE(dados_->traducaoComponentesAtiva());

    // Only the second section of the file is used, so "Cancel" becomes "Cancelar"; destroying the
    // data module removes the translation again.
    QFile arquivo(dir_.filePath(QStringLiteral("traducaodevexpress.ini")));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write("[English]\nCancel=Cancel\n[Portugues (Brasil)]\nCancel=Cancelar\n");
    arquivo.close();
    dados_->carregarTraducaoComponentes(dir_.path());
    EXPECT_TRUE(dados_->traducaoComponentesAtiva());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    dados_.reset();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

}  // namespace
