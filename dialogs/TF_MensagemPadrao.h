#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

// The module's standard message box: a large red text that the operator cannot miss, with an
// error sound when asked for.
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT

public:
    // Results of the box besides QDialog::Accepted ("Ok") and QDialog::Rejected.
    enum Resultado { Sim = 6, Nao = 7 };

    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QLabel* lblMsg = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnNao = nullptr;
    // The file of the hidden error sound player.
    QString PlayerErro;
    bool DisparaSomErro = false;

    void TocaSomErro();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void traduzir();
    bool centred_ = false;
};

// Shows `texto`, trimmed, in the standard message box with the font size `tamanho`, sounds the
// error sound when `som` is set, and waits until the operator closes the box. Worker threads may
// call it: the box is then shown on the screen thread while the caller waits. Returns the box's
// result.
int ExibeMensagemPadrao(const QString& texto, int tamanho, bool som);
