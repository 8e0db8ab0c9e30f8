/*
 * Implements the standard message box and the free function that shows it. The box is a
 * fixed-size, stay-on-top dialog with a large bold red plain-text label and three buttons;
 * ExibeMensagemPadrao shows only Ok. On each show it centres itself once on the primary screen
 * and, when DisparaSomErro is set, plays the error sound file or falls back to the application
 * beep. ExibeMensagemPadrao runs the box directly on the thread that owns the application, or
 * hands it to that thread and blocks until the operator answers.
 */
#include "dialogs/TF_MensagemPadrao.h"

#include "platform/system/Sound.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <mutex>

TF_MensagemPadrao::TF_MensagemPadrao(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("F_MensagemPadrao"));
    setFixedSize(710, 295);
    PlayerErro = platform::system::errorSoundFile();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 8, 14, 8);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setFixedSize(682, 242);
    lblMsg->setAlignment(Qt::AlignCenter);
    lblMsg->setWordWrap(true);
    // Plain text keeps any markup-like characters in the message from being read as rich text.
    lblMsg->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    lblMsg->setFont(font);
    QPalette red = lblMsg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(red);
    layout->addWidget(lblMsg, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSim = new QPushButton(this);
    btnSim->setObjectName(QStringLiteral("btnSim"));
    btnSim->setAutoDefault(false);
    btnNao = new QPushButton(this);
    btnNao->setObjectName(QStringLiteral("btnNao"));
    btnNao->setAutoDefault(false);
    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // Ok is the only default button, so Enter closes the box with QDialog::Accepted; Sim and Não
    // have auto-default turned off so focus on them does not take that role.
    btnOk->setDefault(true);
    buttons->addWidget(btnSim);
    buttons->addWidget(btnNao);
    buttons->addWidget(btnOk);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    // done(Sim) and done(Nao) make exec() return 6 and 7, apart from Accepted (1) and Rejected
    // (0).
    connect(btnSim, &QPushButton::clicked, this, [this] { done(Sim); });
    connect(btnNao, &QPushButton::clicked, this, [this] { done(Nao); });

    traduzir();
}

void TF_MensagemPadrao::traduzir() {
    setWindowTitle(tr("Mensagem"));
    btnOk->setText(tr("Ok"));
    btnSim->setText(tr("&Sim"));
    btnNao->setText(tr("&Não"));
}

void TF_MensagemPadrao::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
}

void TF_MensagemPadrao::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
    // The sound is played after the base show handling, so it plays each time the box is shown,
    // not only the first.
    if (DisparaSomErro) {
        TocaSomErro();
    }
}

void TF_MensagemPadrao::TocaSomErro() {
    static std::once_flag beepInstalled;
    // call_once installs the beep fallback only once per process, however many boxes are shown.
    std::call_once(beepInstalled, [] {
        platform::system::setSystemBeep([] {
            // The cast fails under a plain QCoreApplication, so there the fallback stays silent
            // instead of calling QApplication::beep.
            if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
                QApplication::beep();
            }
        });
    });
    // playFileOrBeep never throws: a missing or unplayable file gives the system beep.
    platform::system::playFileOrBeep(PlayerErro);
}

namespace {

int showMessage(const QString& texto, int tamanho, bool som) {
    TF_MensagemPadrao box;
    QFont font = box.lblMsg->font();
    // A size of zero or less keeps the label's default point size.
    if (tamanho > 0) {
        font.setPointSize(tamanho);
    }
    box.lblMsg->setFont(font);
    box.lblMsg->setText(texto.trimmed());
    box.DisparaSomErro = som;
    // Sim and Não are hidden, so the box returns Accepted through Ok or Rejected through Escape.
    box.btnSim->hide();
    box.btnNao->hide();
    box.btnOk->show();
    return box.exec();
}

}  // namespace

int ExibeMensagemPadrao(const QString& texto, int tamanho, bool som) {
    QCoreApplication* app = QCoreApplication::instance();
    // With no application object, or on its own thread, the box runs directly on the calling
    // thread.
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        return showMessage(texto, tamanho, som);
    }
    // Widgets live on the screen thread only; a worker waits there for the operator's answer.
    int result = QDialog::Rejected;
    QMetaObject::invokeMethod(
        app, [&] { result = showMessage(texto, tamanho, som); }, Qt::BlockingQueuedConnection);
    return result;
}
