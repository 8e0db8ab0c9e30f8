#pragma once

#include "dialogs/RotinasDialogos.h"

#include <QDialog>
#include <QString>

#include <exception>

class QAction;
class QLabel;
class QMenu;
class QObject;
class QPlainTextEdit;
class QPushButton;

// The error dialog. Every error that reaches the user interface comes to Translate, which
// shows the user-facing text the database gives for it and keeps the raw text for support.
// Errors that mark accounting inconsistencies ("CTB_ONLINE") are recorded and listed instead.
class TF_Erro : public QDialog {
    Q_OBJECT

public:
    // The marker of the errors raised when an accounting posting found inconsistencies.
    static inline const QString kMarcadorInconsistencia = QStringLiteral("CTB_ONLINE");

    explicit TF_Erro(RotinasDialogos rotinas, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblTitulo = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copiarinformaestcnicas1 = nullptr;
    QAction* Fechar1 = nullptr;
    // The raw text of the last error shown.
    QString sMensagemTecnica;

    // Handler of an error that reached the user interface. A failure of the statements it runs
    // (for example when the connection is gone) is raised to the caller in place of `E`.
    void Translate(QObject* Sender, const std::exception& E);
    void Translate(const std::exception& E);
    void Translate(const QString& texto);

    void SpeedButton1Click();
    void Copiarinformaestcnicas1Click();
    // The text Copiarinformaestcnicas1Click puts on the clipboard.
    QString informacoesTecnicas() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void traduzirMensagem(const QString& texto);
    void tratarInconsistencias();
    void traduzir();

    RotinasDialogos rotinas_;
};
