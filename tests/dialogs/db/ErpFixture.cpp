/*
 * Implements the ErpFixture test base. SetUp opens an embedded ERP server in a temporary folder,
 * attaches the "Data_Base" connection to the server's connection handle, and then inserts company
 * 7 and selects it for the session. Each static helper builds a fresh platform::db::Query for its
 * SQL. TearDown closes the module's connection before it releases the server that connection was
 * attached to.
 */
#include "tests/dialogs/db/ErpFixture.h"

#include "database/RotinasBanco.h"

namespace testing_support {

void ErpFixture::SetUp() {
    // A fatal assertion ends SetUp, and GoogleTest then skips the test body.
    ASSERT_TRUE(dir_.isValid());
    server::ErpServerOptions options;
    options.dataFolder = dir_.path();
    options.user = QStringLiteral("OPERADOR");
    auto opened = server::ErpServer::open(options);
    // On failure, the server's error text is printed with the assertion.
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    server_ = std::move(opened).value();
    connection_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
    connection_->attach(server_->connection().handle());
    run(
        QStringLiteral("insert into korva_fis.empresa (codigo_empresa, razao_social) "
                       "values (7, 'Frigorífico Korva Ltda')"));
    // The tests register inconsistencies for company 7 and expect its name in the list,
    // upper-cased.
    run(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(7); END;"));
}

void ErpFixture::TearDown() {
    if (connection_) {
        // The connection uses the server's handle, so it is closed and released before the server
        // goes.
        connection_->close();
    }
    connection_.reset();
    server_.reset();
}

void ErpFixture::run(const QString& sql) {
    platform::db::Query query;
    query.setSql(sql);
    query.execute();
}

QString ErpFixture::scalar(const QString& sql) {
    platform::db::Query query;
    query.setSql(sql);
    // open returns a result set, and field(0) reads the first column of its current row.
    query.open();
    return query.field(0).asString();
}

int ErpFixture::countInconsistencies() {
    return scalar(QStringLiteral("select count(*) from korva_fis.inconsistencia_contabilizacao"))
        .toInt();
}

void ErpFixture::registerInconsistency(int company, const QString& date, const QString& key,
                                       const QString& kind, const QString& document,
                                       const QString& description) {
    platform::db::Query query;
    query.setSql(QStringLiteral(
        "BEGIN KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.registra_inconsistencia(:empresa, "
        "to_date(:data, 'dd/mm/yyyy'), :chave, :especie, :documento, :descricao); END;"));
    // The company is bound as a numeric value through setFloat.
    query.setFloat(QStringLiteral("empresa"), company);
    query.setString(QStringLiteral("data"), date);
    query.setString(QStringLiteral("chave"), key);
    query.setString(QStringLiteral("especie"), kind);
    query.setString(QStringLiteral("documento"), document);
    query.setString(QStringLiteral("descricao"), description);
    query.execute();
}

RotinasDialogos ErpFixture::routines() {
    // Passes the data module's own functions; a test can copy the result and replace a single
    // member, such as NomeEmpresa.
    return {&EmpresaAtual, &NomeEmpresa, &DataHoraServidor};
}

}  // namespace testing_support
