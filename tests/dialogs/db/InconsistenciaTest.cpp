/*
 * Checks the accounting-inconsistency list dialog against a seeded database. SetUp registers two
 * inconsistencies that share their first argument and date, one with a long description, and then
 * runs the package procedure that stores them. The first test reads the dialog's captions,
 * company, period, grid and total, then the report built from the same rows, and finally reloads
 * after the table is emptied. The second test prints that report to a PDF file.
 */
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"
#include "tests/dialogs/QtTestApp.h"
#include "tests/dialogs/db/ErpFixture.h"

#include <QLabel>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test starts with exactly two stored inconsistencies, of kinds NFE and CTE.
class InconsistenciaTest : public testing_support::ErpFixture {
protected:
    void SetUp() override {
        ErpFixture::SetUp();
        // The phrase is 31 characters, so repeated 12 times it gives 372, which is longer than the
        // grid's 250-character cut; that lets the grid's shortened text and the report's full text
        // be told apart.
        longText_ = QStringLiteral("Lançamento sem conta contábil. ").repeated(12);
        registerInconsistency(7, QStringLiteral("05/03/2024"), QStringLiteral("NF 10"),
                              QStringLiteral("NFE"), QStringLiteral("10"), longText_);
        registerInconsistency(7, QStringLiteral("05/03/2024"), QStringLiteral("NF 11"),
                              QStringLiteral("CTE"), QStringLiteral("11"), QStringLiteral("x"));
        // The tests expect both rows only after this package call, so it must come after the two
        // registrations.
        run(QStringLiteral(
            "BEGIN KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    }
    QString longText_;
};

}  // namespace

TEST_F(InconsistenciaTest, ListsTheRowsWithTheirCountAndTheCompanyAndPeriod) {
    TF_ProcessarContabilizacaoInconsistencia lista(routines());
    EXPECT_EQ(lista.windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    EXPECT_EQ(lista.B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(lista.B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
    EXPECT_EQ(lista.sEmpresaContabil, QStringLiteral("FRIGORÍFICO KORVA LTDA"));
    // The expected period comes from the server's sysdate rather than the client clock, so both
    // ends read as the server's "dd/mm/yyyy" day, for example "x a x" with x the same date.
    const QString today = scalar(QStringLiteral("select to_char(sysdate, 'dd/mm/yyyy') from dual"));
    EXPECT_EQ(lista.sPeriodoContabil, today + QStringLiteral(" a ") + today);

    // The rows are read by abrirInconsistencias, and each call reads again; temInconsistencias and
    // the model are checked only after it.
    lista.abrirInconsistencias();
    ASSERT_TRUE(lista.temInconsistencias());
    const QAbstractItemModel* model = lista.cxGrid1->model();
    ASSERT_EQ(model->rowCount(), 2);
    const QStringList captions = {"Empresa", "Data", "Chave", "Espécie", "Documento", "Descrição"};
    for (int c = 0; c < captions.size(); ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), captions[c]);
    }
    // Same date: the kind orders the rows.
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("CTE"));
    // The grid shows the first 250 characters of the description, the report all of it.
    EXPECT_EQ(model->index(1, 5).data().toString(), longText_.left(250));
    EXPECT_EQ(lista.lblTotal->text(), QStringLiteral("Total: 2"));

    // The report takes its header values from the dialog's fields, and its rows keep the full
    // description, so rows[1][5] holds all 372 characters.
    const auto relatorio = lista.Relatorio();
    const auto& definition = relatorio->definition();
    EXPECT_EQ(definition.title, QStringLiteral("Relação Inconsistências Contabilização"));
    ASSERT_EQ(definition.headerFields.size(), 2u);
    EXPECT_EQ(definition.headerFields[0].label, QStringLiteral("Empresa:"));
    EXPECT_EQ(definition.headerFields[0].value, lista.sEmpresaContabil);
    EXPECT_EQ(definition.headerFields[1].label, QStringLiteral("Período:"));
    EXPECT_EQ(definition.headerFields[1].value, lista.sPeriodoContabil);
    ASSERT_EQ(definition.rows.size(), 2u);
    EXPECT_EQ(definition.rows[1][5], longText_);
    EXPECT_EQ(definition.footer.caption, QStringLiteral("Korva - Sistemas Corporativos - RB"));
    EXPECT_EQ(definition.footer.printedLabel, QStringLiteral("Emissão:"));
    EXPECT_EQ(definition.footer.pageLabel, QStringLiteral("Pag.:"));
    EXPECT_EQ(definition.pageSize.id(), QPageSize::A4);

    // Reopening shows what the server holds now.
    run(QStringLiteral("delete korva_fis.inconsistencia_contabilizacao"));
    // The second read follows the delete, so the grid empties and the label drops to zero.
    lista.abrirInconsistencias();
    EXPECT_FALSE(lista.temInconsistencias());
    EXPECT_EQ(lista.lblTotal->text(), QStringLiteral("Total: 0"));
}

TEST_F(InconsistenciaTest, PrintsTheReport) {
    // The PDF is written inside this directory, which is removed when the test ends.
    QTemporaryDir dir;
    TF_ProcessarContabilizacaoInconsistencia lista(routines());
    lista.abrirInconsistencias();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("lista.pdf")));
    lista.imprimir(printer);
    QFile pdf(dir.filePath(QStringLiteral("lista.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Only the "%PDF" signature is checked, not the pages' content.
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}
