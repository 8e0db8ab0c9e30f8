#include "labels/SecaoImpressao.h"
#include "tests/labels/EtiquetasFixture.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kLayoutNumero = 80;

}  // namespace

class GeradorTeste : public EtiquetasTeste {
protected:
    void SetUp() override {
        EtiquetasTeste::SetUp();
        inserirLayout(kLayoutNumero, QStringLiteral("SELECT :NUMERO_CAIXA N FROM DUAL"),
                      QStringLiteral("^XA<<N>>^XZ"));
    }
    TEtiqueta etiqueta(const QString& numero = QString()) {
        TEtiqueta etq;
        etq.numeroCaixa = numero;
        etq.idLinhaProducao = 2;
        etq.idLayoutImpressao = kLayoutNumero;
        etq.portaImpressora = portaTcp();
        return etq;
    }
};

// A job without a box number numbers the box (line 2, factory code appended); a job with a
// number keeps it.
TEST_F(GeradorTeste, NumbersTheBoxOnlyWhenTheJobHasNoNumber) {
    imprimir(etiqueta());
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    EXPECT_EQ(ultimoNumero_.size(), 11);
    EXPECT_TRUE(ultimoNumero_.endsWith(QStringLiteral("002"))) << ultimoNumero_.toStdString();
    EXPECT_EQ(trabalhos().last(), QByteArray("^XA") + ultimoNumero_.toLatin1() + "^XZ\r\n");

    imprimir(etiqueta(QStringLiteral("CX-1")));
    ASSERT_TRUE(impressora_->waitForJobs(2, 5000));
    EXPECT_EQ(ultimoNumero_, QStringLiteral("CX-1"));
    EXPECT_EQ(trabalhos().last(), QByteArray("^XACX-1^XZ\r\n"));
}

// The pause after a printed label is 800 ms unless shortened; a label that was not printed
// ends its job without it. The creator's wait returns once the job has ended.
TEST_F(GeradorTeste, PauseOnlyAfterAPrintedLabel) {
    EXPECT_EQ(pausaAnterior_, 800);
    DefinirPausaAposImpressao(1500);
    using Clock = std::chrono::steady_clock;

    auto inicio = Clock::now();
    imprimir(etiqueta(QStringLiteral("1")));
    EXPECT_GE(Clock::now() - inicio, std::chrono::milliseconds(1500));
    EXPECT_TRUE(ultimaImpressa_);

    TEtiqueta semLayout = etiqueta(QStringLiteral("2"));
    semLayout.idLayoutImpressao = 99;
    inicio = Clock::now();
    imprimir(semLayout);
    EXPECT_LT(Clock::now() - inicio, std::chrono::milliseconds(1500));
    EXPECT_FALSE(ultimaImpressa_);
}

// Jobs that print to a port wait for the printer lock; jobs through the spooler take none.
TEST_F(GeradorTeste, PortJobsTakeThePrinterLockAndSpoolJobsDoNot) {
    QMutex& trava = SecaoImpressaoEtiqueta();
    trava.lock();
    auto porta = CriarEtq(etiqueta(QStringLiteral("PORTA")));
    TEtiqueta comSpool = etiqueta(QStringLiteral("SPOOL"));
    comSpool.usaSpoolImpressora = true;
    auto spool = CriarEtq(comSpool);
    ASSERT_TRUE(porta.ok() && spool.ok());

    // The spool job runs to its end while the lock is held elsewhere.
    spool.value()->aguardarTermino();
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    EXPECT_EQ(trabalhos().first(), QByteArray("^XASPOOL^XZ\r\n"));
    EXPECT_FALSE(porta.value()->FprocessoTerminado());
    EXPECT_EQ(trabalhos().size(), 1);

    trava.unlock();
    porta.value()->aguardarTermino();
    ASSERT_TRUE(impressora_->waitForJobs(2, 5000));
    EXPECT_EQ(trabalhos().last(), QByteArray("^XAPORTA^XZ\r\n"));
    // The finished job left the lock free.
    EXPECT_TRUE(trava.tryLock());
    trava.unlock();
}

// Two port jobs started together print one after the other, never interleaved.
TEST_F(GeradorTeste, TwoPortJobsPrintOneAfterTheOther) {
    DefinirPausaAposImpressao(50);
    auto a = CriarEtq(etiqueta(QStringLiteral("A")));
    auto b = CriarEtq(etiqueta(QStringLiteral("B")));
    ASSERT_TRUE(a.ok() && b.ok());
    a.value()->aguardarTermino();
    b.value()->aguardarTermino();
    ASSERT_TRUE(impressora_->waitForJobs(2, 5000));
    auto t = trabalhos();
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t, (QList<QByteArray>{"^XAA^XZ\r\n", "^XAB^XZ\r\n"}));
}

// An error inside the job (here a connection that does not exist) ends it; the operator is
// told, and the creator goes on.
TEST_F(GeradorTeste, ErrorInsideTheJobEndsItAndIsShown) {
    TEtiqueta etq = etiqueta(QStringLiteral("1"));
    etq.dataBaseName = QStringLiteral("  Nao_Existe  ");
    auto gerador = CriarEtq(etq);
    ASSERT_TRUE(gerador.ok());
    EXPECT_EQ(gerador.value()->dataBaseNameThread, QStringLiteral("Nao_Existe"));
    gerador.value()->aguardarTermino();
    EXPECT_FALSE(gerador.value()->etiquetaImpressa);
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(m[0].texto.contains(QStringLiteral("Nao_Existe"))) << m[0].texto.toStdString();
    EXPECT_EQ(m[0].tamanho, 20);

    // A blank connection name is "data_base".
    EXPECT_EQ(TGeraEtiquetaTesteira(TEtiqueta{}).dataBaseNameThread, QStringLiteral("data_base"));
}
