#include "dialogs/TratamentoErro.h"

#include "platform/db/DbError.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <mutex>

namespace {

std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}

ManipuladorErro& handler() {
    static ManipuladorErro h;
    return h;
}

QString textOf(const std::exception& erro) {
    if (const auto* db = dynamic_cast<const platform::db::DbError*>(&erro)) {
        return db->text();
    }
    return QString::fromUtf8(erro.what());
}

void showPlain(const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(),
                          QCoreApplication::translate("TF_Erro", "Mensagem"), text);
}

}  // namespace

void definirManipuladorErro(ManipuladorErro manipulador) {
    std::lock_guard lock(handlerMutex());
    handler() = std::move(manipulador);
}

void tratarErro(const std::exception& erro) noexcept {
    ManipuladorErro current;
    {
        std::lock_guard lock(handlerMutex());
        current = handler();
    }
    try {
        if (!current) {
            showPlain(textOf(erro));
            return;
        }
        try {
            current(erro);
        } catch (const std::exception& falha) {
            showPlain(textOf(falha));
        }
    } catch (...) {
        // Nothing is left to report with; the module goes on.
    }
}
