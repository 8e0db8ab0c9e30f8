// A booking that meets the database busy with another writer: it waits and tries again within
// its bound, books the box once when the writer lets go, and otherwise rejects the box with a
// text that names no engine detail.

#include "tests/station/ValidacaoFixture.h"

#include <QDir>

#include <sqlite3.h>

#include <mutex>
#include <thread>

namespace {

// Another process's writer on the same database file.
class Escritor {
public:
    explicit Escritor(const QString& pasta) {
        const QByteArray arquivo = QDir(pasta).filePath(QStringLiteral("ERP.db")).toLocal8Bit();
        if (sqlite3_open_v2(arquivo.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << arquivo.constData();
        }
    }
    ~Escritor() { sqlite3_close(db_); }

    bool prender() { return sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == 0; }
    void soltar() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace

class BancoOcupado : public ValidacaoFixture {
protected:
    void SetUp() override {
        esperaBancoMs_ = 100;
        ValidacaoFixture::SetUp();
        // Called from a watching thread as well while an attempt waits for the lock.
        contexto_.aoAguardarBanco = [this](int segundos, int prazo) {
            std::lock_guard lock(guardaAvisos_);
            avisos_ << QStringLiteral("%1/%2").arg(segundos).arg(prazo);
        };
    }

    double linhasDaCaixa() {
        return valor(
                   "select count(*) from korva_pcp.producao_automatica where id_pre_etiqueta "
                   "= 200007")
            .asFloat();
    }

    QString contrafile() {
        return leituraCaixa(QStringLiteral("1001"), 200007, QStringLiteral("12"),
                            QStringLiteral("20000"));
    }

    std::mutex guardaAvisos_;
    QStringList avisos_;
};

TEST_F(BancoOcupado, EsperaOEscritorERegistraUmaVez) {
    Escritor outro(pasta_.path());
    ASSERT_TRUE(outro.prender());
    std::thread soltar([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        outro.soltar();
    });
    contexto_.prazoBancoOcupadoMs = 20000;
    const TDadosCaixa& caixa = processar(contrafile());
    soltar.join();
    EXPECT_EQ(caixa.vERRO, QString());
    EXPECT_GT(caixa.vIdLoteEntrada, 0);
    EXPECT_EQ(registradas_, 1);
    EXPECT_FALSE(avisos_.isEmpty());
    EXPECT_EQ(avisos_.front(), QStringLiteral("0/20"));
    EXPECT_EQ(linhasDaCaixa(), 1);
    EXPECT_EQ(valor("select count(*) from korva_pcp.lote_entrada where id_lote_entrada = " +
                    QString::number(caixa.vIdLoteEntrada))
                  .asFloat(),
              1);
}

TEST_F(BancoOcupado, AlemDoPrazoACaixaERejeitadaSemTextoDoMotor) {
    const QString antes = estado();
    Escritor outro(pasta_.path());
    ASSERT_TRUE(outro.prender());
    contexto_.prazoBancoOcupadoMs = 500;
    const TDadosCaixa& caixa = processar(contrafile());
    EXPECT_EQ(caixa.vERRO, kTextoBancoOcupado);
    EXPECT_FALSE(caixa.vERRO.contains(QStringLiteral("locked")));
    EXPECT_FALSE(caixa.vERRO.contains(QStringLiteral("ORA-")));
    EXPECT_EQ(caixa.vIdLoteEntrada, 0);
    EXPECT_TRUE(caixa.numeroCaixa.isEmpty());
    EXPECT_EQ(registradas_, 0);
    EXPECT_FALSE(avisos_.isEmpty());
    outro.soltar();
    EXPECT_EQ(estado(), antes);

    // Once the writer has gone the same box books.
    EXPECT_EQ(processar(contrafile()).vERRO, QString());
    EXPECT_EQ(linhasDaCaixa(), 1);
}

TEST_F(BancoOcupado, ParadaDuranteAEsperaRejeitaACaixa) {
    Escritor outro(pasta_.path());
    ASSERT_TRUE(outro.prender());
    int esperas = 0;
    contexto_.aguardarNovaTentativa = [&](int) {
        ++esperas;
        return false;
    };
    EXPECT_EQ(processar(contrafile()).vERRO, kTextoBancoOcupado);
    EXPECT_EQ(esperas, 1);
    outro.soltar();
}
