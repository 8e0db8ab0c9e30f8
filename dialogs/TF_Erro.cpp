/*
 * Shows the errors that reach the screens in a frameless, always-on-top dialog. Every Translate
 * overload ends in Translate(QString), which picks one of two routes. The usual route asks
 * korva.pkg_erro for the operator's text, keeps the raw text in sMensagemTecnica and runs the
 * dialog. Texts with the inconsistency marker are instead recorded on the server, listed in their
 * own dialog and then cleared. Statements run on "Data_Base", and their failures propagate to the
 * caller.
 */
#include "dialogs/TF_Erro.h"

#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

const QColor kNavy(0, 0, 128);

// Paints a white picture with a navy-to-blue band 140 pixels wide on the left and a 2-pixel navy
// border. The border is drawn one pixel in from each edge so the whole pen stays inside the
// picture.
QPixmap backgroundPicture(const QSize& size) {
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0, QColor(0, 0, 128));
    band.setColorAt(1, QColor(70, 110, 190));
    painter.fillRect(QRect(0, 0, 140, size.height()), band);
    painter.setPen(QPen(kNavy, 2));
    painter.drawRect(QRect(QPoint(1, 1), size - QSize(2, 2)));
    return picture;
}

// A DbError gives its own text; any other exception gives its what() text, read as UTF-8.
QString textOf(const std::exception& error) {
    if (const auto* db = dynamic_cast<const platform::db::DbError*>(&error)) {
        return db->text();
    }
    return QString::fromUtf8(error.what());
}

void executeBlock(const QString& block) {
    platform::db::Query statement(QStringLiteral("Data_Base"));
    statement.setSql(block);
    statement.execute();
}

}  // namespace

TF_Erro::TF_Erro(RotinasDialogos rotinas, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      rotinas_(std::move(rotinas)) {
    setObjectName(QStringLiteral("F_Erro"));
    // The dialog waits for the operator without blocking the other windows: a screen that
    // changes its borders meanwhile (and so is shown anew) must not take the keys and clicks
    // meant for OK, and the operator can still close the screen, which closes this dialog.
    setWindowModality(Qt::WindowModal);
    setFixedSize(479, 208);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setPixmap(backgroundPicture(size()));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(38, 64, 64, 64);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(64, 64));

    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setGeometry(159, 24, 305, 30);
    QFont titleFont = lblTitulo->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    lblTitulo->setFont(titleFont);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(159, 71, 305, 90);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette navy = Memo1->palette();
    navy.setColor(QPalette::Text, kNavy);
    navy.setColor(QPalette::WindowText, kNavy);
    Memo1->setPalette(navy);
    lblTitulo->setPalette(navy);

    SpeedButton1 = new QPushButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(270, 169, 100, 25);
    QFont buttonFont = SpeedButton1->font();
    buttonFont.setBold(true);
    SpeedButton1->setFont(buttonFont);
    QPalette buttonPalette = SpeedButton1->palette();
    buttonPalette.setColor(QPalette::ButtonText, kNavy);
    SpeedButton1->setPalette(buttonPalette);
    SpeedButton1->setDefault(true);
    connect(SpeedButton1, &QPushButton::clicked, this, &TF_Erro::SpeedButton1Click);

    Copiarinformaestcnicas1 = new QAction(this);
    Copiarinformaestcnicas1->setObjectName(QStringLiteral("Copiarinformaestcnicas1"));
    connect(Copiarinformaestcnicas1, &QAction::triggered, this,
            &TF_Erro::Copiarinformaestcnicas1Click);
    Fechar1 = new QAction(this);
    Fechar1->setObjectName(QStringLiteral("Fechar1"));
    // Return closes the dialog from anywhere in its window, including the read-only memo, which
    // would otherwise keep the key.
    Fechar1->setShortcut(QKeySequence(Qt::Key_Return));
    Fechar1->setShortcutContext(Qt::WindowShortcut);
    connect(Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    addAction(Fechar1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(Copiarinformaestcnicas1);
    PopupMenu1->addAction(Fechar1);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });

    // Runs last, because it sets texts on widgets that must already exist.
    traduzir();
}

void TF_Erro::traduzir() {
    setWindowTitle(tr("Mensagem"));
    // The window has no frame, so the title is shown through this label.
    lblTitulo->setText(windowTitle());
    SpeedButton1->setText(tr("&OK"));
    Copiarinformaestcnicas1->setText(tr("Copiar informações técnicas"));
    Fechar1->setText(tr("Fechar"));
}

void TF_Erro::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
}

// Centres the dialog on the primary screen's free area before it appears. It then raises it,
// activates it and focuses OK, so the keys go to this dialog.
void TF_Erro::showEvent(QShowEvent* event) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
    raise();
    activateWindow();
    SpeedButton1->setFocus();
}

void TF_Erro::Translate(QObject* /*Sender*/, const std::exception& E) {
    Translate(textOf(E));
}

void TF_Erro::Translate(const std::exception& E) {
    Translate(textOf(E));
}

void TF_Erro::Translate(const QString& texto) {
    // The match is case-sensitive, so "ctb_online" takes the usual route.
    if (texto.contains(kMarcadorInconsistencia, Qt::CaseSensitive)) {
        tratarInconsistencias();
    } else {
        traduzirMensagem(texto);
    }
}

void TF_Erro::traduzirMensagem(const QString& texto) {
    // The raw text is kept before the statement runs, so it is already stored even when the lookup
    // fails.
    sMensagemTecnica = texto;
    QString mensagem;
    {
        platform::db::Query statement(QStringLiteral("Data_Base"));
        statement.setSql(
            QStringLiteral("select korva.pkg_erro.mensagem_erro(:1) mensagem from dual"));
        statement.setString(QStringLiteral("1"), texto);
        statement.open();
        mensagem = statement.field(QStringLiteral("mensagem")).asString();
    }
    // An error without a user text still tells the operator something: its own text.
    Memo1->setPlainText(mensagem.trimmed().isEmpty() ? texto : mensagem);
    if (isVisible()) {
        // An error raised while this one is on screen replaces its text; the dialog that is
        // already showing stays the only one.
        return;
    }
    // Blocks until SpeedButton1Click or Fechar1 ends the dialog.
    exec();
}

void TF_Erro::tratarInconsistencias() {
    // The inconsistencies are recorded on the server before the list dialog reads them.
    executeBlock(QStringLiteral("BEGIN") +
                 QStringLiteral("  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;") +
                 QStringLiteral("END;"));
    std::exception_ptr falha;
    try {
        // The list is parented to the window that is active at this moment. It is shown only when
        // it has rows.
        TF_ProcessarContabilizacaoInconsistencia lista(rotinas_, QApplication::activeWindow());
        lista.abrirInconsistencias();
        if (lista.temInconsistencias()) {
            lista.exec();
        }
    } catch (...) {
        falha = std::current_exception();
    }
    // The list on the server is cleared whatever happened while it was shown.
    try {
        executeBlock(
            QStringLiteral("BEGIN") +
            QStringLiteral("  KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;") +
            QStringLiteral("  DELETE KORVA_FIS.INCONSISTENCIA_CONTABILIZACAO;") +
            QStringLiteral("END;"));
    } catch (...) {
        // When both the list and the clearing fail, the list's failure is the one raised, and the
        // clearing's is dropped.
        if (!falha) {
            throw;
        }
    }
    if (falha) {
        std::rethrow_exception(falha);
    }
}

void TF_Erro::SpeedButton1Click() {
    // Ends the exec loop started by traduzirMensagem.
    done(QDialog::Accepted);
}

// Puts the text shown to the operator and the raw error text under two headings, one line ending
// after each part.
QString TF_Erro::informacoesTecnicas() const {
    const QString lineEnd = QStringLiteral("\n");
    return QStringLiteral("****** Mensagem Exibida ******") + lineEnd + Memo1->toPlainText() +
           lineEnd + lineEnd + QStringLiteral("****** Mensagem Técnica ******") + lineEnd +
           sMensagemTecnica + lineEnd;
}

void TF_Erro::Copiarinformaestcnicas1Click() {
    QGuiApplication::clipboard()->setText(informacoesTecnicas());
}
