/*
 * Checks the CUPS printing calls against a private print server that the suite starts once. The
 * server has two queues, and each forwards its jobs to its own raw TCP receiver. SetUpTestSuite
 * starts the server, adds the queues and keeps any failure text in motivo_. SetUp then skips every
 * test while that text is non-empty, so a host without the daemon reports skips rather than
 * failures. Each test counts the jobs a receiver already holds and waits for one more, so the
 * tests do not depend on each other's order.
 */
#include "platform/printing/CupsPrinting.h"
#include "tests/platform/printing/ReceptorTeste.h"
#include "tests/platform/printing/ServidorCupsTeste.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::printing::QueueStage;
using receptor_teste::ReceptorTcp;

namespace {

// One private print server for the whole suite: a default queue and a queue whose name holds
// "Generic", each sending to its own raw TCP printer.
class CupsTeste : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        servidor_ = new ServidorCupsTeste;
        padrao_ = new ReceptorTcp;
        generica_ = new ReceptorTcp;
        // iniciar returns an empty string on success and a reason otherwise. The queues are added
        // only after a successful start, and the || stops at the first lpadmin call that fails.
        motivo_ = servidor_->iniciar();
        if (motivo_.isEmpty() &&
            (!servidor_->adicionarFila(QStringLiteral("Fila_Padrao"), padrao_->porta(), true) ||
             !servidor_->adicionarFila(QStringLiteral("Zebra_Generic_Teste"), generica_->porta(),
                                       false))) {
            // The server's log is appended so the skip message shows what lpadmin reported.
            motivo_ = QStringLiteral("lpadmin could not add the queues: ") + servidor_->registro();
        }
    }
    // Runs once after the last test. SetUpTestSuite allocated all three objects even when starting
    // the server failed, so all three are deleted unconditionally.
    static void TearDownTestSuite() {
        delete servidor_;
        delete padrao_;
        delete generica_;
    }
    void SetUp() override {
        if (!motivo_.isEmpty()) {
            // GTEST_SKIP returns from SetUp and marks the test skipped, so the test body never
            // touches a half-started server.
            GTEST_SKIP() << "No private CUPS daemon: " << motivo_.toStdString();
        }
    }

    // These static pointers are shared by every test in the suite; SetUpTestSuite creates them and
    // TearDownTestSuite frees them.
    static inline ServidorCupsTeste* servidor_ = nullptr;
    static inline ReceptorTcp* padrao_ = nullptr;
    static inline ReceptorTcp* generica_ = nullptr;
    // Empty means the server and both queues are ready; any other value is the reason every test
    // is skipped.
    static inline QString motivo_;
};

}  // namespace

TEST_F(CupsTeste, ListsItsQueuesAndTheDefault) {
    const QStringList filas = platform::printing::installedPrinters();
    EXPECT_TRUE(filas.contains(QStringLiteral("Fila_Padrao"))) << filas.join(u',').toStdString();
    EXPECT_TRUE(filas.contains(QStringLiteral("Zebra_Generic_Teste")));
    // The third argument, true, passed to adicionarFila for Fila_Padrao is what this default check
    // relies on.
    EXPECT_EQ(platform::printing::defaultPrinter(), QStringLiteral("Fila_Padrao"));
}

TEST_F(CupsTeste, RawDocumentReachesThePrinterUnchanged) {
    // Jobs from earlier tests stay in the receiver, so the expected count is relative: with 2 jobs
    // already there, aguardar(3) waits for the third.
    const int antes = static_cast<int>(generica_->trabalhos().size());
    // The label carries bytes above 0x7F, so an exact match shows printRaw passes them through
    // without text conversion.
    const QByteArray rotulo = "^XA^FDCora\xc3\xa7\xc3\xa3o^FS^XZ";
    auto impresso = platform::printing::printRaw(QStringLiteral("Zebra_Generic_Teste"),
                                                 QStringLiteral("Spooler Document Name"), rotulo);
    ASSERT_TRUE(impresso.ok()) << impresso.error().toStdString();
    const auto trabalhos = generica_->aguardar(antes + 1);
    // On a short count, the server log is printed to show where the job stopped.
    ASSERT_EQ(trabalhos.size(), antes + 1) << servidor_->registro().toStdString();
    EXPECT_EQ(trabalhos.last(), rotulo);
}

TEST_F(CupsTeste, QueuedFileReachesTheDefaultPrinter) {
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_123"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("CAIXA 123\r\nPESO 12,500\r\n");
    f.close();
    const int antes = static_cast<int>(padrao_->trabalhos().size());
    // An empty queue name sends the file to the default queue, here Fila_Padrao. queueFile returns
    // no value on success and a failure record otherwise.
    const auto falha =
        platform::printing::queueFile(QString(), arquivo, QStringLiteral("etiqueta"));
    ASSERT_FALSE(falha.has_value()) << falha->detail.toStdString();
    const auto trabalhos = padrao_->aguardar(antes + 1);
    ASSERT_EQ(trabalhos.size(), antes + 1) << servidor_->registro().toStdString();
    EXPECT_EQ(trabalhos.last(), QByteArray("CAIXA 123\r\nPESO 12,500\r\n"));
}

TEST_F(CupsTeste, FailuresNameTheirStage) {
    EXPECT_FALSE(
        platform::printing::printRaw(QStringLiteral("Nao_Existe"), QStringLiteral("x"), "x").ok());
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("etiqueta_1"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x\r\n");
    f.close();

    auto semFila =
        platform::printing::queueFile(QStringLiteral("Nao_Existe"), arquivo, QStringLiteral("x"));
    ASSERT_TRUE(semFila.has_value());
    // An unknown queue must fail at the OpenPrinter stage.
    EXPECT_EQ(semFila->stage, QueueStage::OpenPrinter);

    // The file "nada" was never written, so the queue opens and the failure is reported at the
    // Transfer stage.
    auto semArquivo = platform::printing::queueFile(QString(), dir.filePath(QStringLiteral("nada")),
                                                    QStringLiteral("x"));
    ASSERT_TRUE(semArquivo.has_value());
    EXPECT_EQ(semArquivo->stage, QueueStage::Transfer);

    // A queue that rejects jobs refuses the new job.
    ASSERT_EQ(QProcess::execute(QStringLiteral("cupsreject"),
                                {QStringLiteral("-h"), servidor_->servidor(),
                                 QStringLiteral("Zebra_Generic_Teste")}),
              0);
    // cupsreject made this queue refuse new jobs, so the call is expected to fail while adding the
    // job.
    auto recusada = platform::printing::queueFile(QStringLiteral("Zebra_Generic_Teste"), arquivo,
                                                  QStringLiteral("x"));
    // The queue is set to accept jobs again before the assertions below. A failing ASSERT returns
    // early, and the shared queue would otherwise stay rejecting jobs for later tests.
    QProcess::execute(QStringLiteral("cupsaccept"), {QStringLiteral("-h"), servidor_->servidor(),
                                                     QStringLiteral("Zebra_Generic_Teste")});
    ASSERT_TRUE(recusada.has_value());
    EXPECT_EQ(recusada->stage, QueueStage::AddJob);
    // A refused job carries a non-zero code alongside its stage.
    EXPECT_NE(recusada->code, 0);
}
