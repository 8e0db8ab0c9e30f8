#include "dialogs/TratamentoErro.h"
#include "platform/db/DbError.h"
#include "tests/dialogs/QtTestApp.h"

#include <QMessageBox>

#include <gtest/gtest.h>

using testing_support::whenModalOpens;

namespace {

// The text of the plain box that the next failure shows.
struct PlainBox {
    PlainBox() {
        whenModalOpens([this](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
        });
    }
    QString text;
    QString title;
};

}  // namespace

TEST(TratamentoErro, HandsErrorsOfEventHandlersToTheInstalledHandler) {
    QStringList handled;
    definirManipuladorErro([&handled](const std::exception& e) { handled << e.what(); });
    executarProtegido([] { throw std::runtime_error("Falha na balança"); });
    executarProtegido([] {});
    definirManipuladorErro({});
    EXPECT_EQ(handled, QStringList{QStringLiteral("Falha na balança")});
}

TEST(TratamentoErro, AFailingHandlerShowsItsOwnFailureAndTheModuleGoesOn) {
    definirManipuladorErro([](const std::exception&) {
        throw platform::db::DbError(QStringLiteral("ORA-03114: not connected to ORACLE"));
    });
    PlainBox box;
    executarProtegido([] { throw std::runtime_error("erro original"); });
    definirManipuladorErro({});
    EXPECT_EQ(box.text, QStringLiteral("ORA-03114: not connected to ORACLE"));
    EXPECT_EQ(box.title, QStringLiteral("Mensagem"));
}

TEST(TratamentoErro, WithoutAHandlerTheErrorTextIsShown) {
    PlainBox box;
    executarProtegido([] { throw 42; });
    EXPECT_EQ(box.text, QStringLiteral("Erro desconhecido."));
}
