// The failure contract of platform/opc/OpcApi.h, checked on the library that ships: loaded the
// way the station loads it, from beside the executable, and driven against the simulated PLC
// over Modbus TCP through an unknown tag, an unreachable or silent PLC, an exception answer, a
// closed connection, a PLC that goes away and one that answers too slowly.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/opc/BibliotecaOpc.h"
#include "sim/PlcSimulator.h"

namespace {

using platform::opc::BibliotecaOpc;
using Relogio = std::chrono::steady_clock;

constexpr int kTempoLimiteMs = 300;

long long msDesde(Relogio::time_point inicio) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
}

class ContratoOpc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pasta_.isValid());
        auto iniciado = sim::PlcSimulator::start();
        ASSERT_TRUE(iniciado.ok()) << iniciado.error().toStdString();
        plc_ = std::move(iniciado).value();
        // The simulator's tags, and one register the PLC does not have.
        escreverMapa(plc_->tagMap() + QStringLiteral("Fora holding 900\n"));
        QFile ini(pasta_.filePath(QStringLiteral("korva.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(
            QStringLiteral("[opc]\ntag_map=%1\nconnect_timeout_ms=%2\nresponse_timeout_ms=%2\n")
                .arg(mapa())
                .arg(kTempoLimiteMs)
                .toUtf8());
        ini.close();
        qputenv("KORVA_SETTINGS", ini.fileName().toLocal8Bit());
        auto carregada = BibliotecaOpc::carregar(BibliotecaOpc::caminhoPadrao());
        ASSERT_TRUE(carregada.ok()) << carregada.error().toStdString();
        lib_ = std::move(carregada).value();
    }
    void TearDown() override { qunsetenv("KORVA_SETTINGS"); }

    QString mapa() const { return pasta_.filePath(QStringLiteral("tags.map")); }
    void escreverMapa(const QString& texto) {
        QFile arquivo(mapa());
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write(texto.toLatin1());
    }

    // Connects, adds the group and registers the items by name.
    struct Conexao {
        int32_t conexao = -1;
        int32_t grupo = -1;
    };
    Conexao conectar() {
        Conexao c;
        c.conexao = lib_->ConnectOPC("", plc_->serverName().toLatin1().constData(), -1);
        int32_t taxa = 0;
        float banda = 0;
        c.grupo = lib_->AddOPCGroup(c.conexao, "", &taxa, &banda);
        return c;
    }
    // Reads an item; the result, with the value and quality the library left.
    struct Lida {
        int32_t resultado = 0;
        OpcValor valor{};
        int32_t qualidade = -1;
    };
    Lida ler(const Conexao& c, int32_t item) {
        Lida l;
        l.valor.tipo = OPC_TEXTO;
        std::int64_t horario = 0;
        l.resultado = lib_->ReadOPCItem(c.conexao, c.grupo, item, &l.valor, &horario, &l.qualidade);
        return l;
    }
    int32_t escrever(const Conexao& c, int32_t item, const QString& texto) {
        const OpcValor v = platform::opc::valorTexto(texto);
        return lib_->WriteOPCItem(c.conexao, c.grupo, item, &v, 0);
    }
    static void esperarFalha(const Lida& l) {
        EXPECT_LT(l.resultado, 0);
        EXPECT_EQ(l.valor.tipo, OPC_VAZIO);
        EXPECT_EQ(l.qualidade, 0);
    }

    QTemporaryDir pasta_;
    std::unique_ptr<sim::PlcSimulator> plc_;
    std::shared_ptr<BibliotecaOpc> lib_;
};

TEST_F(ContratoOpc, ABibliotecaEstaAoLadoDoExecutavel) {
    EXPECT_EQ(QFileInfo(lib_->caminho()).absolutePath(),
              QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_EQ(QFileInfo(lib_->caminho()).fileName(), QStringLiteral("libopcclient.so"));
}

TEST_F(ContratoOpc, ExitoDeCadaFuncao) {
    const Conexao c = conectar();
    ASSERT_GE(c.conexao, 1);
    ASSERT_GE(c.grupo, 1);
    EXPECT_EQ(lib_->NumberOfOPCItems(c.conexao), 35);
    char nome[101] = {};
    EXPECT_EQ(lib_->GetOPCItemName(c.conexao, 34, nome, 100), 0);
    EXPECT_STREQ(nome, "Fora");
    const int32_t pronto = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Pronto");
    ASSERT_GE(pronto, 1);
    EXPECT_EQ(escrever(c, pronto, QStringLiteral("1")), 0);
    const Lida l = ler(c, pronto);
    EXPECT_EQ(l.resultado, 0);
    EXPECT_EQ(l.qualidade, 192);
    EXPECT_EQ(platform::opc::textoDoValor(l.valor), QStringLiteral("1"));
    const std::int64_t horario = 0;
    double data = 0;
    EXPECT_EQ(lib_->ConvertFileTimeToVBDate(&horario, &data), 0);
    EXPECT_EQ(lib_->RemoveOPCItem(c.conexao, c.grupo, pronto), 0);
    EXPECT_EQ(lib_->RemoveOPCGroup(c.conexao, c.grupo), 0);
    EXPECT_EQ(lib_->DisconnectOPC(c.conexao), 0);
}

// An unknown tag, an unknown group or item, an index past the tags, a missing buffer: each call
// fails with a negative result.
TEST_F(ContratoOpc, TagDesconhecidaEArgumentosQueNaoServem) {
    const Conexao c = conectar();
    ASSERT_GE(c.conexao, 1);
    EXPECT_LT(lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Nada"), 0);
    EXPECT_LT(lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Dados[32]"), 0);
    EXPECT_LT(lib_->AddOPCItem(c.conexao, c.grupo + 7, "Esteira.Pronto"), 0);
    EXPECT_LT(lib_->AddOPCItem(c.conexao, c.grupo, nullptr), 0);
    char nome[101] = {};
    EXPECT_LT(lib_->GetOPCItemName(c.conexao, 35, nome, 100), 0);
    EXPECT_LT(lib_->GetOPCItemName(c.conexao, -1, nome, 100), 0);
    EXPECT_LT(lib_->GetOPCItemName(c.conexao, 0, nullptr, 100), 0);
    esperarFalha(ler(c, 999));
    EXPECT_LT(escrever(c, 999, QStringLiteral("1")), 0);
    EXPECT_LT(lib_->RemoveOPCItem(c.conexao, c.grupo, 999), 0);
    EXPECT_LT(lib_->RemoveOPCGroup(c.conexao, c.grupo + 7), 0);
    EXPECT_LT(lib_->ConvertFileTimeToVBDate(nullptr, nullptr), 0);
    // What the PLC cannot take: an input register, a text that is no number, a value past 16
    // bits.
    const int32_t dado = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Dados[0]");
    const int32_t pronto = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Pronto");
    EXPECT_LT(escrever(c, dado, QStringLiteral("65")), 0);
    EXPECT_LT(escrever(c, pronto, QStringLiteral("um")), 0);
    EXPECT_LT(escrever(c, pronto, QStringLiteral("70000")), 0);
    EXPECT_LT(escrever(c, pronto, QString()), 0);
    EXPECT_EQ(escrever(c, pronto, QStringLiteral(" 1 ")), 0);
    lib_->DisconnectOPC(c.conexao);
}

TEST_F(ContratoOpc, PlcInalcancavelNomeRuimOuMapaRuim) {
    // A port nobody listens on refuses at once.
    quint16 fechada = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost, 0));
        fechada = s.serverPort();
    }
    auto inicio = Relogio::now();
    const QByteArray recusada = QStringLiteral("modbus://127.0.0.1:%1").arg(fechada).toLatin1();
    EXPECT_EQ(lib_->ConnectOPC("", recusada.constData(), -1), -1);
    EXPECT_LT(msDesde(inicio), 1000);
    // A PLC that takes the connection and never answers is given up after the connect time-out.
    plc_->setAnswerDelay(-1);
    inicio = Relogio::now();
    EXPECT_EQ(lib_->ConnectOPC("", plc_->serverName().toLatin1().constData(), -1), -1);
    EXPECT_GE(msDesde(inicio), kTempoLimiteMs - 20);
    EXPECT_LT(msDesde(inicio), 3 * kTempoLimiteMs);
    plc_->setAnswerDelay(0);
    // A name that is no PLC's, and a tag map with a line that does not parse.
    EXPECT_EQ(lib_->ConnectOPC("", "Korva.SimuladorPLC.1", -1), -1);
    EXPECT_EQ(lib_->ConnectOPC("", nullptr, -1), -1);
    escreverMapa(
        QStringLiteral("# linha 1\nEsteira.Pronto holding 1\nEsteira.Dados[0..31] "
                       "entrada 0\n"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lib_->ConnectOPC("", plc_->serverName().toLatin1().constData(), -1), -1);
    const std::string erro = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(erro.find(mapa().toStdString() + ":3: unknown register kind \"entrada\""),
              std::string::npos)
        << erro;
}

// An exception answer fails the one call and leaves the connection in use.
TEST_F(ContratoOpc, RespostaDeExcecao) {
    const Conexao c = conectar();
    const int32_t fora = lib_->AddOPCItem(c.conexao, c.grupo, "Fora");
    const int32_t ident = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Identificador");
    ASSERT_GE(fora, 1);
    esperarFalha(ler(c, fora));
    EXPECT_LT(escrever(c, fora, QStringLiteral("1")), 0);
    const Lida l = ler(c, ident);
    EXPECT_EQ(l.resultado, 0);
    EXPECT_EQ(platform::opc::textoDoValor(l.valor), QStringLiteral("0"));
    EXPECT_EQ(plc_->connectionCount(), 1);
    lib_->DisconnectOPC(c.conexao);
}

TEST_F(ContratoOpc, ConexaoFechada) {
    const Conexao c = conectar();
    const int32_t ident = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Identificador");
    ASSERT_EQ(lib_->DisconnectOPC(c.conexao), 0);
    esperarFalha(ler(c, ident));
    EXPECT_LT(escrever(c, ident, QStringLiteral("0")), 0);
    EXPECT_LT(lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Pronto"), 0);
    int32_t taxa = 0;
    float banda = 0;
    EXPECT_LT(lib_->AddOPCGroup(c.conexao, "", &taxa, &banda), 0);
    EXPECT_LT(lib_->NumberOfOPCItems(c.conexao), 0);
    char nome[101] = {};
    EXPECT_LT(lib_->GetOPCItemName(c.conexao, 0, nome, 100), 0);
    EXPECT_LT(lib_->RemoveOPCItem(c.conexao, c.grupo, ident), 0);
    EXPECT_LT(lib_->RemoveOPCGroup(c.conexao, c.grupo), 0);
    EXPECT_LT(lib_->DisconnectOPC(c.conexao), 0);
    // The PLC sees the connection closed.
    for (int i = 0; i < 100 && plc_->connectionCount() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(plc_->connectionCount(), 0);
}

// The PLC goes away: reads and writes fail within the time-outs; when it is back, the same
// connection reaches it again.
TEST_F(ContratoOpc, PlcSomeEVolta) {
    const Conexao c = conectar();
    const int32_t ident = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Identificador");
    ASSERT_EQ(ler(c, ident).resultado, 0);
    const quint16 porta = plc_->port();
    plc_.reset();
    const auto inicio = Relogio::now();
    esperarFalha(ler(c, ident));
    EXPECT_LT(escrever(c, ident, QStringLiteral("0")), 0);
    esperarFalha(ler(c, ident));
    EXPECT_LT(msDesde(inicio), 3 * kTempoLimiteMs);
    auto de_novo = sim::PlcSimulator::start({}, porta);
    ASSERT_TRUE(de_novo.ok()) << de_novo.error().toStdString();
    plc_ = std::move(de_novo).value();
    int32_t resultado = -1;
    for (int i = 0; i < 60 && resultado != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        resultado = ler(c, ident).resultado;
    }
    EXPECT_EQ(resultado, 0);
    lib_->DisconnectOPC(c.conexao);
}

// A PLC slower than the response time-out: the read fails after it, and a disconnection asked
// for meanwhile from another thread does not wait for the read.
TEST_F(ContratoOpc, PlcLentoEsgotaOTempoSemPrenderADesconexao) {
    const Conexao c = conectar();
    const int32_t ident = lib_->AddOPCItem(c.conexao, c.grupo, "Esteira.Identificador");
    plc_->setAnswerDelay(3 * kTempoLimiteMs);
    auto inicio = Relogio::now();
    esperarFalha(ler(c, ident));
    EXPECT_GE(msDesde(inicio), kTempoLimiteMs - 20);
    EXPECT_LT(msDesde(inicio), 3 * kTempoLimiteMs);
    std::thread leitura([&] { ler(c, ident); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    inicio = Relogio::now();
    EXPECT_EQ(lib_->DisconnectOPC(c.conexao), 0);
    EXPECT_LT(msDesde(inicio), 50);
    leitura.join();
}

}  // namespace
