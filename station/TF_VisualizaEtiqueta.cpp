/*
 * Renders the given ZPL bytes at the given dots per inch through renderZpl and shows the resulting
 * labels stacked in a scroll area, with each label's refused lines collected in a side list. The
 * side list and its caption appear only when at least one line was refused. Each picture taller
 * than three quarters of the screen's available height is scaled down to that height. The widest
 * picture and the summed picture heights then set the dialog's starting size. quantidade_ keeps
 * how many labels the renderer returned.
 */
#include "station/TF_VisualizaEtiqueta.h"

#include "platform/zpl/ZplRenderer.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

TF_VisualizaEtiqueta::TF_VisualizaEtiqueta(QWidget* parent, const QString& titulo,
                                           const QByteArray& zpl, int dpi)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TF_VisualizaEtiqueta"));
    setWindowTitle(tr("Etiqueta"));
    auto* principal = new QVBoxLayout(this);
    lblTitulo = new QLabel(titulo, this);
    QFont fonte = lblTitulo->font();
    fonte.setBold(true);
    lblTitulo->setFont(fonte);
    principal->addWidget(lblTitulo);

    const auto etiquetas = platform::zpl::renderZpl(zpl, dpi);
    quantidade_ = static_cast<int>(etiquetas.size());

    // A label larger than the screen is shown smaller so that it fits the window's height;
    // the picture itself keeps the printer's dots.
    const QScreen* tela = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    // With no screen at all the limit falls back to 900; for an available height of 1040 it is
    // 780.
    const int alturaMaxima = tela != nullptr ? tela->availableGeometry().height() * 3 / 4 : 900;

    auto* corpo = new QHBoxLayout();
    auto* rolagem = new QScrollArea(this);
    rolagem->setObjectName(QStringLiteral("scrEtiquetas"));
    rolagem->setBackgroundRole(QPalette::Dark);
    auto* folha = new QWidget(rolagem);
    auto* pilha = new QVBoxLayout(folha);
    lstNaoDesenhado = new QListWidget(this);
    lstNaoDesenhado->setObjectName(QStringLiteral("lstNaoDesenhado"));
    int largura = 0;
    int altura = 0;
    for (int i = 0; i < quantidade_; ++i) {
        const auto& e = etiquetas[static_cast<size_t>(i)];
        auto* figura = new QLabel(folha);
        figura->setObjectName(QStringLiteral("lblEtiqueta%1").arg(i + 1));
        figura->setFrameShape(QFrame::Box);
        // A label the renderer could not draw gets a text in its frame and adds nothing to the
        // width or height used for sizing.
        if (e.image.isNull()) {
            figura->setText(tr("Etiqueta %1 não desenhada").arg(i + 1));
        } else {
            QImage imagem = e.image;
            if (imagem.height() > alturaMaxima) {
                imagem = imagem.scaledToHeight(alturaMaxima, Qt::SmoothTransformation);
            }
            figura->setPixmap(QPixmap::fromImage(imagem));
            largura = std::max(largura, imagem.width());
            // Each drawn picture adds its own height plus 12 to the total.
            altura += imagem.height() + 12;
        }
        pilha->addWidget(figura);
        if (e.copies > 1) {
            pilha->addWidget(new QLabel(tr("%1 cópias").arg(e.copies), folha));
        }
        for (const QString& r : e.refused) {
            // The label number is prefixed only when there are several labels, as "2: …", so a
            // single label's lines stand alone.
            lstNaoDesenhado->addItem(quantidade_ > 1 ? QStringLiteral("%1: %2").arg(i + 1).arg(r)
                                                     : r);
        }
    }
    pilha->addStretch(1);
    rolagem->setWidget(folha);
    corpo->addWidget(rolagem, 3);

    auto* lateral = new QVBoxLayout();
    auto* lblNaoDesenhado = new QLabel(tr("Não desenhado:"), this);
    lateral->addWidget(lblNaoDesenhado);
    lateral->addWidget(lstNaoDesenhado, 1);
    const bool haRecusas = lstNaoDesenhado->count() > 0;
    lblNaoDesenhado->setVisible(haRecusas);
    lstNaoDesenhado->setVisible(haRecusas);
    // With nothing refused the side column gets no stretch, leaving the whole width to the
    // pictures.
    corpo->addLayout(lateral, haRecusas ? 1 : 0);
    principal->addLayout(corpo, 1);

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Close, this);
    botoes->button(QDialogButtonBox::Close)->setText(tr("Fechar"));
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    principal->addWidget(botoes);

    // For pictures 812 wide, 1200 and 600 tall, and a limit of 780: the first is scaled to 780, so
    // altura is 792 + 612 = 1404. The height is then min(1524, 940) = 940, and the width is 872,
    // or 1192 with refusals, never above 1600.
    resize(std::min(largura + (haRecusas ? 380 : 60), 1600),
           std::min(altura + 120, alturaMaxima + 160));
}
