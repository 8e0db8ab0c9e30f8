// The reading thread when readings and devices go wrong: junk and bursts on the controller
// ports, texts split across segments, answers to the right controller, a packing controller
// that goes away and comes back, a failing step, a double start, and the status texts.

#include "dialogs/TF_Erro.h"
#include "sim/ConveyorSimulator.h"
#include "sim/PackerSimulator.h"
#include "sim/PlcSimulator.h"
#include "station/MensagensErro.h"
#include "tests/station/ThreadFixture.h"

#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace {

constexpr double kLinhaTorfresma = 3;

quint16 portaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class ThreadLeituras : public ThreadTeste {
protected:
    TF_ProducaoAutomatizada& iniciarAplipack(sim::PackerSimulator& packer) {
        executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                                "where id_linha_producao = 2")
                     .arg(packer.port()));
        TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAplipack);
        tela.btnInicioClick();
        EXPECT_TRUE(packer.waitForClients(1, 3000));
        return tela;
    }

    TF_ProducaoAutomatizada& iniciarTorfresma(quint16 porta) {
        executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                                "where id_linha_producao = 3")
                     .arg(porta));
        TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
        tela.btnInicioClick();
        EXPECT_TRUE(tela.emExecucao());
        return tela;
    }

    // Each box's validation waits until `liberar` is set, so the screen shows the reading text.
    void reterValidacao(std::atomic<bool>& liberar) {
        passos_.validarERegistrar = [&liberar, anterior = passos_.validarERegistrar](
                                        TDadosCaixa& caixa, TConsultasLeitura& q,
                                        TContextoValidacao& ctx) {
            while (!liberar) {
                QThread::msleep(5);
            }
            anterior(caixa, q, ctx);
        };
    }

    bool status(TF_ProducaoAutomatizada& tela, const QString& texto, int limiteMs = 5000) {
        return teste_estacao::aguardarAte([&] { return tela.edtprogresso->text() == texto; },
                                          limiteMs);
    }
};

QString caixa(int k, int pecas, double kg) {
    return sim::PackerSimulator::boxText(QStringLiteral("P2%1").arg(k, 5, 10, QLatin1Char('0')),
                                         1234, pecas, kg)
        .value();
}

QString leituraAplipack(int k, int pecas, int gramas) {
    return QStringLiteral("000001234%1R1%2%%3g")
        .arg(200000 + k, 10, 10, QLatin1Char('0'))
        .arg(pecas, 3, 10, QLatin1Char('0'))
        .arg(gramas);
}

// A burst of boxes back to back, junk of every kind in between and a text split across
// segments: every good box is read once and in order, every junk text is one error row that
// names it, and the station keeps running.
TEST_F(ThreadLeituras, RajadaELixoDoEmpacotadorNaoPerdemCaixaNemParamAEstacao) {
    sim::PackerOptions opcoes;
    opcoes.gapMs = 0;
    auto p = sim::PackerSimulator::start(opcoes);
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    auto& packer = *p.value();
    TF_ProducaoAutomatizada& tela = iniciarAplipack(packer);

    // Five boxes in one go, two of them in a single segment.
    packer.feedRaw((caixa(1, 10, 10.01) + QStringLiteral("\r\n") + caixa(2, 10, 10.02) +
                    QStringLiteral("\r\n"))
                       .toLatin1());
    for (int k = 3; k <= 5; ++k) {
        packer.feedText(caixa(k, 10, 10 + k / 100.0));
    }
    QByteArray lixo(1 << 20, '\0');
    for (qsizetype i = 0; i < lixo.size(); i += 7) {
        lixo[i] = static_cast<char>(0x80 + i % 100);
    }
    packer.feedRaw(lixo + "\r\n");
    packer.feedRaw(QByteArray("01\x00\x01\xff garbage", 14) + "\r\n");
    packer.feedText(QStringLiteral("01P200006;001234012;AB.CD"));
    const QString partida = caixa(7, 12, 12.34);
    packer.feedRaw(partida.left(11).toLatin1());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return packer.pending() == 0; }));
    teste_estacao::aguardarAte([] { return false; }, 100);
    packer.feedRaw(partida.mid(11).toLatin1() + "\r\n");

    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return leituras().size() >= 6; }, 10000))
        << leituras().join(u'|').toStdString();
    ASSERT_TRUE(aguardarMensagens(3));
    EXPECT_EQ(leituras(),
              (QStringList{leituraAplipack(1, 10, 10010), leituraAplipack(2, 10, 10020),
                           leituraAplipack(3, 10, 10030), leituraAplipack(4, 10, 10040),
                           leituraAplipack(5, 10, 10050), leituraAplipack(7, 12, 12340)}));
    const QStringList mensagens = mensagensNovas();
    ASSERT_EQ(mensagens.size(), 3) << mensagens.join(u'|').toStdString();
    // Junk has no weight where the weight belongs: each is a box refused as not weighed, its
    // message naming the text, cut and with its control characters shown as "?".
    for (const QString& m : mensagens) {
        EXPECT_TRUE(m.startsWith(MensagensErro::Texto(2))) << m.toStdString();
        EXPECT_LT(m.size(), 200) << m.toStdString();
    }
    EXPECT_TRUE(mensagens.at(1).contains(QStringLiteral("01??")));
    EXPECT_TRUE(mensagens.at(2).contains(QStringLiteral("01P200006;001234012;AB.CD")));
    EXPECT_LE(campoUltimaLinha(QStringLiteral("string_plc")).asString().size(), 200);
    EXPECT_TRUE(tela.emExecucao());
}

// A packing controller that restarts: the status line says it is gone, the station connects
// again by itself, and the box sent after it is back is read once.
TEST_F(ThreadLeituras, EmpacotadorQueCaiEVoltaEReconectado) {
    auto p = sim::PackerSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& packer = *p.value();
    TF_ProducaoAutomatizada& tela = iniciarAplipack(packer);
    packer.feedText(caixa(11, 10, 10.5));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return leituras().size() >= 1; }));

    packer.dropClients();
    EXPECT_TRUE(
        status(tela, QStringLiteral("Controlador Aplipack desconectado - Reconectando...")));
    // The station reconnects from its own event loop, which this wait serves.
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return packer.clientCount() == 1; }, 5000));
    EXPECT_TRUE(
        status(tela, QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")));
    // The packer repeats its last text on the new connection, then sends the next box.
    packer.feedText(caixa(11, 10, 10.5));
    packer.feedText(caixa(12, 10, 10.6));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return leituras().size() >= 2; }));
    teste_estacao::aguardarAte([] { return false; }, 200);
    EXPECT_EQ(leituras(),
              (QStringList{leituraAplipack(11, 10, 10500), leituraAplipack(12, 10, 10600)}));
    EXPECT_TRUE(mensagensNovas().isEmpty());
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
}

// Answers go back on the connection the text came from, while another controller sits idle;
// two readings in one segment are two boxes; readings that cannot be boxes are rejected with
// their reason, answered "400", and the station goes on.
TEST_F(ThreadLeituras, EsteiraRecebeARespostaNaSuaConexaoELeiturasMalFormadasSaoRecusadas) {
    const quint16 porta = portaLivre();
    TF_ProducaoAutomatizada& tela = iniciarTorfresma(porta);
    auto ocioso = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(ocioso.ok());
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok());
    auto& esteira = *c.value();

    const QString a = QStringLiteral("0000012340000300021R1012%12500g");
    const QString b = QStringLiteral("0000012340000300022R1012%12600g");
    ASSERT_TRUE(esteira.sendRaw((a + b).toLatin1()));
    // Both answers come back to back (the simulator may take them for one).
    ASSERT_TRUE(
        teste_estacao::aguardarAte([&] { return esteira.received().count("200: Transa") >= 2; }));
    EXPECT_EQ(leituras(), (QStringList{a, b}));

    struct Caso {
        QString leitura;
        int codigo;
    };
    const QList<Caso> casos = {
        {QStringLiteral("0000012340000300023R1012%nang"), 2},
        {QStringLiteral("0000012340000300024R1-12%12500g"), 19},
        {QStringLiteral("000001234000030002AR1012%12500g"), 4},
        {QStringLiteral("1 ERRO"), 19},
    };
    for (qsizetype i = 0; i < casos.size(); ++i) {
        ASSERT_TRUE(esteira.send(casos.at(i).leitura));
        ASSERT_TRUE(aguardarMensagens(static_cast<int>(i) + 1));
    }
    const QStringList mensagens = mensagensNovas();
    ASSERT_EQ(mensagens.size(), casos.size()) << mensagens.join(u'|').toStdString();
    for (qsizetype i = 0; i < casos.size(); ++i) {
        EXPECT_TRUE(mensagens.at(i).startsWith(MensagensErro::Texto(casos.at(i).codigo)))
            << mensagens.at(i).toStdString();
        EXPECT_TRUE(mensagens.at(i).contains(casos.at(i).leitura)) << mensagens.at(i).toStdString();
        const QString resposta = QStringLiteral("400: ") + mensagens.at(i);
        EXPECT_TRUE(teste_estacao::aguardarAte([&] {
            return QString::fromLatin1(esteira.received()).contains(resposta);
        })) << resposta.toStdString();
    }
    EXPECT_EQ(leituras().size(), 2);
    EXPECT_TRUE(ocioso.value()->received().isEmpty());
    EXPECT_TRUE(tela.emExecucao());
}

// A controller connection that stays silent past the idle limit is closed and logged; the one
// that keeps sending is never closed and gets every answer on its own connection.
QStringList registrosLog;
std::mutex guardaLog;

TEST_F(ThreadLeituras, ConexaoOciosaDaEsteiraEFechadaEAQueEnviaContinua) {
    configurar(QStringLiteral("station/controller_idle_ms"), QStringLiteral("600"));
    const QtMessageHandler anterior =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& texto) {
            std::lock_guard lock(guardaLog);
            registrosLog << texto;
        });
    const quint16 porta = portaLivre();
    TF_ProducaoAutomatizada& tela = iniciarTorfresma(porta);
    auto ocioso = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(ocioso.ok());
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok());
    auto& esteira = *c.value();

    constexpr int kCaixas = 8;
    for (int i = 0; i < kCaixas; ++i) {
        ASSERT_TRUE(esteira.send(
            QStringLiteral("00000123400003%1R1012%12500g").arg(100 + i, 5, 10, QLatin1Char('0'))));
        ASSERT_TRUE(teste_estacao::aguardarAte([&] { return esteira.answers().size() > i; }));
        teste_estacao::aguardarAte([] { return false; }, 250);
    }
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return !ocioso.value()->connected(); }));
    EXPECT_TRUE(esteira.connected());
    EXPECT_EQ(esteira.answers().size(), kCaixas);
    EXPECT_EQ(esteira.answers().count(QStringLiteral("200: Transação OK")), kCaixas);
    EXPECT_TRUE(ocioso.value()->received().isEmpty());
    EXPECT_TRUE(tela.emExecucao());
    qInstallMessageHandler(anterior);
    std::lock_guard lock(guardaLog);
    EXPECT_EQ(registrosLog.filter(QStringLiteral("conexão fechada")).size(), 1)
        << registrosLog.join(u'|').toStdString();
}

// A step that fails unexpectedly ends the cycle with one row that carries the failure's text,
// never an empty message that would look like a booked box.
TEST_F(ThreadLeituras, FalhaInesperadaGravaOTextoDoErroNaLinha) {
    passos_.validarERegistrar = [](TDadosCaixa&, TConsultasLeitura&, TContextoValidacao&) {
        throw std::runtime_error("ORA-00054: recurso ocupado");
    };
    const quint16 porta = portaLivre();
    TF_ProducaoAutomatizada& tela = iniciarTorfresma(porta);
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->send(QStringLiteral("0000012340000300025R1012%12500g")));
    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(9999) +
                                            QStringLiteral(" - ORA-00054: recurso ocupado")});
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return !tela.emExecucao(); }));
}

// A second start while the first one creates its thread (creation serves the event loop)
// creates nothing: exactly one reading thread runs, and the stop stops it.
TEST_F(ThreadLeituras, SegundoInicioDuranteACriacaoNaoCriaOutraThread) {
    const quint16 porta = portaLivre();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    int criacoes = 0;
    TPassosCaixa passos = passos_;
    definirFabricaThreadLeitura([&](TF_ProducaoAutomatizada& t) {
        // The operator presses F10 again while the first thread is being made.
        if (++criacoes == 1) {
            t.btnInicioClick();
            t.FormKeyDown(Qt::Key_F10);
        }
        return TThreadLeitura::Criar(t, passos);
    });
    tela.btnInicioClick();
    EXPECT_EQ(criacoes, 1);
    EXPECT_TRUE(tela.emExecucao());
    EXPECT_EQ(tela.findChildren<ThreadLeituraBase*>(Qt::FindDirectChildrenOnly).size(), 1);
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] {
        return tela.findChildren<ThreadLeituraBase*>(Qt::FindDirectChildrenOnly).isEmpty();
    }));
}

// The status line while a box is taken and after it: the reading text, then the waiting text.
TEST_F(ThreadLeituras, StatusDoCicloLendoEAguardando) {
    std::atomic<bool> liberar{false};
    reterValidacao(liberar);
    auto p = sim::PackerSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& packer = *p.value();
    TF_ProducaoAutomatizada& tela = iniciarAplipack(packer);
    EXPECT_TRUE(
        status(tela, QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")));
    packer.feedText(caixa(31, 10, 10.5));
    EXPECT_TRUE(status(tela, QStringLiteral("Executando Processo...")));
    liberar = true;
    EXPECT_TRUE(
        status(tela, QStringLiteral("ERP Disponível - Aguardando Retorno Server Aplipack...")));
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));

    liberar = false;
    const quint16 porta = portaLivre();
    executar(QStringLiteral("update korva_pcp.linha_producao set port_automatizacao = %1 "
                            "where id_linha_producao = 3")
                 .arg(porta));
    ASSERT_TRUE(tela.selecionarLinha(kLinhaTorfresma));
    tela.btnInicioClick();
    EXPECT_TRUE(status(tela, QStringLiteral("ERP Disponível - Aguardando...")));
    auto c = sim::ConveyorSimulator::connect(QStringLiteral("127.0.0.1"), porta);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.value()->send(QStringLiteral("0000012340000300031R1012%12500g")));
    EXPECT_TRUE(status(tela, QStringLiteral("Lendo Peso...")));
    liberar = true;
    EXPECT_TRUE(status(tela, QStringLiteral("ERP Disponível - Aguardando...")));
}

// On an "Asuan" line, through the OPC client library that ships and the simulated PLC.
TEST_F(ThreadLeituras, StatusDoCicloAsuan) {
    std::atomic<bool> liberar{false};
    reterValidacao(liberar);
    configurar(QStringLiteral("opc/library"), QStringLiteral(KORVA_OPC_CLIENT));
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    auto& plc = *p.value();
    platform::db::Query q(*conexao_);
    q.setSql(QStringLiteral(
        "update korva_pcp.parametro_balanca set plc_tag_server = :s, "
        "plc_tag_identificador = :i, plc_tag_read_item1 = :r, plc_tag_write_item1 = :w"));
    q.setString(QStringLiteral("s"), plc.serverName());
    q.setString(QStringLiteral("i"), plc.options().identifierTag);
    q.setString(QStringLiteral("r"), plc.options().readTag);
    q.setString(QStringLiteral("w"), plc.options().writeTag);
    q.execute();
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    EXPECT_TRUE(status(tela, QStringLiteral("ERP Disponível - Aguardando Retorno...")));
    ASSERT_TRUE(plc.feed(QStringLiteral("0000012340000100031R1012%12500g")).ok());
    EXPECT_TRUE(status(tela, QStringLiteral("Processando Retorno...")));
    liberar = true;
    EXPECT_TRUE(status(tela, QStringLiteral("ERP Disponível - Aguardando Retorno...")));
    EXPECT_EQ(leituras().size(), 1);
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
}

// The error dialog that a stopped station shows goes away with the station: closing the
// screen's window while it is up is not refused, and the dialog's loop ends.
TEST_F(ThreadLeituras, FecharATelaComODialogoDeErroAbertoFechaOsDois) {
    TF_Erro dialogo(RotinasDialogos{});
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaTorfresma);
    QPointer<TF_ProducaoAutomatizada> aberta(&tela);
    bool fechouPelaJanela = false;
    QTimer::singleShot(100, [&] {
        ASSERT_TRUE(dialogo.isVisible());
        // As the window manager closes it: refused while a modal dialog blocks the window.
        fechouPelaJanela = tela.windowHandle() != nullptr && tela.windowHandle()->close();
    });
    QTimer::singleShot(3000, &dialogo, [&] { dialogo.reject(); });
    const auto inicio = std::chrono::steady_clock::now();
    dialogo.Translate(QStringLiteral("'ERRO2' não é um valor numérico válido."));
    EXPECT_TRUE(fechouPelaJanela);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(2500));
    teste_estacao::assentar();
    EXPECT_TRUE(aberta.isNull());
}

}  // namespace
