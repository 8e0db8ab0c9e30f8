/*
 * Tests TF_Erro against a live embedded server. Translate takes a raw error and shows the user
 * text in a modal dialog, or, for errors that carry the CTB_ONLINE marker in capitals, lists the
 * session's accounting inconsistencies in TF_ProcessarContabilizacaoInconsistencia instead.
 * ErroTest builds the dialog after the fixture has connected and destroys it before the fixture
 * tears down. shown() arms whenModalOpens before calling Translate, because Translate blocks in
 * the dialog's modal loop, and reads Memo1 before closing the dialog with SpeedButton1.
 */
#include "dialogs/TF_Erro.h"
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"
#include "platform/db/DbError.h"
#include "tests/dialogs/QtTestApp.h"
#include "tests/dialogs/db/ErpFixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::ModalWatch;
using testing_support::settle;
using testing_support::whenModalOpens;

namespace {

class ErroTest : public testing_support::ErpFixture {
protected:
    void SetUp() override {
        ErpFixture::SetUp();
        // The dialog is created only after ErpFixture::SetUp, so the connection and the routines
        // it uses already exist.
        erro_ = std::make_unique<TF_Erro>(routines());
    }
    void TearDown() override {
        erro_.reset();
        ErpFixture::TearDown();
    }

    // Raises `raw` to the dialog and returns what the dialog showed (empty when none).
    QString shown(const QString& raw) {
        QString memo;
        whenModalOpens([&memo, this](QWidget* modal) {
            // The modal window must be this dialog itself, not a separate box.
            EXPECT_EQ(modal, erro_.get());
            memo = erro_->Memo1->toPlainText();
            erro_->SpeedButton1->click();
        });
        erro_->Translate(platform::db::DbError(raw));
        return memo;
    }

    std::unique_ptr<TF_Erro> erro_;
};

// The constraint name appears in the technical text; the text shown to the user is expected to
// leave it out.
const QString kUniqueViolation =
    QStringLiteral("ORA-00001: unique constraint (KORVA_PCP.PK_LOTE_ENTRADA) violated");

}  // namespace

TEST_F(ErroTest, ShowsTheDatabaseUserTextAndKeepsTheRawText) {
    // The expected user text is read from the database's message table, so the test follows
    // whatever text that table holds.
    const QString expected = scalar(
        QStringLiteral("select mensagem from korva.mensagem_erro where codigo = 'ORA-00001'"));
    ASSERT_FALSE(expected.isEmpty());

    EXPECT_EQ(shown(kUniqueViolation), expected);
    EXPECT_EQ(erro_->sMensagemTecnica, kUniqueViolation);
    EXPECT_FALSE(erro_->isVisible());
    // Closing with SpeedButton1 is expected to give Accepted.
    EXPECT_EQ(erro_->result(), QDialog::Accepted);
    // A text meant for the user already comes back as it is.
    EXPECT_EQ(shown(QStringLiteral("  Peso fora do limite do produto.  ")),
              QStringLiteral("Peso fora do limite do produto."));
}

TEST_F(ErroTest, CopiesTheShownAndTheTechnicalTextToTheClipboard) {
    QApplication::clipboard()->clear();
    QString memo;
    whenModalOpens([&memo, this](QWidget*) {
        memo = erro_->Memo1->toPlainText();
        erro_->Copiarinformaestcnicas1->trigger();
        erro_->Fechar1->trigger();
    });
    // A plain std::runtime_error is translated in the same way as a DbError.
    erro_->Translate(std::runtime_error(kUniqueViolation.toStdString()));
    ASSERT_FALSE(memo.isEmpty());
    EXPECT_FALSE(memo.contains(QStringLiteral("PK_LOTE_ENTRADA")));
    // The clipboard holds the shown text and the technical text under fixed banner lines, each
    // text followed by a newline.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\n") + memo +
                  QStringLiteral("\n\n****** Mensagem Técnica ******\n") + kUniqueViolation +
                  QStringLiteral("\n"));
}

TEST_F(ErroTest, TheMarkerInLowerCaseIsAnOrdinaryError) {
    // Only the upper-case marker starts the inconsistency list; this text is translated and shown
    // like any other error.
    EXPECT_FALSE(shown(QStringLiteral("falha ctb_online na contabilização")).isEmpty());
    EXPECT_EQ(erro_->sMensagemTecnica, QStringLiteral("falha ctb_online na contabilização"));
}

TEST_F(ErroTest, InconsistenciesAreListedInsteadOfTheErrorAndThenCleared) {
    registerInconsistency(7, QStringLiteral("06/03/2024"), QStringLiteral("NF 20"),
                          QStringLiteral("NFE"), QStringLiteral("20"),
                          QStringLiteral("Conta contábil não encontrada"));
    // Registered second but dated earlier, this entry is expected to come first in the list.
    registerInconsistency(7, QStringLiteral("05/03/2024"), QStringLiteral("NF 10"),
                          QStringLiteral("NFS"), QStringLiteral("10"),
                          QStringLiteral("Centro de custo ausente"));
    // A previous value, used to check that listing inconsistencies leaves the technical text
    // unchanged.
    erro_->sMensagemTecnica = QStringLiteral("anterior");

    std::vector<QStringList> rows;
    QString company;
    whenModalOpens([&](QWidget* modal) {
        auto* lista = qobject_cast<TF_ProcessarContabilizacaoInconsistencia*>(modal);
        ASSERT_NE(lista, nullptr) << "the error dialog itself must not be shown";
        company = lista->sEmpresaContabil;
        const QAbstractItemModel* model = lista->cxGrid1->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model->columnCount(); ++c) {
                row << model->index(r, c).data().toString();
            }
            rows.push_back(row);
        }
        // The rows stay in the table while the list is shown; they are cleared only after the list
        // closes.
        EXPECT_EQ(countInconsistencies(), 2) << "recorded while the list is shown";
        lista->B_Sair->click();
    });
    erro_->Translate(
        std::runtime_error("ORA-20100: CTB_ONLINE - a contabilização encontrou inconsistências"));

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList{"7", "05/03/2024", "NF 10", "NFS", "10",
                                    QStringLiteral("Centro de custo ausente")}));
    EXPECT_EQ(rows[1][2], QStringLiteral("NF 20"));
    // The company name comes through NomeEmpresa and is shown upper-cased.
    EXPECT_EQ(company, QStringLiteral("FRIGORÍFICO KORVA LTDA"));
    EXPECT_EQ(countInconsistencies(), 0);
    EXPECT_EQ(erro_->sMensagemTecnica, QStringLiteral("anterior"));
    // The session's pending list was dropped as well: recording again records nothing.
    run(QStringLiteral("BEGIN KORVA_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;"));
    EXPECT_EQ(countInconsistencies(), 0);
}

TEST_F(ErroTest, AnEmptyInconsistencyListShowsNothingAndClearsTheServer) {
    // ModalWatch counts and closes any window that opens; none is expected for an empty list.
    ModalWatch watch;
    erro_->Translate(QStringLiteral("CTB_ONLINE"));
    settle();
    EXPECT_EQ(watch.seen(), 0);
    EXPECT_EQ(countInconsistencies(), 0);
}

TEST_F(ErroTest, AFailureWhileListingStillClearsTheListAndReachesTheCaller) {
    registerInconsistency(7, QStringLiteral("05/03/2024"), QStringLiteral("NF 1"),
                          QStringLiteral("NFE"), QStringLiteral("1"), QStringLiteral("x"));
    RotinasDialogos failing = routines();
    // Replacing NomeEmpresa with a throwing function makes building the list fail partway.
    failing.NomeEmpresa = [](double) -> QString {
        throw platform::db::DbError(QStringLiteral("ORA-03113: end-of-file on communication"));
    };
    TF_Erro erro(failing);
    ModalWatch watch;
    try {
        erro.Translate(QStringLiteral("falha CTB_ONLINE"));
        // Reaching this line means that Translate returned normally instead of passing the failure
        // on.
        ADD_FAILURE() << "the failure must reach the caller";
    } catch (const platform::db::DbError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-03113")));
    }
    EXPECT_EQ(watch.seen(), 0);
    EXPECT_EQ(countInconsistencies(), 0);
}

TEST_F(ErroTest, AFailingTranslationReachesTheCallerAndTheDialogWorksAgainLater) {
    // Detached from the server, the database lookups fail, so each Translate throws DbError
    // instead of showing a dialog.
    connection_->detach();
    {
        ModalWatch watch;
        EXPECT_THROW(erro_->Translate(QStringLiteral("ORA-01400: cannot insert NULL")),
                     platform::db::DbError);
        EXPECT_THROW(erro_->Translate(QStringLiteral("CTB_ONLINE")), platform::db::DbError);
        settle();
        EXPECT_EQ(watch.seen(), 0);
    }

    // Once reattached, the same dialog object translates and shows errors again.
    connection_->attach(server_->connection().handle());
    EXPECT_FALSE(shown(QStringLiteral("ORA-01400: cannot insert NULL")).isEmpty());
}

TEST_F(ErroTest, AnErrorRaisedWhileTheDialogIsShownReplacesItsText) {
    QString memo;
    whenModalOpens([&memo, this](QWidget*) {
        // A second Translate while the dialog is open replaces the open dialog's text and
        // technical text instead of opening another window.
        erro_->Translate(QStringLiteral("Segunda falha."));
        memo = erro_->Memo1->toPlainText();
        EXPECT_TRUE(erro_->isVisible());
        erro_->SpeedButton1->click();
    });
    erro_->Translate(QStringLiteral("Primeira falha."));
    EXPECT_EQ(memo, QStringLiteral("Segunda falha."));
    EXPECT_EQ(erro_->sMensagemTecnica, QStringLiteral("Segunda falha."));
}
