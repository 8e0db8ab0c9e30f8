#include "dialogs/TratamentoErro.h"
#include "platform/db/DbError.h"
#include "platform/system/Boundary.h"
#include "tests/dialogs/QtTestApp.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

using platform::system::atBoundary;
using platform::system::setUnhandledErrorHandler;
using testing_support::whenModalOpens;

namespace {

// The text of the plain box that the next failure shows.
struct PlainBox {
    PlainBox() {
        instalarApresentacaoErros();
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
    setUnhandledErrorHandler([&handled](const std::exception& e) { handled << e.what(); });
    atBoundary([] { throw std::runtime_error("Falha na balança"); });
    atBoundary([] {});
    setUnhandledErrorHandler({});
    EXPECT_EQ(handled, QStringList{QStringLiteral("Falha na balança")});
}

TEST(TratamentoErro, AFailingHandlerShowsItsOwnFailureAndTheModuleGoesOn) {
    setUnhandledErrorHandler([](const std::exception&) {
        throw platform::db::DbError(QStringLiteral("ORA-03114: not connected to ORACLE"));
    });
    PlainBox box;
    atBoundary([] { throw std::runtime_error("erro original"); });
    setUnhandledErrorHandler({});
    EXPECT_EQ(box.text, QStringLiteral("ORA-03114: not connected to ORACLE"));
    EXPECT_EQ(box.title, QStringLiteral("Mensagem"));
}

TEST(TratamentoErro, WithoutAHandlerTheErrorTextIsShown) {
    PlainBox box;
    atBoundary([] { throw 42; });
    EXPECT_EQ(box.text, QStringLiteral("Erro desconhecido."));
}

// Errors that come while the plain box is open (a server that is gone fails one statement
// after another) do not pile boxes up: the open box shows the newest text.
TEST(TratamentoErro, ErrorsWhileThePlainBoxIsOpenChangeItsTextInsteadOfOpeningMore) {
    instalarApresentacaoErros();
    int boxes = 0;
    QString shown;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        ++boxes;
        // A box opened on top of this one is counted and closed, so that the test ends.
        testing_support::ModalWatch onTop;
        atBoundary([] { throw std::runtime_error("ORA-12541: TNS:no listener"); });
        atBoundary([] { throw std::runtime_error("ORA-12560: TNS:protocol adapter error"); });
        boxes += onTop.seen();
        shown = box->text();
    });
    atBoundary([] { throw std::runtime_error("ORA-03113: end-of-file on communication channel"); });
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(shown.toStdString(), "ORA-12560: TNS:protocol adapter error");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
