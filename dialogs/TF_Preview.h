#pragma once

#include "dialogs/report/Report.h"
#include "dialogs/report/ReportViewer.h"

#include <QDialog>

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QToolButton;

// The report preview: one page at a time, with page buttons, a page number box, a zoom list
// and printing.
class TF_Preview : public QDialog {
    Q_OBJECT

public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    dialogs::report::ReportViewer* ppViewer1 = nullptr;
    QLabel* L_Status = nullptr;
    QToolButton* B_Sair = nullptr;
    QToolButton* B_Imprime = nullptr;
    QToolButton* SpeedButton3 = nullptr;  // first page
    QToolButton* SpeedButton4 = nullptr;  // previous page
    QToolButton* SpeedButton5 = nullptr;  // next page
    QToolButton* SpeedButton6 = nullptr;  // last page
    QLineEdit* NumEdit1 = nullptr;
    QComboBox* AdrockComboBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Imprime1 = nullptr;
    QAction* IrParaPagina1 = nullptr;
    QAction* Zoom1 = nullptr;
    QAction* Sair1 = nullptr;
    // Whether the report's pages have been produced for this showing.
    bool Executed = false;

    // The entries of the zoom list, in order.
    enum Zoom {
        LarguraPagina,
        PaginaInteira,
        TamanhoNormal,
        Zoom10,
        Zoom25,
        Zoom50,
        Zoom75,
        Zoom100,
        Zoom150
    };

    // Shows `report` in the preview, modally; returns when the operator closes it.
    int Execute(std::shared_ptr<const dialogs::report::Report> report);
    // Sets the report the preview shows without showing it (Execute does this first).
    void setReport(std::shared_ptr<const dialogs::report::Report> report);

    void FormShow();
    void NumEdit1Enter();
    void NumEdit1Exit();
    void AdrockComboBox1Change(int index);
    void B_ImprimeClick();
    void B_SairClick();
    // Prints the report on `printer` as it is set up; returns false when printing failed.
    bool imprimir(QPrinter& printer) const;
    // Goes to the page number typed in the page box.
    void irParaPaginaDigitada();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool NumEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void ppViewer1PageChange(int page);
    void traduzir();

    std::shared_ptr<const dialogs::report::Report> report_;
};
