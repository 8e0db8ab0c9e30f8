// The reading thread on the lines whose controller speaks TCP: the packing controller that the
// station connects to ("Aplipack") and the conveyor controller that connects to the station
// and gets an answer per box ("Torfresma"), each played by its simulator.

#include "labels/GeraEtiquetaTesteira.h"
#include "sim/ConveyorSimulator.h"
#include "sim/PackerSimulator.h"
#include "station/MensagensErro.h"
#include "tests/station/ThreadFixture.h"

#include <QFileInfo>
#include <QTcpServer>

#include <sqlite3.h>

namespace {

constexpr double kLinhaTorfresma = 3;

quint16 portaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

using ThreadAplipack = ThreadTeste;
using ThreadTorfresma = ThreadTeste;

TEST_F(ThreadAplipack, TextoRepetidoETomadoUmaVezNoLeidoDaUmErroEOPesoViraGramas) {
    auto p = sim::PackerSimulator::start();
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    auto& packer = *p.value();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 2")
                 .arg(packer.port()));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAplipack);
    tela.btnInicioClick();
    ASSERT_TRUE(packer.waitForClients(1, 3000));
    EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();

    ASSERT_TRUE(packer.feedBox(QStringLiteral("P200005"), 1234, 12, 12.34).ok());
    ASSERT_TRUE(packer.feedBox(QStringLiteral("P200005"), 1234, 12, 12.34).ok());
    packer.feedNoRead();
    packer.feedNoRead();
    ASSERT_TRUE(packer.feedBox(QStringLiteral("P200006"), 1234, 5, 5.2).ok());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return leituras().size() >= 2; }));

    EXPECT_EQ(leituras(), (QStringList{QStringLiteral("0000012340000200005R1012%12340g"),
                                       QStringLiteral("0000012340000200006R1005%5200g")}));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(23)});
    EXPECT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.edtprogresso->text() ==
               QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...");
    }));
}

TEST_F(ThreadAplipack, CodigoDesconhecidoOuPesoQueNaoENumero) {
    auto p = sim::PackerSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& packer = *p.value();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 2")
                 .arg(packer.port()));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAplipack);
    tela.btnInicioClick();
    ASSERT_TRUE(packer.waitForClients(1, 3000));

    ASSERT_TRUE(packer.feedBox(QStringLiteral("ZZZZZZZ"), 1234, 12, 12.34).ok());
    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(4)});

    // A weight that is no number is that box's rejection (no weight read); the station goes on.
    packer.feedText(QStringLiteral("01P200005;001234012;AB.CD"));
    ASSERT_TRUE(aguardarMensagens(2));
    EXPECT_TRUE(mensagensNovas().at(1).startsWith(MensagensErro::Texto(2)));
    EXPECT_TRUE(tela.emExecucao());
    EXPECT_TRUE(leituras().isEmpty());
}

TEST_F(ThreadTorfresma, RespondeCadaCaixaIgnoraRepeticaoEInformaErroDoControlador) {
    const quint16 porta = portaLivre();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    auto& esteira = *c.value();

    const QString a = QStringLiteral("0000012340000300005R1012%12500g");
    const QString b = QStringLiteral("0000012340000300006R1010%9800g");
    ASSERT_TRUE(esteira.send(a));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() >= 1; }));
    // The same text again is no box and gets no answer; the next one does.
    ASSERT_TRUE(esteira.send(a));
    ASSERT_TRUE(esteira.waitForSent(2, 2000));
    // Nothing is due for it; the station gets a moment in which it could wrongly answer.
    teste_estacao::aguardarAte([] { return false; }, 150);
    ASSERT_TRUE(esteira.send(b));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() >= 2; }));
    EXPECT_EQ(leituras(), (QStringList{a, b}));

    ASSERT_TRUE(esteira.send(QStringLiteral("xxERRO2xx")));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() >= 3; }));
    const QString e25 = MensagensErro::Texto(25);
    EXPECT_EQ(esteira.answers(),
              (QStringList{QStringLiteral("200: Transação OK"), QStringLiteral("200: Transação OK"),
                           QStringLiteral("400: ") + e25}));
    EXPECT_EQ(mensagensNovas(), QStringList{e25});
    EXPECT_EQ(leituras().size(), 2);
    EXPECT_TRUE(tela.emExecucao());
}

}  // namespace

namespace {

// The whole road of a box with the station's own validation, registration and label: a
// conveyor controller sends a good reading, the box is booked and its label printed, and the
// controller gets "200: Transação OK".
TEST_F(ThreadTorfresma, CaixaValidaERegistradaComEtiquetaERespostaDeSucesso) {
    const quint16 porta = portaLivre();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    const QString etiquetas = privada_.filePath(QStringLiteral("etiquetas.prn"));
    executar(QStringLiteral("update korva_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                 .arg(etiquetas));
    QStringList mensagensEtiqueta;
    const auto anterior = DefinirExibidorMensagemEtiqueta(
        [&](const QString& texto, int, bool) { mensagensEtiqueta << texto; });
    // A reading the plant registered today on this line, for a pre-label not used yet.
    platform::db::Query q(*conexao_);
    q.setSql(
        QStringLiteral("select string_plc from korva_pcp.producao_automatica "
                       "where id_linha_producao = 3 and mensagem_erro = "
                       "'Gerado Lote Entrada' and id_pre_etiqueta = 300001"));
    q.open();
    ASSERT_FALSE(q.isEmpty());
    QString leitura = q.field(0).asString();
    leitura.replace(9, 10, QStringLiteral("0000300007"));

    passos_ = PassosCaixaPadrao();
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    auto& esteira = *c.value();
    ASSERT_TRUE(esteira.send(leitura));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() >= 1; }, 10000));
    EXPECT_EQ(esteira.answers(), QStringList{QStringLiteral("200: Transação OK")});
    EXPECT_EQ(mensagensNovas(), QStringList{QStringLiteral("Gerado Lote Entrada")});
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_pre_etiqueta")).asFloat(), 300007);
    EXPECT_GT(campoUltimaLinha(QStringLiteral("id_lote_entrada")).asFloat(), 0);
    EXPECT_TRUE(QFileInfo(etiquetas).size() > 0) << mensagensEtiqueta.join(u'|').toStdString();
    EXPECT_TRUE(tela.emExecucao());
    DefinirExibidorMensagemEtiqueta(anterior);
}

}  // namespace

namespace {

// Texts of every wrong shape, a controller that comes back and a second one: the station
// takes what it can, answers, keeps running and stops cleanly.
TEST_F(ThreadTorfresma, TextosEstranhosEControladoresQueVoltamOuSeSomam) {
    const quint16 porta = portaLivre();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    auto c1 = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c1.ok());
    auto& primeiro = *c1.value();
    const auto leu = [&](const QString& texto) {
        return teste_estacao::aguardarAte([&] { return leituras().contains(texto); });
    };

    QByteArray lixo(1 << 20, '\0');
    for (qsizetype i = 0; i < lixo.size(); i += 7) {
        lixo[i] = static_cast<char>(0x80 + i % 100);
    }
    ASSERT_TRUE(primeiro.sendRaw(lixo));
    ASSERT_TRUE(
        primeiro.sendRaw(QByteArray("00000\x00"
                                    "1234",
                                    10)));
    teste_estacao::aguardarAte([] { return false; }, 200);
    const QString a = QStringLiteral("0000012340000300011R1012%12500g");
    ASSERT_TRUE(primeiro.send(a));
    ASSERT_TRUE(leu(a));

    // The controller is switched off and on again.
    primeiro.disconnect();
    ASSERT_TRUE(primeiro.waitForDisconnected(2000));
    ASSERT_TRUE(primeiro.reconnect().ok());
    const QString b = QStringLiteral("0000012340000300013R1012%12600g");
    ASSERT_TRUE(primeiro.send(b));
    ASSERT_TRUE(leu(b));

    // A second controller's text is read too; each answer goes to the controller that sent
    // the text.
    auto c2 = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c2.ok());
    const QString c = QStringLiteral("0000012340000300015R1012%12700g");
    ASSERT_TRUE(c2.value()->send(c));
    ASSERT_TRUE(leu(c));
    EXPECT_TRUE(
        teste_estacao::aguardarAte([&] { return primeiro.received().count("200: Transa") >= 1; }));
    EXPECT_TRUE(teste_estacao::aguardarAte(
        [&] { return c2.value()->answers() == QStringList{QStringLiteral("200: Transação OK")}; }));

    EXPECT_TRUE(tela.emExecucao());
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
}

}  // namespace

namespace {

// The station's own booking on a conveyor line, with the box label going to a file.
class ThreadRegistro : public ThreadTeste {
protected:
    void SetUp() override {
        esperaBancoMs_ = esperaBanco();
        ThreadTeste::SetUp();
        porta_ = portaLivre();
        executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                                "where id_linha_producao = 3")
                     .arg(porta_));
        executar(QStringLiteral("update korva_pcp.parametro_balanca set porta_impressora_1 = '%1'")
                     .arg(privada_.filePath(QStringLiteral("etiquetas.prn"))));
        passos_ = PassosCaixaPadrao();
    }

    // A reading the plant registered today on line 3, for pre-label 300007, not used yet.
    QString leituraNova() {
        platform::db::Query q(*conexao_);
        q.setSql(
            QStringLiteral("select string_plc from korva_pcp.producao_automatica "
                           "where id_linha_producao = 3 and mensagem_erro = "
                           "'Gerado Lote Entrada' and id_pre_etiqueta = 300001"));
        q.open();
        QString leitura = q.field(0).asString();
        return leitura.replace(9, 10, QStringLiteral("0000300007"));
    }

    double lotesDaCaixa() {
        return escalar(
            QStringLiteral("select count(*) from korva_pcp.producao_automatica "
                           "where id_pre_etiqueta = 300007 and id_lote_entrada is "
                           "not null"));
    }

    // The server's busy time-out of the station's session.
    virtual int esperaBanco() const { return 100; }

    // Holds the database's write lock from a session of its own, as a console would.
    sqlite3* travarBanco() {
        sqlite3* outro = nullptr;
        EXPECT_EQ(sqlite3_open_v2((pasta_.path() + QStringLiteral("/dados/ERP.db")).toLocal8Bit(),
                                  &outro, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        return outro;
    }
    static void liberarBanco(sqlite3* outro) {
        sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(outro);
    }

    void esperaVisivelERegistroUnico() {
        const QString leitura = leituraNova();
        TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
        tela.btnInicioClick();
        auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta_);
        ASSERT_TRUE(c.ok()) << c.error().toStdString();
        auto& esteira = *c.value();
        sqlite3* outro = travarBanco();
        ASSERT_TRUE(esteira.send(leitura));
        const bool viu = teste_estacao::aguardarAte(
            [&] {
                return tela.edtprogresso->text().startsWith(
                    QStringLiteral("Banco de dados ocupado - aguardando para registrar a caixa"));
            },
            3000);
        liberarBanco(outro);
        EXPECT_TRUE(viu) << tela.edtprogresso->text().toStdString();
        ASSERT_TRUE(
            teste_estacao::aguardarAte([&] { return !esteira.answers().isEmpty(); }, 15000));
        EXPECT_EQ(esteira.answers(), QStringList{QStringLiteral("200: Transação OK")});
        EXPECT_EQ(lotesDaCaixa(), 1);
        EXPECT_EQ(mensagensNovas(), QStringList{QStringLiteral("Gerado Lote Entrada")});
        EXPECT_TRUE(tela.emExecucao());
    }

    quint16 porta_ = 0;
};

// The station's session waits the server's full busy time-out for the write lock.
class ThreadRegistroEsperaLonga : public ThreadRegistro {
protected:
    int esperaBanco() const override { return 10000; }
};

// A booking rolled back by a failure leaves no lot entry behind, in the database or in the
// failure row: the station stops on the failure, and the same box books at its next reading.
TEST_F(ThreadRegistro, CaixaDeRegistroDesfeitoRegistraNaLeituraSeguinte) {
    ASSERT_EQ(sqlite3_exec(servidor_->handle(),
                           "CREATE TEMP TRIGGER falha_injetada BEFORE INSERT ON "
                           "\"KORVA_PCP.LOTE_ENTRADA\" BEGIN SELECT RAISE(ABORT, 'disco cheio'); "
                           "END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QString leitura = leituraNova();
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta_);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    auto& esteira = *c.value();
    ASSERT_TRUE(esteira.send(leitura));
    ASSERT_TRUE(aguardarMensagens(1, 10000));
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return !tela.emExecucao(); }));
    EXPECT_TRUE(campoUltimaLinha(QStringLiteral("id_lote_entrada")).isNull());
    EXPECT_EQ(escalar(QStringLiteral("select count(*) from korva_pcp.lote_entrada where "
                                     "id_linha_producao = 3 and id_lote_entrada > 0 and "
                                     "id_lote_entrada not in (select id_lote_entrada from "
                                     "korva_pcp.producao_automatica where id_lote_entrada is "
                                     "not null)")),
              0);

    ASSERT_EQ(sqlite3_exec(servidor_->handle(), "DROP TRIGGER temp.falha_injetada", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    teste_estacao::assentar();
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    // The same box weighed again (a gram more, so that the text is a new one).
    const qsizetype sinal = leitura.indexOf(QLatin1Char('%'));
    const QString deNovo = leitura.left(sinal + 1) +
                           QString::number(leitura.mid(sinal + 1).chopped(1).toInt() + 1) +
                           QStringLiteral("g");
    auto c2 = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta_);
    ASSERT_TRUE(c2.ok()) << c2.error().toStdString();
    ASSERT_TRUE(c2.value()->send(deNovo));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return !c2.value()->answers().isEmpty(); }, 10000))
        << mensagensNovas().join(u'|').toStdString();
    EXPECT_EQ(c2.value()->answers(), QStringList{QStringLiteral("200: Transação OK")});
    EXPECT_EQ(lotesDaCaixa(), 1);
}

// Another writer holds the database: the operator sees the wait on the status line within a
// few seconds, the box is booked once the writer lets go, and the station keeps running; with
// short lock waits (many attempts) and with one attempt waiting the server's whole busy
// time-out, whose wait shows while it lasts.
TEST_F(ThreadRegistro, BancoOcupadoMostraAEsperaERegistraUmaVez) {
    esperaVisivelERegistroUnico();
}

TEST_F(ThreadRegistroEsperaLonga, EsperaPeloBancoApareceLogo) {
    esperaVisivelERegistroUnico();
}

// A database busy past the bound rejects the box, and its failure row, which cannot be written
// either, stays on the screen without stopping the station; it is written, with the reading
// it had, once the database is free, also when no other box comes.
TEST_F(ThreadRegistro, LinhaDaCaixaRecusadaPorBancoOcupadoFicaParaDepois) {
    configurar(QStringLiteral("station/busy_wait_ms"), QStringLiteral("1000"));
    const QString leitura = leituraNova();
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    tela.btnInicioClick();
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta_);
    ASSERT_TRUE(c.ok()) << c.error().toStdString();
    auto& esteira = *c.value();

    sqlite3* outro = travarBanco();
    ASSERT_TRUE(esteira.send(leitura));
    const bool respondeu =
        teste_estacao::aguardarAte([&] { return !esteira.answers().isEmpty(); }, 10000);
    const bool mostrou = teste_estacao::aguardarAte(
        [&] { return tela.edtprogresso->text().contains(kTextoBancoOcupado); });
    const bool executando = tela.emExecucao();
    // Read while the other writer still holds the database: once it lets go, the station may
    // write the pending row at any moment.
    const QStringList enquantoOcupado = mensagensNovas();
    liberarBanco(outro);
    ASSERT_TRUE(respondeu);
    EXPECT_EQ(esteira.answers(), QStringList{QStringLiteral("400: ") + kTextoBancoOcupado});
    EXPECT_TRUE(mostrou) << tela.edtprogresso->text().toStdString();
    EXPECT_TRUE(executando);
    EXPECT_TRUE(enquantoOcupado.isEmpty());

    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{kTextoBancoOcupado});
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("string_plc")).asString(), leitura);
    EXPECT_TRUE(campoUltimaLinha(QStringLiteral("id_lote_entrada")).isNull());
    EXPECT_EQ(lotesDaCaixa(), 0);
    EXPECT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.edtprogresso->text() == QStringLiteral("ERP Disponível - Aguardando...");
    }));
    // The next box is booked as usual.
    ASSERT_TRUE(esteira.send(QStringLiteral("ERRO2")));
    ASSERT_TRUE(aguardarMensagens(2));
    EXPECT_EQ(mensagensNovas().last(), MensagensErro::Texto(25));
    EXPECT_TRUE(tela.emExecucao());
}

}  // namespace

namespace {

// A station started on "TODAS" reads the controller of one of the user's lines and books every
// box on the line of its own pre-label, with that line's label. A box that names no line of its
// own (the controller's error text comes first) is filed under the line whose controller sent
// it, with that line's error label: the pseudo-line is no line and has no error layout, and the
// message about a missing layout would hold the reading thread while boxes pile up behind it.
struct CasoTodas {
    const char* nome;
    double linha;  // the line whose controller a "TODAS" station reads
    const char* erroSemLinha;
    double preEtiqueta;
};

void PrintTo(const CasoTodas& caso, std::ostream* os) {
    *os << caso.nome;
}

class ThreadTodas : public ThreadRegistro, public ::testing::WithParamInterface<CasoTodas> {};

TEST_P(ThreadTodas, RegistraCadaCaixaNaSuaLinhaEOErroSemLinhaNaLinhaDoControlador) {
    const CasoTodas& caso = GetParam();
    const bool aplipack = caso.linha == 2;
    std::unique_ptr<sim::PackerSimulator> packer;
    if (aplipack) {
        auto p = sim::PackerSimulator::start();
        ASSERT_TRUE(p.ok()) << p.error().toStdString();
        packer = std::move(p).value();
        executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                                "where fornecedor_esteira_automat = 'Aplipack'")
                     .arg(packer->port()));
    } else {
        // Without packing lines of the user, "TODAS" reads the conveyor controller.
        executar(
            QStringLiteral("delete from korva_pcp.usuario_linha_producao where "
                           "id_linha_producao in (select id_linha_producao from "
                           "korva_pcp.linha_producao where fornecedor_esteira_automat = "
                           "'Aplipack')"));
    }
    // The controller's line prints error labels with its own layout.
    executar(QStringLiteral("update korva_pcp.linha_producao set imprime_etiqueta_erro = 1 "
                            "where id_linha_producao = %1")
                 .arg(caso.linha));
    QStringList mensagensEtiqueta;
    const auto anterior = DefinirExibidorMensagemEtiqueta(
        [&](const QString& texto, int, bool) { mensagensEtiqueta << texto; });
    const QString prn = privada_.filePath(QStringLiteral("etiquetas.prn"));
    TF_ProducaoAutomatizada& tela = abrirComLinha(0);
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    std::unique_ptr<sim::ConveyorSimulator> esteira;
    if (aplipack) {
        ASSERT_TRUE(packer->waitForClients(1, 3000));
        packer->feedNoRead();
    } else {
        auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta_);
        ASSERT_TRUE(c.ok()) << c.error().toStdString();
        esteira = std::move(c).value();
        ASSERT_TRUE(esteira->send(QStringLiteral("ERRO1")));
    }
    ASSERT_TRUE(aguardarMensagens(1, 10000));
    EXPECT_EQ(mensagensNovas(), QStringList{QString::fromUtf8(caso.erroSemLinha)});
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_linha_producao")).asFloat(), caso.linha);
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return QFileInfo(prn).size() > 0; }, 10000))
        << "no error label";
    const qint64 etiquetaErro = QFileInfo(prn).size();

    if (aplipack) {
        ASSERT_TRUE(packer->feedBox(QStringLiteral("P200007"), 1001, 12, 20.0).ok());
    } else {
        ASSERT_TRUE(esteira->send(leituraNova()));
    }
    ASSERT_TRUE(aguardarMensagens(2, 10000)) << mensagensEtiqueta.join(u'|').toStdString();
    EXPECT_EQ(mensagensNovas().value(1), QStringLiteral("Gerado Lote Entrada"));
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_linha_producao")).asFloat(), caso.linha);
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_pre_etiqueta")).asFloat(), caso.preEtiqueta);
    EXPECT_GT(campoUltimaLinha(QStringLiteral("id_lote_entrada")).asFloat(), 0);
    // The box's label follows the booking.
    EXPECT_TRUE(
        teste_estacao::aguardarAte([&] { return QFileInfo(prn).size() > etiquetaErro; }, 10000));
    if (esteira) {
        EXPECT_TRUE(
            teste_estacao::aguardarAte([&] { return esteira->answers().size() >= 2; }, 10000));
        EXPECT_EQ(esteira->answers().value(1), QStringLiteral("200: Transação OK"));
    }
    EXPECT_TRUE(mensagensEtiqueta.isEmpty()) << mensagensEtiqueta.join(u'|').toStdString();
    EXPECT_TRUE(tela.emExecucao());
    DefinirExibidorMensagemEtiqueta(anterior);
}

INSTANTIATE_TEST_SUITE_P(
    Todas, ThreadTodas,
    ::testing::Values(
        CasoTodas{"Empacotador", 2, "ERROR_0023: Não leitura de pré-etiqueta na Aplipack", 200007},
        CasoTodas{"Esteira", 3, "ERROR_0024: Timeout do leitor (ERRO1) Torfresma", 300007}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
