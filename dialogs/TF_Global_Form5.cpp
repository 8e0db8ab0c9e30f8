/*
 * Builds the common dialog frame: a white tool bar strip at the top and a stretching content area
 * below it, both inside a margin-free vertical layout. Derived screens add text buttons to the
 * tool bar through adicionarBotao and place their own controls in the content area. The window
 * title is set in traduzir, which runs again on each language change. The dialog is centred on the
 * primary screen the first time it is shown.
 */
#include "dialogs/TF_Global_Form5.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TF_Global_Form5::TF_Global_Form5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Global_Form5"));
    resize(640, 480);

    auto* outer = new QVBoxLayout(this);
    // Zero margins and spacing let the tool bar strip and the content touch the dialog's edges and
    // each other.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel_ToolBar = new QFrame(this);
    Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    // Without auto-fill the frame would not paint its Window colour, and the white palette below
    // would have no effect.
    Panel_ToolBar->setAutoFillBackground(true);
    QPalette white = Panel_ToolBar->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel_ToolBar->setPalette(white);
    auto* toolBarLayout = new QVBoxLayout(Panel_ToolBar);
    toolBarLayout->setContentsMargins(0, 0, 0, 0);
    toolBarLayout->setSpacing(0);

    // The inner row holds the tool bar and a vertical separator; the horizontal line under it
    // comes after it in the strip's vertical layout.
    Panel_TopToolBar = new QWidget(Panel_ToolBar);
    Panel_TopToolBar->setObjectName(QStringLiteral("Panel_TopToolBar"));
    auto* topLayout = new QHBoxLayout(Panel_TopToolBar);
    topLayout->setContentsMargins(4, 4, 4, 4);
    topLayout->setSpacing(0);

    ToolBar1 = new QToolBar(Panel_TopToolBar);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    topLayout->addWidget(ToolBar1);

    Panel_Separator_1 = new QFrame(Panel_TopToolBar);
    Panel_Separator_1->setObjectName(QStringLiteral("Panel_Separator_1"));
    Panel_Separator_1->setFrameShape(QFrame::VLine);
    Panel_Separator_1->setFrameShadow(QFrame::Sunken);
    topLayout->addWidget(Panel_Separator_1);
    // The stretch after the separator keeps the tool bar and separator packed to the left as the
    // dialog widens.
    topLayout->addStretch(1);
    toolBarLayout->addWidget(Panel_TopToolBar);

    Bevel_Panel = new QFrame(Panel_ToolBar);
    Bevel_Panel->setObjectName(QStringLiteral("Bevel_Panel"));
    Bevel_Panel->setFrameShape(QFrame::HLine);
    Bevel_Panel->setFrameShadow(QFrame::Sunken);
    toolBarLayout->addWidget(Bevel_Panel);
    outer->addWidget(Panel_ToolBar);

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("Panel_Conteudo"));
    contentLayout_ = new QVBoxLayout(content_);
    // Stretch factor 1 gives the content area all the extra height; the tool bar strip keeps its
    // natural height.
    outer->addWidget(content_, 1);

    traduzir();
}

QToolButton* TF_Global_Form5::adicionarBotao(const QString& objectName) {
    // Each button is a child of ToolBar1, so it is laid out in the tool bar's own row, which sits
    // before Panel_Separator_1.
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(objectName);
    button->setFixedSize(70, 26);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addWidget(button);
    return button;
}

void TF_Global_Form5::traduzir() {
    setWindowTitle(tr("<Inserir um Título>"));
}

void TF_Global_Form5::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
}

void TF_Global_Form5::showEvent(QShowEvent* event) {
    // The screen opens centred on the screen the operator works on, the first time only.
    if (!centred_) {
        // The flag is set before the screen lookup, so the move is tried only once even when no
        // primary screen exists.
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Moving the frame rectangle, not the client area, centres the whole window, title bar
            // included.
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}
