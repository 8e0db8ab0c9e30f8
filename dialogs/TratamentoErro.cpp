#include "dialogs/TratamentoErro.h"

#include "platform/system/Boundary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

void instalarApresentacaoErros() {
    platform::system::setErrorPresenter([](const QString& texto) {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        QMessageBox::critical(QApplication::activeWindow(),
                              QCoreApplication::translate("TF_Erro", "Mensagem"), texto);
    });
}
