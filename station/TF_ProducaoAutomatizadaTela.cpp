// The station screen's controls: building them, their texts in the screens' language, window
// borders, colours, and the way events from the event loop reach the screen's handlers.

#include "peripherals/CarregarParametrizacao.h"
#include "platform/system/Boundary.h"
#include "station/ConsultasEstacao.h"
#include "station/CoresProducao.h"
#include "station/EditorData.h"
#include "station/ModeloProducao.h"
#include "station/TF_ProducaoAutomatizada.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using platform::system::atBoundary;

namespace {

// A boxed frame filled with one colour, used as a legend swatch; autoFillBackground is what makes
// the palette's Window colour actually paint.
QFrame* quadroColorido(QWidget* pai, const QString& nome, const QColor& cor) {
    auto* quadro = new QFrame(pai);
    quadro->setObjectName(nome);
    quadro->setFrameShape(QFrame::Box);
    quadro->setAutoFillBackground(true);
    QPalette paleta = quadro->palette();
    paleta.setColor(QPalette::Window, cor);
    quadro->setPalette(paleta);
    return quadro;
}

}  // namespace

// The order of the calls matters: the queries get their SQL first, montarTela creates every
// control that later calls touch, montarComponentes adds the serial ports, sockets and silence
// timer, ligarEventos wires the controls, and only then are keys filtered, texts set and borders
// chosen.
TF_ProducaoAutomatizada::TF_ProducaoAutomatizada(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("F_ProducaoAutomatizada"));
    // Closing the window deletes the screen, and with it every object created here with this as
    // parent: controls, timers, serial ports and sockets.
    setAttribute(Qt::WA_DeleteOnClose);
    Q_Empresa.setSql(ConsultasEstacao::Q_Empresa());
    Q_ValidaTodasLinhasAplipack.setSql(ConsultasEstacao::Q_ValidaTodasLinhasAplipack());
    Q_ValidaTodasLinhasTorfresma.setSql(ConsultasEstacao::Q_ValidaTodasLinhasTorfresma());
    Q_Parametros.setSql(ConsultasEstacao::Q_Parametros());
    Q_ParametrosProducao.setSql(peripherals::sqlParametrosProducao());
    Q_Processo.setSql(ConsultasEstacao::Q_Processo());
    MainTable.setSql(ConsultasEstacao::MainTable());
    Q_GradeNovas.setSql(ConsultasEstacao::MainTableDesde());
    Q_GradeApos.setSql(ConsultasEstacao::MainTableDesdeApos());
    Q_GradeContagem.setSql(ConsultasEstacao::MainTableDesdeContagem());
    Q_ParametrosPLC.setSql(ConsultasEstacao::Q_ParametrosPLC());
    Q_ListError.setSql(ConsultasEstacao::Q_ListError());

    montarTela();
    montarComponentes();
    ligarEventos();
    // findChildren is taken once here, so only widgets that already exist get the key filter; a
    // widget created later reaches eventFilter only if it is filtered too.
    filtrarTeclas(this);
    traduzir();
    // The screen is not visible yet, so definirBordas only sets the flags and does not show it.
    definirBordas(Bordas::MenuEMaximizar);
    resize(1024, 700);
}

void TF_ProducaoAutomatizada::montarTela() {
    auto* principal = new QVBoxLayout(this);

    auto* topo = new QGridLayout();
    lblLinhaProducao = new QLabel(this);
    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(260);
    lblLinhaProducao->setBuddy(DBLookupComboBox1);
    lblDataProducao = new QLabel(this);
    cxDateEdit1 = new EditorData(this);
    cxDateEdit1->setObjectName(QStringLiteral("cxDateEdit1"));
    lblDataProducao->setBuddy(cxDateEdit1);
    lblEstacao = new QLabel(this);
    edtestacao = new QLineEdit(this);
    edtestacao->setObjectName(QStringLiteral("edtestacao"));
    edtestacao->setReadOnly(true);
    edtestacao->setFocusPolicy(Qt::NoFocus);
    lblEstacao->setBuddy(edtestacao);

    // autoFillBackground lets colorirPainel recolour the panel; the flat button with white text
    // lets that colour show around the text.
    pnInicio = new QFrame(this);
    pnInicio->setObjectName(QStringLiteral("pnInicio"));
    pnInicio->setAutoFillBackground(true);
    pnInicio->setMinimumSize(130, 44);
    auto* layoutInicio = new QHBoxLayout(pnInicio);
    layoutInicio->setContentsMargins(4, 4, 4, 4);
    btnInicio = new QPushButton(pnInicio);
    btnInicio->setObjectName(QStringLiteral("btnInicio"));
    btnInicio->setFlat(true);
    QFont fonteInicio = btnInicio->font();
    fonteInicio.setBold(true);
    fonteInicio.setPointSize(fonteInicio.pointSize() + 4);
    btnInicio->setFont(fonteInicio);
    QPalette paletaBotao = btnInicio->palette();
    paletaBotao.setColor(QPalette::ButtonText, Qt::white);
    btnInicio->setPalette(paletaBotao);
    layoutInicio->addWidget(btnInicio);

    topo->addWidget(lblLinhaProducao, 0, 0);
    topo->addWidget(DBLookupComboBox1, 1, 0);
    topo->addWidget(lblDataProducao, 0, 1);
    topo->addWidget(cxDateEdit1, 1, 1);
    topo->addWidget(lblEstacao, 0, 2);
    topo->addWidget(edtestacao, 1, 2);
    // The start panel spans both rows of column 3; only columns 0 and 2 stretch, in a 3:2 ratio,
    // so extra width goes to the line combo and the station field.
    topo->addWidget(pnInicio, 0, 3, 2, 1);
    topo->setColumnStretch(0, 3);
    topo->setColumnStretch(2, 2);
    principal->addLayout(topo);

    auto* situacao = new QHBoxLayout();
    edtprogresso = new QLineEdit(this);
    edtprogresso->setObjectName(QStringLiteral("edtprogresso"));
    edtprogresso->setReadOnly(true);
    edtprogresso->setFocusPolicy(Qt::NoFocus);
    QFont fonteProgresso = edtprogresso->font();
    fonteProgresso.setPointSize(20);
    fonteProgresso.setBold(true);
    edtprogresso->setFont(fonteProgresso);
    btnatualizar = new QToolButton(this);
    btnatualizar->setObjectName(QStringLiteral("btnatualizar"));
    btnatualizar->setAutoRaise(true);
    btnatualizar->setMinimumSize(48, 40);
    btnatualizar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnTabelaErros = new QToolButton(this);
    btnTabelaErros->setObjectName(QStringLiteral("btnTabelaErros"));
    btnTabelaErros->setAutoRaise(true);
    btnTabelaErros->setMinimumSize(48, 40);
    btnTabelaErros->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    btnEtiqueta = new QToolButton(this);
    btnEtiqueta->setObjectName(QStringLiteral("btnEtiqueta"));
    btnEtiqueta->setAutoRaise(true);
    btnEtiqueta->setMinimumSize(48, 40);
    btnEtiqueta->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    // Stretch 1 gives the status field all the row's width the three buttons don't take.
    situacao->addWidget(edtprogresso, 1);
    situacao->addWidget(btnatualizar);
    situacao->addWidget(btnTabelaErros);
    situacao->addWidget(btnEtiqueta);
    principal->addLayout(situacao);

    modeloGrade = new ModeloProducao(this);
    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(modeloGrade);
    delegate_ = new DelegateProducao(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setItemDelegate(delegate_);
    // No editing, selection or sorting, so rows stay in the order the model gives them, and a
    // double click only reports the row.
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::NoSelection);
    cxGrid1DBTableView1->setSortingEnabled(false);
    cxGrid1DBTableView1->setWordWrap(false);
    cxGrid1DBTableView1->verticalHeader()->setVisible(false);
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(22);
    cxGrid1DBTableView1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1DBTableView1->horizontalHeader()->setSectionsMovable(false);
    // At the screen's default width of 1024 px the columns before "Mensagem" leave it room, so
    // a rejected box shows its reason without scrolling; the message takes what is left.
    const int larguras[ModeloProducao::QuantidadeColunas] = {120, 80, 60, 160, 70, 55,
                                                             75,  40, 55, 80,  200};
    // The eleven widths add up to 995 px; the last section stretches to fill any width left.
    for (int c = 0; c < ModeloProducao::QuantidadeColunas; ++c) {
        cxGrid1DBTableView1->setColumnWidth(c, larguras[c]);
    }
    principal->addWidget(cxGrid1DBTableView1, 1);

    pnLegenda = new QFrame(this);
    pnLegenda->setObjectName(QStringLiteral("pnLegenda"));
    pnLegenda->setFrameShape(QFrame::StyledPanel);
    auto* legenda = new QHBoxLayout(pnLegenda);
    legenda->setContentsMargins(6, 2, 6, 2);
    lblLegendas = new QLabel(pnLegenda);
    QFont fonteLegenda = lblLegendas->font();
    fonteLegenda.setBold(true);
    lblLegendas->setFont(fonteLegenda);
    // Both swatches are fixed at 16 by 16 px so the legend row keeps its height whatever the
    // layout gives it.
    pnERROR_9999 = quadroColorido(pnLegenda, QStringLiteral("pnERROR_9999"), kCorErrosGerais);
    pnERROR_9999->setFixedSize(16, 16);
    lblERROR_9999 = new QLabel(pnLegenda);
    pnERROR_0005 = quadroColorido(pnLegenda, QStringLiteral("pnERROR_0005"), kCorCaixaJaUtilizada);
    pnERROR_0005->setFixedSize(16, 16);
    lblERROR_0005 = new QLabel(pnLegenda);
    legenda->addWidget(lblLegendas);
    legenda->addSpacing(8);
    legenda->addWidget(pnERROR_9999);
    legenda->addWidget(lblERROR_9999);
    legenda->addSpacing(16);
    legenda->addWidget(pnERROR_0005);
    legenda->addWidget(lblERROR_0005);
    legenda->addStretch(1);
    principal->addWidget(pnLegenda);

    // 1 500 000 ms is 25 minutes; the timer is created stopped and nothing here starts it.
    TimerThread = new QTimer(this);
    TimerThread->setObjectName(QStringLiteral("TimerThread"));
    TimerThread->setInterval(1500000);
    TimerThread->stop();

    // Single-shot, so each start() pushes the deferred check back by a full interval instead of
    // queueing another run.
    conferenciaAdiada_ = new QTimer(this);
    conferenciaAdiada_->setSingleShot(true);
    conferenciaAdiada_->setInterval(kIntervaloConferenciaMs);
    connect(conferenciaAdiada_, &QTimer::timeout, this,
            [this] { atBoundary([&] { conferirLinhasTardiasAdiada(); }); });

    // statusFonte_ keeps the Portuguese source text so traduzir can translate it again after a
    // language change.
    statusFonte_ = QStringLiteral("Parado");
    edtprogresso->setText(tr("Parado"));
    definirCaptionInicio(false);
    // Called by hand because the textChanged connection is only made later, in ligarEventos.
    edtprogressoChange();
    AtualizaBotaoInicio();
}

void TF_ProducaoAutomatizada::ligarEventos() {
    // currentIndexChanged also fires when code changes the index, while activated fires only when
    // the user picks an item, so the two handlers see different events.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int indice) { atBoundary([&] { aoEscolherLinha(indice); }); });
    connect(DBLookupComboBox1, &QComboBox::activated, this,
            [this](int) { atBoundary([&] { DBLookupComboBox1CloseUp(); }); });
    connect(cxDateEdit1, &EditorData::valorAlterado, this,
            [this] { atBoundary([&] { cxDateEdit1PropertiesEditValueChanged(); }); });
    connect(btnInicio, &QPushButton::clicked, this,
            [this] { atBoundary([&] { btnInicioClick(); }); });
    connect(edtprogresso, &QLineEdit::textChanged, this,
            [this] { atBoundary([&] { edtprogressoChange(); }); });
    connect(btnatualizar, &QToolButton::clicked, this,
            [this] { atBoundary([&] { btnatualizarClick(); }); });
    connect(btnTabelaErros, &QToolButton::clicked, this,
            [this] { atBoundary([&] { btnTabelaErrosClick(); }); });
    connect(btnEtiqueta, &QToolButton::clicked, this,
            [this] { atBoundary([&] { btnEtiquetaClick(); }); });
    // F8 runs the same handler as the label button; a QShortcut's default context is the window,
    // so the key works while the screen is the active window.
    auto* teclaEtiqueta = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(teclaEtiqueta, &QShortcut::activated, this,
            [this] { atBoundary([&] { btnEtiquetaClick(); }); });
    connect(cxGrid1DBTableView1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        atBoundary([&] { cxGrid1DBTableView1DblClick(i.row()); });
    });
    connect(TimerThread, &QTimer::timeout, this,
            [this] { atBoundary([&] { TimerThreadTimer(); }); });
}

// findChildren searches recursively, so every descendant widget, including ones inside frames,
// sends its events through eventFilter first.
void TF_ProducaoAutomatizada::filtrarTeclas(QWidget* raiz) {
    // The screen sees every key before its controls do.
    for (QWidget* filho : raiz->findChildren<QWidget*>()) {
        filho->installEventFilter(this);
    }
}

// Runs at construction and on each LanguageChange; it chooses texts from captionAsuan_ and
// emExecucao_, so both must be current before it is called.
void TF_ProducaoAutomatizada::traduzir() {
    setWindowTitle(captionAsuan_ ? tr("Produção Automática - Asuan")
                                 : tr("Produção Automática - Conexão Balança/Leitor Serial"));
    lblLinhaProducao->setText(tr("Linha de Produção"));
    lblDataProducao->setText(tr("Data de Produção"));
    lblEstacao->setText(tr("Estação de Trabalho"));
    btnInicio->setText(emExecucao_ ? tr("Parar") : tr("Iniciar"));
    btnatualizar->setToolTip(tr("Atualiza Informações"));
    btnTabelaErros->setToolTip(tr("Tabela de Erros PLC/ERP"));
    btnEtiqueta->setToolTip(
        tr("Última etiqueta impressa (F8); duplo clique numa caixa mostra a sua"));
    lblLegendas->setText(tr("Legendas:"));
    lblERROR_9999->setText(tr("Erros gerais"));
    lblERROR_0005->setText(tr("Caixa já utilizada"));
    if (!statusFonte_.isEmpty()) {
        // Uses the same class context as tr, so a status set through mostrarStatus translates like
        // the other texts; a string with no translation comes back unchanged.
        const QString traduzido = QCoreApplication::translate("TF_ProducaoAutomatizada",
                                                              statusFonte_.toUtf8().constData());
        // Skipping an unchanged text keeps textChanged, and with it edtprogressoChange, from
        // firing on every retranslation.
        if (edtprogresso->text() != traduzido) {
            edtprogresso->setText(traduzido);
        }
    }
    modeloGrade->retraduzir();
}

// Stores the source text before showing its translation, so a later language change can show it in
// the new language.
void TF_ProducaoAutomatizada::mostrarStatus(const QString& textoPortugues) {
    statusFonte_ = textoPortugues;
    edtprogresso->setText(QCoreApplication::translate("TF_ProducaoAutomatizada",
                                                      textoPortugues.toUtf8().constData()));
}

// Every border set keeps the title and maximize button; only MenuEMaximizar adds the system menu
// and close button, so any other value leaves a window without a close button.
void TF_ProducaoAutomatizada::definirBordas(Bordas bordas) {
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
    if (bordas == Bordas::MenuEMaximizar) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    // Returning early when the flags are already set avoids hiding and reshowing the window for
    // nothing.
    if (windowFlags() == flags) {
        return;
    }
    // Visibility and state are read before setWindowFlags, because the call hides the window and a
    // maximized screen must come back maximized.
    const bool visivel = isVisible();
    const Qt::WindowStates estado = windowState();
    // Changing a window's flags hides it; a shown screen is shown again in the same state.
    setWindowFlags(flags);
    if (visivel) {
        setWindowState(estado);
        // This show() raises showEvent again; mostrada_ keeps FormShow from running a second time.
        show();
    }
}

// Only visible because pnInicio fills its background from the palette.
void TF_ProducaoAutomatizada::colorirPainel(const QColor& cor) {
    QPalette paleta = pnInicio->palette();
    paleta.setColor(QPalette::Window, cor);
    pnInicio->setPalette(paleta);
}

// emExecucao_ is stored so that traduzir later picks the same Parar or Iniciar text in the new
// language.
void TF_ProducaoAutomatizada::definirCaptionInicio(bool parar) {
    emExecucao_ = parar;
    btnInicio->setText(parar ? tr("Parar") : tr("Iniciar"));
}

void TF_ProducaoAutomatizada::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen is shown again whenever its borders change; it is set up only the first time.
    if (!mostrada_) {
        // The flag is set before FormShow runs, so a reshow caused inside FormShow, for example by
        // definirBordas, does not call it again.
        mostrada_ = true;
        atBoundary([&] { FormShow(); });
    }
}

void TF_ProducaoAutomatizada::changeEvent(QEvent* event) {
    // Texts are replaced before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
    QWidget::changeEvent(event);
}

// Each key press in a filtered control first goes to FormKeyDown; tomada starts false, so the key
// reaches the control unless the handler returns true.
bool TF_ProducaoAutomatizada::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        bool tomada = false;
        atBoundary([&] { tomada = FormKeyDown(static_cast<QKeyEvent*>(event)->key()); });
        if (tomada) {
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == DBLookupComboBox1) {
        atBoundary([&] { DBLookupComboBox1Exit(); });
    }
    return QWidget::eventFilter(watched, event);
}

// Handles keys that reach the screen itself; an accepted key stops here, any other goes on to
// QWidget's default handling.
void TF_ProducaoAutomatizada::keyPressEvent(QKeyEvent* event) {
    bool tomada = false;
    atBoundary([&] { tomada = FormKeyDown(event->key()); });
    if (tomada) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
