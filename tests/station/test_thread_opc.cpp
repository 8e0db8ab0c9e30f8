// The reading thread on an "Asuan" line: the handshake with the simulated PLC through the OPC
// client library that ships, over Modbus TCP, and each failure of the controller link with that
// library (an unreachable, slow or vanishing PLC, an unknown tag, a register the PLC refuses, a
// bad tag map); a stand-in library serves the failures the real one cannot produce (a missing
// function).

#include "sim/PlcSimulator.h"
#include "station/MensagensErro.h"
#include "tests/station/ThreadFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QTcpServer>
#include <QTimer>

namespace {

class ThreadAsuan : public ThreadTeste {
protected:
    // Serves the screen's events until the PLC saw `valor` written to `tag` (from event
    // `desde` on); the station writes its handshake from the screen thread.
    static bool aguardarEscrita(sim::PlcSimulator& plc, const QString& tag, const QString& valor,
                                int desde = 0) {
        return teste_estacao::aguardarAte([&] {
            const QList<sim::PlcEvent> eventos = plc.events();
            for (qsizetype i = desde; i < eventos.size(); ++i) {
                if (eventos[i].kind == sim::PlcEvent::Kind::Written && eventos[i].tag == tag &&
                    eventos[i].value == valor) {
                    return true;
                }
            }
            return false;
        });
    }

    // The library that ships with short time-outs and a tag map: `mapa`, or the simulator's.
    void usarBibliotecaReal(const sim::PlcSimulator& plc, const QString& mapa = {}) {
        const QString caminho = privada_.filePath(QStringLiteral("tags.map"));
        QFile arquivo(caminho);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write((mapa.isEmpty() ? plc.tagMap() : mapa).toLatin1());
        arquivo.close();
        configurar(QStringLiteral("opc/library"), QStringLiteral(KORVA_OPC_CLIENT));
        configurar(QStringLiteral("opc/tag_map"), caminho);
        configurar(QStringLiteral("opc/connect_timeout_ms"), QString::number(kTempoLimiteMs));
        configurar(QStringLiteral("opc/response_timeout_ms"), QString::number(kTempoLimiteMs));
    }
    void definirTagsDoSimulador(const sim::PlcSimulator& plc) {
        definirTags(plc.serverName(), plc.options().identifierTag, plc.options().readTag,
                    plc.options().writeTag);
    }
    static constexpr int kTempoLimiteMs = 300;

    void definirTags(const QString& servidor, const QString& ident, const QString& leitura,
                     const QString& escrita) {
        platform::db::Query q(*conexao_);
        q.setSql(QStringLiteral(
            "update korva_pcp.parametro_balanca set plc_tag_server = :s, "
            "plc_tag_identificador = :i, plc_tag_read_item1 = :r, plc_tag_write_item1 = :w"));
        q.setString(QStringLiteral("s"), servidor);
        q.setString(QStringLiteral("i"), ident);
        q.setString(QStringLiteral("r"), leitura);
        q.setString(QStringLiteral("w"), escrita);
        q.execute();
    }
};

TEST_F(ThreadAsuan, HandshakeComOControladorEAMesmaCaixaSoUmaVez) {
    configurar(QStringLiteral("opc/library"), QStringLiteral(KORVA_OPC_CLIENT));
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok()) << p.error().toStdString();
    auto& plc = *p.value();
    definirTags(plc.serverName(), plc.options().identifierTag, plc.options().readTag,
                plc.options().writeTag);
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();
    // Ready: the station writes "1" to the write tag.
    ASSERT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("1")));

    const QString a = QStringLiteral("0000012340000100005R1012%12500g");
    ASSERT_TRUE(plc.feed(a).ok());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return plc.taken().size() == 1; }));
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return leituras().size() == 1; }));
    EXPECT_EQ(leituras().first(), a);
    // After the reading: "0" to the write tag and to the identifier tag, then ready again.
    EXPECT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("0")));
    EXPECT_TRUE(aguardarEscrita(plc, plc.options().identifierTag, QStringLiteral("0")));
    const int depois = static_cast<int>(plc.events().size());

    // The same box shown again is not taken twice.
    ASSERT_TRUE(plc.feed(a).ok());
    ASSERT_TRUE(teste_estacao::aguardarAte([&] { return plc.presented().has_value(); }));
    teste_estacao::aguardarAte([] { return false; }, 300);
    EXPECT_EQ(leituras().size(), 1);
    EXPECT_EQ(plc.taken().size(), 1);
    EXPECT_TRUE(mensagensNovas().isEmpty());

    // Stopping writes "0" to the write tag.
    tela.btnInicioClick();
    EXPECT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("0"), depois));
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
}

// Every 25 minutes the restart timer replaces the thread: the old one lets go of the controller
// and a new one connects and waits for the next box.
TEST_F(ThreadAsuan, ReinicioPeloTemporizadorTrocaAThreadEReconecta) {
    configurar(QStringLiteral("opc/library"), QStringLiteral(KORVA_OPC_CLIENT));
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& plc = *p.value();
    definirTags(plc.serverName(), plc.options().identifierTag, plc.options().readTag,
                plc.options().writeTag);
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    QPointer<ThreadLeituraBase> primeira = ThreadLeitura;
    ASSERT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("1")));
    const int antes = static_cast<int>(plc.events().size());

    ASSERT_TRUE(QMetaObject::invokeMethod(tela.TimerThread, "timeout"));
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return primeira.isNull(); }));
    ASSERT_NE(threadAtual(), nullptr);
    EXPECT_TRUE(tela.emExecucao());
    // The new thread is ready again and takes the next box.
    ASSERT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("1"), antes));
    const QString a = QStringLiteral("0000012340000100007R1012%12500g");
    ASSERT_TRUE(plc.feed(a).ok());
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return leituras() == QStringList{a}; }));
    EXPECT_TRUE(mensagensNovas().isEmpty());
}

// A data tag the PLC refuses (an exception answer) gives one ERROR_9997 row, however often the
// station looks again while the controller stays that way; the station keeps running.
TEST_F(ThreadAsuan, FalhaAoLerUmTagDeDadosGravaUmaLinhaSo) {
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& plc = *p.value();
    // Position 3 of the reading sits in a register the PLC does not have.
    usarBibliotecaReal(plc, QStringLiteral("Esteira.Identificador holding 0\n"
                                           "Esteira.Pronto holding 1\n"
                                           "Esteira.Dados[0..2] input 0\n"
                                           "Esteira.Dados[3] input 900\n"
                                           "Esteira.Dados[4..31] input 4\n"));
    definirTagsDoSimulador(plc);
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    ASSERT_TRUE(plc.feed(QStringLiteral("0000012340000100005R1012%12500g")).ok());
    ASSERT_TRUE(aguardarMensagens(1));
    teste_estacao::aguardarAte([] { return false; }, 300);
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(9997)});
    EXPECT_TRUE(tela.emExecucao());
    EXPECT_TRUE(leituras().isEmpty());
}

// A position the reading does not reach (0) before one it does is no reading: the box fails
// with ERROR_9997 instead of being taken as a shorter text.
TEST_F(ThreadAsuan, PosicaoVaziaNoMeioDaLeituraNaoEncurtaALeitura) {
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& plc = *p.value();
    usarBibliotecaReal(plc);
    definirTagsDoSimulador(plc);
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("1")));
    const QByteArray leitura = "0000012340000100005R1012%12500g";
    for (int i = 0; i < leitura.size(); ++i) {
        ASSERT_TRUE(plc.set(plc.dataTag(i), i == 9 ? 0 : static_cast<quint16>(leitura[i])));
    }
    ASSERT_TRUE(plc.set(plc.options().identifierTag, 1));
    ASSERT_TRUE(aguardarMensagens(1));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(9997)});
    EXPECT_TRUE(leituras().isEmpty());
}

// The PLC goes away mid-shift: one ERROR_9996 row for the whole outage, the screen stays
// responsive, and when the PLC is back the station finds it and takes the next box.
TEST_F(ThreadAsuan, PlcSomeNoMeioDoTurnoUmaLinhaEReconecta) {
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok());
    std::unique_ptr<sim::PlcSimulator> plc = std::move(p).value();
    usarBibliotecaReal(*plc);
    definirTagsDoSimulador(*plc);
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(aguardarEscrita(*plc, plc->options().writeTag, QStringLiteral("1")));
    const quint16 porta = plc->port();
    plc.reset();
    ASSERT_TRUE(aguardarMensagens(1));
    teste_estacao::aguardarAte([] { return false; }, 1500);
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(9996)});
    EXPECT_TRUE(tela.emExecucao());

    auto de_novo = sim::PlcSimulator::start({}, porta);
    ASSERT_TRUE(de_novo.ok()) << de_novo.error().toStdString();
    plc = std::move(de_novo).value();
    // The PLC that came back knows nothing of the station: the station tells it again that it
    // is ready.
    ASSERT_TRUE(aguardarEscrita(*plc, plc->options().writeTag, QStringLiteral("1")));
    const QString a = QStringLiteral("0000012340000100009R1012%12500g");
    ASSERT_TRUE(plc->feed(a).ok());
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return leituras() == QStringList{a}; }, 5000));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(9996)});
}

// A PLC that takes requests and never answers: the screen thread keeps serving its events while
// the reading thread waits on the library, the stop click returns at once, and the thread is
// gone within a second.
TEST_F(ThreadAsuan, PlcMudoNaoPrendeATelaEAParadaLevaMenosDeUmSegundo) {
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& plc = *p.value();
    usarBibliotecaReal(plc);
    definirTagsDoSimulador(plc);
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(aguardarEscrita(plc, plc.options().writeTag, QStringLiteral("1")));
    plc.setAnswerDelay(-1);

    // The longest gap between two ticks of a 10 ms timer of the screen thread.
    QElapsedTimer relogio;
    relogio.start();
    qint64 ultimo = 0;
    qint64 maiorIntervalo = 0;
    QTimer tique;
    QObject::connect(&tique, &QTimer::timeout, [&] {
        maiorIntervalo = std::max(maiorIntervalo, relogio.elapsed() - ultimo);
        ultimo = relogio.elapsed();
    });
    tique.start(10);
    // Each look at the tags now waits out the response time-out on the reading thread.
    teste_estacao::aguardarAte([] { return false; }, 3 * kTempoLimiteMs);
    ASSERT_TRUE(tela.emExecucao());
    EXPECT_LT(maiorIntervalo, 250);

    relogio.restart();
    ultimo = 0;
    tela.btnInicioClick();
    EXPECT_LT(relogio.elapsed(), 200);
    EXPECT_TRUE(teste_estacao::aguardarAte([] { return ThreadLeitura.isNull(); }, 1000));
    EXPECT_LT(relogio.elapsed(), 1000);
    EXPECT_LT(maiorIntervalo, 250);
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
}

// Each failure of the set-up leaves exactly one row with its code and a stopped station.
struct FalhaPreparacao {
    const char* nome;
    const char* biblioteca;  // "real", "falso", "incompleto", "corrompida" or "ausente"
    const char* recusar;     // real: what goes wrong; stand-in: what it refuses
    int codigo;
};

class ThreadAsuanFalhas : public ThreadAsuan,
                          public ::testing::WithParamInterface<FalhaPreparacao> {};

TEST_P(ThreadAsuanFalhas, DeixaUmaLinhaEATelaParada) {
    const FalhaPreparacao& f = GetParam();
    const QString biblioteca = QString::fromLatin1(f.biblioteca);
    const QString recusar = QString::fromLatin1(f.recusar);
    auto p = sim::PlcSimulator::start();
    ASSERT_TRUE(p.ok());
    auto& plc = *p.value();
    if (biblioteca == QLatin1String("real")) {
        usarBibliotecaReal(plc, recusar == QLatin1String("mapa")
                                    ? plc.tagMap() + QStringLiteral("Esteira.Extra holding\n")
                                    : QString());
        QString servidor = plc.serverName();
        if (recusar == QLatin1String("conexao")) {
            QTcpServer fechado;
            ASSERT_TRUE(fechado.listen(QHostAddress::LocalHost, 0));
            servidor = QStringLiteral("modbus://127.0.0.1:%1").arg(fechado.serverPort());
        }
        definirTags(servidor,
                    recusar == QLatin1String("identificador") ? QStringLiteral("Esteira.Nada")
                                                              : plc.options().identifierTag,
                    recusar == QLatin1String("dados") ? QStringLiteral("Esteira.Outros")
                                                      : plc.options().readTag,
                    plc.options().writeTag);
    } else {
        QLibrary controle(QStringLiteral(KORVA_OPC_FALSO));
        ASSERT_TRUE(controle.load()) << controle.errorString().toStdString();
        auto reiniciar = reinterpret_cast<void (*)()>(controle.resolve("OpcFalsoReiniciar"));
        ASSERT_TRUE(reiniciar);
        reiniciar();
        // A file that is there but is no library.
        const QString corrompida = privada_.filePath(QStringLiteral("corrompida.so"));
        {
            QFile arquivo(corrompida);
            ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
            arquivo.write("isto nao e uma biblioteca");
        }
        configurar(QStringLiteral("opc/library"),
                   biblioteca == QLatin1String("falso") ? QStringLiteral(KORVA_OPC_FALSO)
                   : biblioteca == QLatin1String("incompleto")
                       ? QStringLiteral(KORVA_OPC_INCOMPLETO)
                   : biblioteca == QLatin1String("corrompida") ? corrompida
                                                               : privada_.filePath("nada.so"));
        definirTags(QStringLiteral("Servidor.1"), QStringLiteral("Esteira.Identificador"),
                    QStringLiteral("Esteira.Dados"), QStringLiteral("Esteira.Pronto"));
    }

    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return !tela.emExecucao(); }));
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return ThreadLeitura.isNull(); }));
    EXPECT_EQ(tela.edtprogresso->text(), QStringLiteral("Parado"));
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(f.codigo)});
    EXPECT_EQ(campoUltimaLinha(QStringLiteral("id_linha_producao")).asFloat(), kLinhaAsuan);
    if (f.codigo == 9995) {
        EXPECT_EQ(avisos(), QStringList{MensagensErro::Texto(9995)});
    } else {
        EXPECT_TRUE(avisos().isEmpty()) << avisos().join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Preparacao, ThreadAsuanFalhas,
    ::testing::Values(FalhaPreparacao{"SemArquivo", "ausente", "", 9994},
                      FalhaPreparacao{"ArquivoQueNaoEBiblioteca", "corrompida", "", 9994},
                      FalhaPreparacao{"FuncaoFaltando", "incompleto", "", 9994},
                      FalhaPreparacao{"PlcInalcancavel", "real", "conexao", 9995},
                      FalhaPreparacao{"MapaDeTagsComLinhaRuim", "real", "mapa", 9995},
                      FalhaPreparacao{"TagIdentificador", "real", "identificador", 9996},
                      FalhaPreparacao{"TagDeDados", "real", "dados", 9993}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
