#pragma once

#include "dialogs/InconsistenciaModel.h"
#include "dialogs/RotinasDialogos.h"
#include "dialogs/TF_Single_Form5.h"
#include "dialogs/report/Report.h"
#include "platform/db/Query.h"

#include <memory>

class QLabel;
class QPrinter;
class QTableView;
class QToolButton;

// The list of the accounting inconsistencies found by a posting, with their report. The error
// dialog opens it when an error carries the inconsistency marker.
class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT

public:
    static inline const QString kSqlInconsistencia = QStringLiteral(
        "select i.*, substr(i.descricao_erro, 1, 250) descricao\n"
        "  from korva_fis.inconsistencia_contabilizacao i\n"
        " order by data, especie");

    // Runs FormCreate: the company's name and the period come from the database.
    explicit TF_ProcessarContabilizacaoInconsistencia(const RotinasDialogos& rotinas,
                                                      QWidget* parent = nullptr);

    QToolButton* B_Imprime = nullptr;
    QTableView* cxGrid1 = nullptr;
    QLabel* lblTotal = nullptr;
    platform::db::Query Q_Inconsistencia;
    InconsistenciaModel* modelo = nullptr;
    QString sEmpresaContabil;
    QString sPeriodoContabil;

    // Closes and reopens Q_Inconsistencia and shows its rows in the grid.
    void abrirInconsistencias();
    bool temInconsistencias() const;

    // The report `Relatorio` with the rows of the list and the header texts of
    // RelatorioBeforePrint.
    std::shared_ptr<dialogs::report::Report> Relatorio() const;
    // Sends the report straight to the default printer.
    void B_ImprimeClick();
    // Prints the report on `printer` as it is set up; raises when printing fails.
    void imprimir(QPrinter& printer) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate(const RotinasDialogos& rotinas);
    void atualizarTotal();
    void traduzir();
};
