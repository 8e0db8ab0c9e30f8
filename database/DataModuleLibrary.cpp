/*
 * Owns the module's database connection, named Data_Base, and the translator of the components'
 * texts. The constructor gives the connection default parameters from the settings and secrets,
 * hooks Database1AfterConnect to run after each connect, and loads a translation file from the
 * application folder when one exists. DBSync hands the module a host's handle. It attaches to the
 * handle, reads the host's connection parameters from the korva_session rows marked *BDE* and
 * deletes those rows. It then makes them the connection's parameters and sets the language from
 * their LANGUAGE entry. The destructor uninstalls the translators and closes the connection.
 */
#include "database/DataModuleLibrary.h"

#include "database/TraducaoComponentes.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/system/Secrets.h"
#include "platform/system/Settings.h"
#include "translations/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using platform::db::DbError;
using platform::db::ParameterList;
using platform::db::Query;

TDataModule_Library::TDataModule_Library(QObject* parent)
    : QObject(parent),
      database1_(std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"),
                                                            QStringLiteral("ORACLE"))),
      cxLocalizer_(std::make_unique<TraducaoComponentes>()) {
    database1_->setParams(parametrosPadrao());
    // After every connect this sets the role, the NLS parameters and the company before any of the
    // module's queries run on the session.
    database1_->setAfterConnect([this](platform::db::Connection& c) { Database1AfterConnect(c); });
    DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
    // The translators belong to this module; none may stay installed in the host's
    // application once the module is released.
    removerTraducoes();
    cxLocalizer_->ativar(false);
    database1_->close();
}

// Only the server name (empty when the setting is unset) and the password vary; every other value
// is fixed. DBSync replaces this whole list.
ParameterList TDataModule_Library::parametrosPadrao() {
    ParameterList p;
    p.setValue(QStringLiteral("SERVER NAME"),
               platform::system::settingValue(QStringLiteral("database/server_name"), QString()));
    p.setValue(QStringLiteral("NET PROTOCOL"), QStringLiteral("TNS"));
    p.setValue(QStringLiteral("OPEN MODE"), QStringLiteral("READ/WRITE"));
    p.setValue(QStringLiteral("USER NAME"), QStringLiteral("korva$admin"));
    p.setValue(QStringLiteral("PASSWORD"), platform::system::connectionPassword());
    p.setValue(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    p.setValue(QStringLiteral("SQLPASSTHRU MODE"), QStringLiteral("SHARED AUTOCOMMIT"));
    p.setValue(QStringLiteral("SQLQRYMODE"), QStringLiteral("SERVER"));
    p.setValue(QStringLiteral("LANGDRIVER"), QStringLiteral("BLLT1PT0"));
    p.setValue(QStringLiteral("SCHEMA CACHE SIZE"), QStringLiteral("8"));
    p.setValue(QStringLiteral("SCHEMA CACHE TIME"), QStringLiteral("-1"));
    p.setValue(QStringLiteral("ENABLE SCHEMA CACHE"), QStringLiteral("FALSE"));
    p.setValue(QStringLiteral("SCHEMA CACHE DIR"), QString());
    p.setValue(QStringLiteral("MAX ROWS"), QStringLiteral("-1"));
    p.setValue(QStringLiteral("BATCH COUNT"), QStringLiteral("200"));
    p.setValue(QStringLiteral("ENABLE BCD"), QStringLiteral("FALSE"));
    p.setValue(QStringLiteral("ENABLE INTEGERS"), QStringLiteral("FALSE"));
    p.setValue(QStringLiteral("LIST SYNONYMS"), QStringLiteral("NONE"));
    p.setValue(QStringLiteral("ROWSET SIZE"), QStringLiteral("20"));
    p.setValue(QStringLiteral("BLOBS TO CACHE"), QStringLiteral("6144"));
    p.setValue(QStringLiteral("BLOB SIZE"), QStringLiteral("8192"));
    return p;
}

// An empty function is allowed; DBSync then installs no handler.
void TDataModule_Library::definirInstalacaoTratadorErros(std::function<void()> instalar) {
    instalarTratadorErros_ = std::move(instalar);
}

void TDataModule_Library::DBSync(void* handle) {
    if (instalarTratadorErros_) {
        instalarTratadorErros_();
    }
    // The query in CarregaParametrosConexao goes through the connection named Data_Base, so the
    // host's handle must be attached before it runs.
    database1_->close();
    database1_->attach(handle);
    const QString parametros = CarregaParametrosConexao();
    // The handed-over list replaces the whole list; it is the one the module opens the
    // connection with whenever it has to open it itself.
    database1_->detach();
    database1_->setParams(ParameterList::fromText(parametros));
    database1_->attach(handle);

    bool ok = false;
    // A LANGUAGE entry that is missing or not a number gives 1; " 2 " trims to 2.
    const int idioma = database1_->params().value(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    idioma_ = ok ? idioma : 1;
    aplicarIdioma(idioma_);
}

QString TDataModule_Library::CarregaParametrosConexao() {
    QStringList linhas;
    Query q(QStringLiteral("Data_Base"));
    q.setSql(QStringLiteral(
        "select * from korva.korva_session where name like '*BDE*%' order by n_value"));
    q.open();
    // Rows come in n_value order. A row named *BDE*SERVER NAME with c_value X becomes the line
    // SERVER NAME=X.
    for (q.first(); !q.eof(); q.next()) {
        QString nome = q.field(QStringLiteral("name")).asString();
        nome.remove(QStringLiteral("*BDE*"));
        linhas << nome + QLatin1Char('=') + q.field(QStringLiteral("c_value")).asString();
    }
    q.close();
    // The rows are deleted once read, so a second call finds none and returns an empty text.
    Query apaga(QStringLiteral("Data_Base"));
    apaga.setSql(QStringLiteral("delete korva.korva_session where name like '*BDE*%'"));
    apaga.execute();
    return linhas.join(QLatin1Char('\n'));
}

void TDataModule_Library::Database1AfterConnect(platform::db::Connection& connection) {
    // The password goes into the statement's text, so only a password of letters and digits
    // (the form the ERP delivers) is accepted; it is never repeated in an error.
    const QString senha = platform::system::rolePassword();
    // Compiled once. The + also rejects an empty password.
    static const QRegularExpression formato(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!formato.match(senha).hasMatch()) {
        throw DbError(QStringLiteral("The role password in the settings is not valid."));
    }
    Query q(connection);
    q.setSql(QStringLiteral("SET ROLE KORVA_USER IDENTIFIED BY ") + senha);
    q.execute();
    q.setSql(QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
    q.execute();
    q.setSql(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"));
    bool ok = false;
    // After DBSync this value comes from the session rows. A missing or non-numeric value falls
    // back to company 1.
    const double empresa =
        connection.params().value(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
    q.setFloat(QStringLiteral("empresa"), ok ? empresa : 1);
    q.execute();
}

void TDataModule_Library::DataModuleCreate() {
    // Without an application object there is no application folder to look in, so no translation
    // is loaded.
    if (QCoreApplication::instance()) {
        carregarTraducaoComponentes(QCoreApplication::applicationDirPath());
    }
}

void TDataModule_Library::carregarTraducaoComponentes(const QString& pasta) {
    const QString arquivo = QDir(pasta).filePath(QStringLiteral("traducaodevexpress.ini"));
    // The folder is checked first because an empty folder would make QDir resolve the file against
    // the current directory.
    if (pasta.isEmpty() || !QFileInfo::exists(arquivo)) {
        return;
    }
    // The translator is activated, with language 1, only when the file loads; otherwise it stays
    // inactive.
    if (cxLocalizer_->carregar(arquivo)) {
        cxLocalizer_->selecionarIdioma(1);
        cxLocalizer_->ativar(true);
    }
}

bool TDataModule_Library::traducaoComponentesAtiva() const {
    return cxLocalizer_->ativo();
}
