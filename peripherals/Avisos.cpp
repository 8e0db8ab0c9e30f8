#include "peripherals/Avisos.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QtDebug>

#include "platform/system/Boundary.h"

#include <mutex>
#include <utility>

namespace peripherals {

namespace {

std::mutex exibidorMutex;
ExibidorAvisos exibidorAtual;

void exibirCaixa(TipoAviso tipo, const QString& texto) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        // Without screens (a console program) the warning goes to the log.
        qWarning().noquote() << texto;
        return;
    }
    QString visivel = texto;
    visivel.replace(u'\r', u'\n');
    const auto mostrar = [tipo, visivel] {
        if (tipo == TipoAviso::Advertencia) {
            QMessageBox::warning(nullptr, TituloAdvertencia, visivel);
        } else {
            QMessageBox caixa(QMessageBox::Warning, QStringLiteral("Aviso"), visivel,
                              QMessageBox::Ok);
            caixa.exec();
        }
    };
    if (QThread::currentThread() == app->thread()) {
        mostrar();
    } else {
        // The worker waits for the operator, unless it is asked to stop meanwhile: the screen
        // thread may itself be waiting for the worker to end.
        platform::system::runOnMainThread(
            mostrar, true, [] { return QThread::currentThread()->isInterruptionRequested(); });
    }
}

}  // namespace

void exibirAviso(TipoAviso tipo, const QString& texto) {
    ExibidorAvisos exibidor;
    {
        const std::lock_guard lock(exibidorMutex);
        exibidor = exibidorAtual;
    }
    if (exibidor) {
        exibidor(tipo, texto);
    } else {
        exibirCaixa(tipo, texto);
    }
}

ExibidorAvisos definirExibidorAvisos(ExibidorAvisos exibidor) {
    const std::lock_guard lock(exibidorMutex);
    return std::exchange(exibidorAtual, std::move(exibidor));
}

}  // namespace peripherals
