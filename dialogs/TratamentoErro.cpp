#include "dialogs/TratamentoErro.h"

#include "platform/system/Boundary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>

void instalarApresentacaoErros() {
    platform::system::setErrorPresenter([](const QString& texto) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        // A server that is gone fails every statement the screen runs while the box is open
        // (its timers and the calls of the reading thread go on): the box that is showing
        // takes the newest text, as the error dialog does, instead of piling one box on
        // another for the operator to close.
        static QPointer<QMessageBox> aberta;
        if (aberta && aberta->isVisible()) {
            aberta->setText(texto);
            return;
        }
        QMessageBox caixa(QMessageBox::Critical, QCoreApplication::translate("TF_Erro", "Mensagem"),
                          texto, QMessageBox::Ok, QApplication::activeWindow());
        aberta = &caixa;
        caixa.exec();
    });
}
