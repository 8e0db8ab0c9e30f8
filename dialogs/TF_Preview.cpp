/*
 * Implements the report preview dialog. A tool bar carries exit, print, four page-navigation
 * buttons, a page-number box and a zoom list; a ReportViewer fills the rest and a status label
 * under it shows the viewer's status text. The report is handed to the viewer lazily, when the
 * page box first gets focus after the dialog is shown or on the next event-loop pass, guarded by
 * Executed. An event filter on the page box turns focus, Enter and navigation keys into viewer
 * commands and lets the menu shortcuts win over the box's own.
 */
#include "dialogs/TF_Preview.h"

#include "platform/system/Boundary.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using dialogs::report::Report;
using dialogs::report::ReportViewer;

namespace {

// Scroll steps the viewer moves for each Page Up or Page Down press.
constexpr int kScrollSteps = 10;

QToolButton* makeButton(QWidget* parent, const QString& name, int width = 70) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(width, 26);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // NoFocus keeps clicks on these buttons from taking focus from the page box, whose focus-out
    // would otherwise jump to the typed page.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

TF_Preview::TF_Preview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Preview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 700);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    B_Sair = makeButton(toolBar, QStringLiteral("B_Sair"));
    B_Imprime = makeButton(toolBar, QStringLiteral("B_Imprime"));
    SpeedButton3 = makeButton(toolBar, QStringLiteral("SpeedButton3"), 30);
    SpeedButton4 = makeButton(toolBar, QStringLiteral("SpeedButton4"), 30);
    SpeedButton5 = makeButton(toolBar, QStringLiteral("SpeedButton5"), 30);
    SpeedButton6 = makeButton(toolBar, QStringLiteral("SpeedButton6"), 30);
    SpeedButton3->setText(QStringLiteral("|<"));
    SpeedButton4->setText(QStringLiteral("<"));
    SpeedButton5->setText(QStringLiteral(">"));
    SpeedButton6->setText(QStringLiteral(">|"));
    NumEdit1 = new QLineEdit(toolBar);
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setFixedWidth(60);
    NumEdit1->setAlignment(Qt::AlignRight);
    // The validator limits typing to whole numbers from 0 to 999999, so toInt fails only on an
    // empty box.
    NumEdit1->setValidator(new QIntValidator(0, 999999, NumEdit1));
    AdrockComboBox1 = new QComboBox(toolBar);
    AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
    AdrockComboBox1->setMinimumWidth(140);
    // Adds one empty item per Zoom value; traduzir fills the texts by index, so the enum order and
    // the zooms list must stay in step.
    for (int i = LarguraPagina; i <= Zoom150; ++i) {
        AdrockComboBox1->addItem(QString());
    }

    toolBar->addWidget(B_Sair);
    toolBar->addWidget(B_Imprime);
    toolBar->addSeparator();
    toolBar->addWidget(SpeedButton3);
    toolBar->addWidget(SpeedButton4);
    toolBar->addWidget(NumEdit1);
    toolBar->addWidget(SpeedButton5);
    toolBar->addWidget(SpeedButton6);
    toolBar->addSeparator();
    toolBar->addWidget(AdrockComboBox1);
    layout->addWidget(toolBar);

    ppViewer1 = new ReportViewer(this);
    ppViewer1->setObjectName(QStringLiteral("ppViewer1"));
    // Matches the first zoom entry, which FormShow selects.
    ppViewer1->setZoomMode(ReportViewer::ZoomMode::PageWidth);
    layout->addWidget(ppViewer1, 1);

    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(L_Status);

    Imprime1 = new QAction(this);
    Imprime1->setObjectName(QStringLiteral("Imprime1"));
    Imprime1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    IrParaPagina1 = new QAction(this);
    IrParaPagina1->setObjectName(QStringLiteral("IrParaPagina1"));
    IrParaPagina1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    Zoom1 = new QAction(this);
    Zoom1->setObjectName(QStringLiteral("Zoom1"));
    Zoom1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Sair1 = new QAction(this);
    Sair1->setObjectName(QStringLiteral("Sair1"));
    Sair1->setShortcut(QKeySequence(Qt::Key_Escape));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (QAction* action : {Imprime1, IrParaPagina1, Zoom1, Sair1}) {
        // Adding each action to the dialog as well as to the menu makes its shortcut work anywhere
        // in the window, even with the menu closed.
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        PopupMenu1->addAction(action);
    }
    // CustomContextMenu makes a right click emit customContextMenuRequested instead of the default
    // menu; the point comes in widget coordinates and is mapped to global for popup.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    connect(B_Sair, &QToolButton::clicked, this, &TF_Preview::B_SairClick);
    connect(Sair1, &QAction::triggered, this, &TF_Preview::B_SairClick);
    // Both print triggers run B_ImprimeClick inside platform::system::atBoundary, because it can
    // throw std::runtime_error when printing fails.
    const auto print = [this] { platform::system::atBoundary([this] { B_ImprimeClick(); }); };
    connect(B_Imprime, &QToolButton::clicked, this, print);
    connect(Imprime1, &QAction::triggered, this, print);
    connect(IrParaPagina1, &QAction::triggered, this, [this] {
        NumEdit1->setFocus();
        NumEdit1->selectAll();
    });
    connect(Zoom1, &QAction::triggered, this, [this] {
        AdrockComboBox1->setFocus();
        AdrockComboBox1->showPopup();
    });
    connect(SpeedButton3, &QToolButton::clicked, ppViewer1, &ReportViewer::firstPage);
    connect(SpeedButton4, &QToolButton::clicked, ppViewer1, &ReportViewer::priorPage);
    connect(SpeedButton5, &QToolButton::clicked, ppViewer1, &ReportViewer::nextPage);
    connect(SpeedButton6, &QToolButton::clicked, ppViewer1, &ReportViewer::lastPage);
    // activated fires only on the operator's choice, not when FormShow calls setCurrentIndex, so
    // FormShow sets the viewer's zoom itself.
    connect(AdrockComboBox1, &QComboBox::activated, this, &TF_Preview::AdrockComboBox1Change);
    // Keeps the page box in step whenever the viewer changes page by any route.
    connect(ppViewer1, &ReportViewer::pageChanged, this, &TF_Preview::ppViewer1PageChange);
    connect(ppViewer1, &ReportViewer::statusChanged, L_Status, &QLabel::setText);
    // The filter routes the page box's focus and key events to TF_Preview before the line edit
    // handles them.
    NumEdit1->installEventFilter(this);

    traduzir();
}

TF_Preview::~TF_Preview() {
    // The page box is destroyed as a child only after this destructor has run; removing the filter
    // first keeps its last events, such as a focus-out, from reaching a half-destroyed preview.
    NumEdit1->removeEventFilter(this);
}

void TF_Preview::traduzir() {
    setWindowTitle(tr("Visualização"));
    B_Sair->setText(tr("&Sair"));
    B_Sair->setToolTip(tr("Fechar a janela"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    SpeedButton3->setToolTip(tr("Primeira página"));
    SpeedButton4->setToolTip(tr("Página anterior"));
    SpeedButton5->setToolTip(tr("Próxima página"));
    SpeedButton6->setToolTip(tr("Última página"));
    NumEdit1->setToolTip(tr("Ir para a página ..."));
    AdrockComboBox1->setToolTip(tr("Zoom"));
    const QStringList zooms = {
        tr("Largura da Página"), tr("Página Inteira"),   tr("Tamanho Normal"),
        QStringLiteral("10%"),   QStringLiteral("25%"),  QStringLiteral("50%"),
        QStringLiteral("75%"),   QStringLiteral("100%"), QStringLiteral("150%")};
    for (int i = 0; i < zooms.size(); ++i) {
        AdrockComboBox1->setItemText(i, zooms[i]);
    }
    Imprime1->setText(tr("Imprime"));
    IrParaPagina1->setText(tr("Ir para página ..."));
    Zoom1->setText(tr("Zoom"));
    Sair1->setText(tr("Sair"));
}

void TF_Preview::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
}

void TF_Preview::setReport(std::shared_ptr<const Report> report) {
    // Clearing Executed makes the next focus-in pass the new report to the viewer.
    report_ = std::move(report);
    Executed = false;
}

int TF_Preview::Execute(std::shared_ptr<const Report> report) {
    setReport(std::move(report));
    return exec();
}

void TF_Preview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TF_Preview::FormShow() {
    // Reset on each showing, so a dialog shown again hands its report to the viewer again.
    Executed = false;
    AdrockComboBox1->setCurrentIndex(LarguraPagina);
    ppViewer1->setZoomMode(ReportViewer::ZoomMode::PageWidth);
    NumEdit1->setFocus();
    // The page box takes the focus as the window opens; the pages are produced then, and at
    // the latest once the window has been shown.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) {
            NumEdit1Enter();
        }
    });
}

void TF_Preview::NumEdit1Enter() {
    if (Executed) {
        return;
    }
    // The viewer receives the report only here, once per showing.
    ppViewer1->setReport(report_);
    Executed = true;
}

void TF_Preview::NumEdit1Exit() {
    irParaPaginaDigitada();
}

void TF_Preview::irParaPaginaDigitada() {
    bool ok = false;
    const int page = NumEdit1->text().toInt(&ok);
    if (ok) {
        // An empty box leaves the page as it is; an out-of-range number goes to the viewer
        // unchanged.
        ppViewer1->setCurrentPage(page);
    }
    // The box always shows the page actually shown.
    ppViewer1PageChange(ppViewer1->currentPage());
}

void TF_Preview::ppViewer1PageChange(int page) {
    // Page zero or less, as before a report is loaded, leaves the box empty.
    NumEdit1->setText(page > 0 ? QString::number(page) : QString());
}

void TF_Preview::AdrockComboBox1Change(int index) {
    switch (index) {
        case LarguraPagina:
            ppViewer1->setZoomMode(ReportViewer::ZoomMode::PageWidth);
            break;
        case PaginaInteira:
            ppViewer1->setZoomMode(ReportViewer::ZoomMode::WholePage);
            break;
        case TamanhoNormal:
        // Tamanho Normal and 100% give the same zoom.
        case Zoom100:
            ppViewer1->setZoomPercentage(100);
            break;
        case Zoom10:
            ppViewer1->setZoomPercentage(10);
            break;
        case Zoom25:
            ppViewer1->setZoomPercentage(25);
            break;
        case Zoom50:
            ppViewer1->setZoomPercentage(50);
            break;
        case Zoom75:
            ppViewer1->setZoomPercentage(75);
            break;
        case Zoom150:
            ppViewer1->setZoomPercentage(150);
            break;
        default:
            break;
    }
    // Focus goes back to the page box so the navigation keys keep working after a zoom choice.
    NumEdit1->setFocus();
}

bool TF_Preview::imprimir(QPrinter& printer) const {
    // Returns false without a report, and otherwise whatever the report's print gives.
    return report_ != nullptr && report_->print(printer);
}

void TF_Preview::B_ImprimeClick() {
    if (!report_) {
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // The report sets up the printer before the dialog, so the dialog opens with the report's page
    // settings.
    report_->preparePrinter(printer);
    QPrintDialog dialog(&printer, this);
    // The page range runs from 1 to the page count; a report with no pages still gets the range 1
    // to 1.
    dialog.setMinMax(1, std::max(1, report_->pageCount()));
    // Cancelling the print dialog does nothing; only a failed print after acceptance throws.
    if (dialog.exec() == QDialog::Accepted && !imprimir(printer)) {
        throw std::runtime_error(tr("Não foi possível imprimir o relatório.").toStdString());
    }
}

void TF_Preview::B_SairClick() {
    close();
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == NumEdit1) {
        if (event->type() == QEvent::FocusIn) {
            NumEdit1Enter();
        } else if (event->type() == QEvent::FocusOut) {
            NumEdit1Exit();
        } else if (event->type() == QEvent::ShortcutOverride) {
            // The menu's shortcuts win over the text box's own (Ctrl+Z is Zoom, not undo).
            const auto* key = static_cast<QKeyEvent*>(event);
            // The key combination is turned into a sequence so it can be compared with each
            // action's shortcut.
            const QKeySequence pressed(key->keyCombination());
            // Sair1 is left out, so the page box keeps its own handling of Escape.
            for (const QAction* action : {Imprime1, IrParaPagina1, Zoom1}) {
                if (action->shortcut() == pressed) {
                    // Ignoring the override and filtering it out stops the line edit from claiming
                    // the key, so Qt fires the matching action's shortcut instead.
                    event->ignore();
                    return true;
                }
            }
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A handled key is consumed so the line edit does not also move its cursor; other
            // keys, such as digits, reach the line edit.
            if (NumEdit1KeyDown(key->key(), key->modifiers())) {
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TF_Preview::NumEdit1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Control decides between page jumps and scrolling for Home and End.
    const bool control = (modifiers & Qt::ControlModifier) != 0;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            irParaPaginaDigitada();
            // Selecting all lets the next number typed replace the old one.
            NumEdit1->selectAll();
            return true;
        case Qt::Key_PageUp:
            ppViewer1->scrollUpOrPriorPage(kScrollSteps);
            return true;
        case Qt::Key_PageDown:
            ppViewer1->scrollDownOrNextPage(kScrollSteps);
            return true;
        case Qt::Key_End:
            control ? ppViewer1->lastPage() : ppViewer1->scrollToBottom();
            return true;
        case Qt::Key_Home:
            control ? ppViewer1->firstPage() : ppViewer1->scrollToTop();
            return true;
        case Qt::Key_Up:
            ppViewer1->scrollSteps(-1);
            return true;
        case Qt::Key_Down:
            ppViewer1->scrollSteps(1);
            return true;
        case Qt::Key_Left:
            ppViewer1->scrollStepsHorizontally(-1);
            return true;
        case Qt::Key_Right:
            ppViewer1->scrollStepsHorizontally(1);
            return true;
        default:
            return false;
    }
}
