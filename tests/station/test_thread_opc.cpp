// The reading thread on an "Asuan" line: the handshake with the simulated PLC through our OPC
// client library, and each failure of the controller link's set-up, made with a stand-in
// library whose tags and refusals the test controls.

#include "sim/PlcSimulator.h"
#include "station/MensagensErro.h"
#include "tests/station/ThreadFixture.h"

#include <QFile>
#include <QLibrary>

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

// A data tag that cannot be read gives one ERROR_9997 row, however often the station looks
// again while the controller stays that way; the station keeps running.
TEST_F(ThreadAsuan, FalhaAoLerUmTagDeDadosGravaUmaLinhaSo) {
    QLibrary controle(QStringLiteral(KORVA_OPC_FALSO));
    ASSERT_TRUE(controle.load()) << controle.errorString().toStdString();
    auto reiniciar = reinterpret_cast<void (*)()>(controle.resolve("OpcFalsoReiniciar"));
    auto recusar = reinterpret_cast<void (*)(const char*)>(controle.resolve("OpcFalsoRecusar"));
    auto definir =
        reinterpret_cast<void (*)(const char*, const char*)>(controle.resolve("OpcFalsoDefinir"));
    ASSERT_TRUE(reiniciar && recusar && definir);
    reiniciar();
    configurar(QStringLiteral("opc/library"), QStringLiteral(KORVA_OPC_FALSO));
    definirTags(QStringLiteral("Servidor.1"), QStringLiteral("Esteira.Identificador"),
                QStringLiteral("Esteira.Dados"), QStringLiteral("Esteira.Pronto"));
    TF_ProducaoAutomatizada& tela = abrirComLinha(kLinhaAsuan);
    tela.btnInicioClick();
    ASSERT_TRUE(tela.emExecucao());
    recusar("leitura:Esteira.Dados[3]");
    definir("Esteira.Identificador", "1");
    ASSERT_TRUE(aguardarMensagens(1));
    teste_estacao::aguardarAte([] { return false; }, 300);
    EXPECT_EQ(mensagensNovas(), QStringList{MensagensErro::Texto(9997)});
    EXPECT_TRUE(tela.emExecucao());
    EXPECT_TRUE(leituras().isEmpty());
}

// Each failure of the set-up leaves exactly one row with its code and a stopped station.
struct FalhaPreparacao {
    const char* nome;
    const char* biblioteca;  // "falso", "incompleto" or "ausente"
    const char* recusar;     // what the stand-in library refuses; empty for nothing
    int codigo;
};

class ThreadAsuanFalhas : public ThreadAsuan,
                          public ::testing::WithParamInterface<FalhaPreparacao> {};

TEST_P(ThreadAsuanFalhas, DeixaUmaLinhaEATelaParada) {
    const FalhaPreparacao& f = GetParam();
    QLibrary controle(QStringLiteral(KORVA_OPC_FALSO));
    ASSERT_TRUE(controle.load()) << controle.errorString().toStdString();
    using Reiniciar = void (*)();
    using Recusar = void (*)(const char*);
    auto reiniciar = reinterpret_cast<Reiniciar>(controle.resolve("OpcFalsoReiniciar"));
    auto recusar = reinterpret_cast<Recusar>(controle.resolve("OpcFalsoRecusar"));
    ASSERT_TRUE(reiniciar && recusar);
    reiniciar();
    if (f.recusar[0] != '\0') {
        recusar(f.recusar);
    }
    const QString biblioteca = QString::fromLatin1(f.biblioteca);
    // A file that is there but is no library.
    const QString corrompida = privada_.filePath(QStringLiteral("corrompida.so"));
    {
        QFile arquivo(corrompida);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
        arquivo.write("isto nao e uma biblioteca");
    }
    configurar(QStringLiteral("opc/library"),
               biblioteca == QLatin1String("falso")        ? QStringLiteral(KORVA_OPC_FALSO)
               : biblioteca == QLatin1String("incompleto") ? QStringLiteral(KORVA_OPC_INCOMPLETO)
               : biblioteca == QLatin1String("corrompida") ? corrompida
                                                           : privada_.filePath("nada.so"));
    definirTags(QStringLiteral("Servidor.1"), QStringLiteral("Esteira.Identificador"),
                QStringLiteral("Esteira.Dados"), QStringLiteral("Esteira.Pronto"));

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
                      FalhaPreparacao{"SemConexao", "falso", "conexao", 9995},
                      FalhaPreparacao{"TagIdentificador", "falso", "Esteira.Identificador", 9996},
                      FalhaPreparacao{"TagDeDados", "falso", "Esteira.Dados[7]", 9993}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
