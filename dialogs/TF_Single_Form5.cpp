/*
 * Builds a base screen whose close button, Escape action and right-click menu all close it, and
 * whose application-wide event filter turns a plain Enter on one of its own focused controls into
 * a move to the next field. The constructor creates the controls, installs the filter on the
 * application object and sets the texts, and the destructor removes the filter. eventFilter
 * decides which key presses qualify, and FormKeyPress decides what Enter does. Enter is left alone
 * for multi-line editors and cell editors inside a grid, moves to the next column in a grid, and
 * moves to the next child elsewhere.
 */
#include "dialogs/TF_Single_Form5.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent) {
    setObjectName(QStringLiteral("F_Single_Form5"));

    B_Sair = adicionarBotao(QStringLiteral("B_Sair"));
    connect(B_Sair, &QToolButton::clicked, this, &TF_Single_Form5::B_SairClick);

    Sair1 = new QAction(this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    // With WindowShortcut, Escape fires from any control of this window, not only when the screen
    // itself has focus.
    Sair1->setShortcutContext(Qt::WindowShortcut);
    connect(Sair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    addAction(Sair1);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    // The menu reuses the Escape action, so its text and shortcut always match it.
    PopupMenu3->addAction(Sair1);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu3->popup(mapToGlobal(at)); });

    // The screen sees keys before its controls do.
    qApp->installEventFilter(this);
    // The texts are set here and again on every language change, through changeEvent.
    traduzir();
}

TF_Single_Form5::~TF_Single_Form5() {
    // Pairs with the install in the constructor, so the application stops calling this filter once
    // the screen is gone.
    qApp->removeEventFilter(this);
}

void TF_Single_Form5::traduzir() {
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a tela"));
    Sair1->setText(tr("&Sair"));
}

void TF_Single_Form5::changeEvent(QEvent* event) {
    TF_Global_Form5::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
}

void TF_Single_Form5::B_SairClick() {
    close();
}

void TF_Single_Form5::Sair1Click() {
    close();
}

bool TF_Single_Form5::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keypad Enter carries KeypadModifier, and masking it off lets both Enter keys count,
        // while Shift+Enter or Ctrl+Enter pass through untouched.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // The filter sees every key of the application, so only the focused control inside this
        // window is handled. Copies of the event delivered to its parents while it propagates, and
        // keys meant for other windows, go on unchanged.
        if (enter && plain && widget != nullptr && widget->window() == this &&
            widget == QApplication::focusWidget()) {
            if (FormKeyPress(widget)) {
                // Returning true swallows the key, so the focused control never receives it.
                return true;
            }
        }
    }
    return TF_Global_Form5::eventFilter(watched, event);
}

bool TF_Single_Form5::FormKeyPress(QWidget* focused) {
    // A multi-line text keeps Enter as a line break.
    if (qobject_cast<QTextEdit*>(focused) != nullptr ||
        qobject_cast<QPlainTextEdit*>(focused) != nullptr) {
        return false;
    }
    // A cell editor open inside a grid commits its value through its delegate first.
    for (QWidget* up = focused->parentWidget(); up != nullptr && up != this;
         up = up->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(up) != nullptr) {
            return false;
        }
    }
    // In a grid Enter moves to the next column, and from the last column back to the first.
    if (auto* grid = qobject_cast<QAbstractItemView*>(focused)) {
        const QModelIndex current = grid->currentIndex();
        if (grid->model() == nullptr || !current.isValid()) {
            // With no model or no current cell, Enter is still swallowed, so the grid does nothing
            // with it.
            return true;
        }
        const int columns = grid->model()->columnCount(current.parent());
        // For example, with 4 columns and current column 3, (3+1)%4 gives 0, which wraps back to
        // the first column.
        const int next = columns > 0 ? (current.column() + 1) % columns : 0;
        grid->setCurrentIndex(current.siblingAtColumn(next));
        return true;
    }
    // Moves focus along this widget's tab order, as Tab would.
    focusNextChild();
    return true;
}
