#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;

// Shows labels as the printer prints them: the pictures drawn from the exact bytes of the
// label, one under the other, with what could not be drawn listed beside them. Modal, in the
// screens' language.
class TF_VisualizaEtiqueta : public QDialog {
    Q_OBJECT

public:
    // `titulo` says which label this is; `zpl` holds one or more labels for a printer of
    // `dpi` dots per inch.
    TF_VisualizaEtiqueta(QWidget* parent, const QString& titulo, const QByteArray& zpl, int dpi);

    // The labels drawn and the lines listed as not drawn, for whoever checks the view.
    int quantidadeEtiquetas() const { return quantidade_; }
    QListWidget* lstNaoDesenhado = nullptr;
    QLabel* lblTitulo = nullptr;

private:
    int quantidade_ = 0;
};
