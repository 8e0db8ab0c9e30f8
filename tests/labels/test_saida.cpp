#include "server/DemoData.h"
#include "tests/labels/EtiquetasFixture.h"
#include "tests/platform/printing/ServidorCupsTeste.h"

#include <QProcess>

namespace {

QByteArray ler(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nothing>");
}

void escrever(const QString& caminho, const QByteArray& bytes) {
    QFile f(caminho);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// The failure text of the direct road, or empty when it sent.
QString enviar(const QString& texto, const QString& porta) {
    try {
        EnviaTextoImpressora(texto, porta, false);
        return {};
    } catch (const ErroImpressora& e) {
        return e.texto();
    }
}

}  // namespace

// The direct road to ports: UTF-8 plus a line end; blanks send nothing; every failure gives
// the caller one text.
TEST_F(EtiquetasTeste, DirectRoadToPorts) {
    const QString arquivo = pasta_.filePath(QStringLiteral("porta.prn"));
    EXPECT_EQ(enviar(QStringLiteral("  \t\r\n "), arquivo), QString());
    EXPECT_FALSE(QFile::exists(arquivo));
    EXPECT_EQ(enviar(QStringLiteral("^XA^FDAção^FS^XZ"), arquivo), QString());
    EXPECT_EQ(ler(arquivo), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o^FS^XZ\r\n"));

    // "tsprn" in lower case is a plain file name.
    const QString atual = QDir::currentPath();
    QDir::setCurrent(pasta_.path());
    EXPECT_EQ(enviar(QStringLiteral("^XA^XZ"), QStringLiteral("tsprn")), QString());
    QDir::setCurrent(atual);
    EXPECT_EQ(ler(pasta_.filePath(QStringLiteral("tsprn"))), QByteArray("^XA^XZ\r\n"));

    EXPECT_EQ(enviar(QStringLiteral("^XA^XZ"), impressora_->devicePath()), QString());
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    EXPECT_EQ(trabalhos().last(), QByteArray("^XA^XZ\r\n"));

    const QString recusada = QStringLiteral("socket://127.0.0.1:1");
    for (const QString& porta : {QStringLiteral("/dev/korva-impressora"), recusada,
                                 QStringLiteral("socket://sem-porta:x")}) {
        EXPECT_EQ(
            enviar(QStringLiteral("^XA^XZ"), porta),
            QStringLiteral("Problemas ao abrir conexão com a porta %1 da impressora !").arg(porta));
    }
}

// The file-to-port road: the lines of the print file joined into one line.
TEST_F(EtiquetasTeste, FileToPortRoad) {
    TGeraEtiquetaTesteira gerador{TEtiqueta{}};
    const QString arquivo = pasta_.filePath(QStringLiteral("etiqueta_1"));
    const QString porta = pasta_.filePath(QStringLiteral("porta.prn"));
    escrever(arquivo, "LINHA 1\r\nLINHA 2 \xe7\r\nLINHA 3\r\n");
    EXPECT_EQ(gerador.ImprimeArquivoPorta(arquivo, porta), 0);
    EXPECT_EQ(ler(porta), QByteArray("LINHA 1LINHA 2 \xe7LINHA 3\r\n"));

    // A missing file fails without a message; an empty file prints nothing and succeeds.
    EXPECT_EQ(gerador.ImprimeArquivoPorta(pasta_.filePath(QStringLiteral("nada")), porta), 1);
    EXPECT_TRUE(gerador.disparaSomErro);
    const QString vazio = pasta_.filePath(QStringLiteral("vazio"));
    escrever(vazio, "");
    QFile::remove(porta);
    EXPECT_EQ(gerador.ImprimeArquivoPorta(vazio, porta), 0);
    EXPECT_FALSE(QFile::exists(porta));
    EXPECT_TRUE(mensagens().empty());

    // A port that cannot be opened: its message, size 20 with the error sound.
    EXPECT_EQ(gerador.ImprimeArquivoPorta(arquivo, QStringLiteral("/dev/korva-impressora")), 1);
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto,
              QStringLiteral("Problemas ao abrir a porta /dev/korva-impressora da impressora !"));
    EXPECT_EQ(m[0].tamanho, 20);
    EXPECT_TRUE(m[0].som);
}

// The RAW and queue roads against a private CUPS daemon: a default queue and a queue whose name
// holds "Generic", each sending to a printer simulator of its own.
class CupsEtiquetasTeste : public EtiquetasTeste {
protected:
    static void SetUpTestSuite() {
        cups_ = new ServidorCupsTeste;
        motivo_ = cups_->iniciar();
        if (!motivo_.isEmpty()) {
            return;
        }
        for (auto* destino : {&padrao_, &generica_}) {
            auto s = sim::PrinterSimulator::start(sim::PrinterOptions{});
            if (!s) {
                motivo_ = s.error();
                return;
            }
            *destino = s.value().release();
        }
        if (!cups_->adicionarFila(QStringLiteral("Fila_Padrao"), padrao_->port(), true) ||
            !cups_->adicionarFila(QStringLiteral("Zebra_Generic_Teste"), generica_->port(),
                                  false)) {
            motivo_ = QStringLiteral("lpadmin could not add the queues");
        }
    }
    static void TearDownTestSuite() {
        delete cups_;
        delete padrao_;
        delete generica_;
    }
    void SetUp() override {
        if (!motivo_.isEmpty()) {
            GTEST_SKIP() << "No private CUPS daemon: " << motivo_.toStdString();
        }
        EtiquetasTeste::SetUp();
    }
    static QByteArray ultimo(sim::PrinterSimulator* s, int n) {
        if (!s->waitForJobs(n, 10000)) {
            return "<no job " + QByteArray::number(n) + "> " + cups_->registro().toUtf8();
        }
        return s->jobs().at(n - 1).data;
    }
    static void rejeitar(const char* comando) {
        QProcess::execute(QString::fromLatin1(comando), {QStringLiteral("-h"), cups_->servidor(),
                                                         QStringLiteral("Zebra_Generic_Teste")});
    }

    static inline ServidorCupsTeste* cups_ = nullptr;
    static inline sim::PrinterSimulator* padrao_ = nullptr;
    static inline sim::PrinterSimulator* generica_ = nullptr;
    static inline QString motivo_;
};

// "generic" in any case takes the RAW road on both roads, choosing the module's current
// printer; "TSPRN" prints on it afterwards. A RAW document that fails is reported.
TEST_F(CupsEtiquetasTeste, GenericTakesTheRawRoad) {
    const int antes = static_cast<int>(generica_->jobs().size());
    EXPECT_EQ(enviar(QStringLiteral("^XA^FDAção^FS^XZ"), QStringLiteral("generic")), QString());
    EXPECT_EQ(ultimo(generica_, antes + 1), QByteArray("^XA^FDA\xc3\xa7\xc3\xa3o^FS^XZ"));
    EXPECT_EQ(ImpressoraAtual(), QStringLiteral("Zebra_Generic_Teste"));
    EXPECT_EQ(enviar(QStringLiteral("^XA^XZ"), QStringLiteral("TSPRN")), QString());
    EXPECT_EQ(ultimo(generica_, antes + 2), QByteArray("^XA^XZ\r\n"));

    TGeraEtiquetaTesteira gerador{TEtiqueta{}};
    const QString arquivo = pasta_.filePath(QStringLiteral("etiqueta_2"));
    escrever(arquivo, "A\r\nB\xe7\r\nC\r\n");
    EXPECT_EQ(gerador.ImprimeArquivoPorta(arquivo, QStringLiteral("Generic")), 0);
    EXPECT_EQ(ultimo(generica_, antes + 3), QByteArray("AB\xc3\xa7"
                                                       "C"));

    // A queue that refuses the document: the direct road raises, the file road tells.
    rejeitar("cupsreject");
    const QString falhaDireta = enviar(QStringLiteral("^XA^XZ"), QStringLiteral("GENERIC"));
    EXPECT_EQ(gerador.ImprimeArquivoPorta(arquivo, QStringLiteral("generic")), 1);
    rejeitar("cupsaccept");
    EXPECT_EQ(falhaDireta,
              QStringLiteral("Problemas ao abrir conexão com a porta GENERIC da impressora !"));
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto,
              QStringLiteral("Problemas ao abrir conexão com a porta generic da impressora !"));
    EXPECT_EQ(m[0].tamanho, 20);
}

// The queue road: an export layout's print file queued on the default printer arrives byte for
// byte; a printer that cannot be found is reported with size 9 and the label is not printed.
TEST_F(CupsEtiquetasTeste, ExportLayoutThroughTheQueue) {
    QTemporaryDir temporaria;
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temporaria.path().toLocal8Bit());
    const int antes = static_cast<int>(padrao_->jobs().size());
    TEtiqueta etq;
    etq.numeroCaixa = QStringLiteral("00000001001");
    etq.idLinhaProducao = 1;
    etq.idLayoutImpressao = server::demo::kLayoutExportacao;
    etq.usaSpoolImpressora = true;
    imprimir(etq);
    EXPECT_TRUE(ultimaImpressa_);
    EXPECT_EQ(ultimo(padrao_, antes + 1), esperado(QStringLiteral("exportacao_caixa.prn")));

    DefinirImpressoraAtual(QStringLiteral("Nao_Existe"));
    imprimir(etq);
    qputenv("TMPDIR", tmp);
    EXPECT_FALSE(ultimaImpressa_);
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(
        m[0].texto,
        QStringLiteral("Impressora Padrão não localizada !\rCaso não exista impressora Padrão "
                       "Instale uma ou use impressão diretamente para porta da Impressora "
                       "selecionando por exemplo a porta \"LPT1\"!"));
    EXPECT_EQ(m[0].tamanho, 9);
    EXPECT_TRUE(QDir(temporaria.path() + QStringLiteral("/KORVA")).isEmpty());
}

// A queue that refuses jobs: the code of the print system follows the text.
TEST_F(CupsEtiquetasTeste, RefusedJobShowsTheTechnicalCode) {
    TGeraEtiquetaTesteira gerador{TEtiqueta{}};
    const QString arquivo = pasta_.filePath(QStringLiteral("etiqueta_3"));
    escrever(arquivo, "X\r\n");
    rejeitar("cupsreject");
    const int codigo =
        gerador.ImprimeArquivoSpooler(arquivo, QStringLiteral("Zebra_Generic_Teste"));
    rejeitar("cupsaccept");
    EXPECT_NE(codigo, 0);
    const auto m = mensagens();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].texto, QStringLiteral("Problemas ao adicionar a impressão na fila de "
                                         "Impressão!\r\rCódigo Técnico do Erro => %1")
                              .arg(codigo));
    EXPECT_EQ(m[0].tamanho, 9);
}

// When no installed printer's name holds the name asked for, the RAW document goes to the
// current printer, which stays as it was.
TEST_F(CupsEtiquetasTeste, RawRoadWithoutAMatchUsesTheCurrentPrinter) {
    const int antes = static_cast<int>(padrao_->jobs().size());
    DefinirImpressoraAtual(QStringLiteral("Fila_Padrao"));
    EXPECT_EQ(ImprimeRawSpooler(QStringLiteral("Nenhuma"), QStringLiteral("^XA^XZ")), QString());
    EXPECT_EQ(ultimo(padrao_, antes + 1), QByteArray("^XA^XZ"));
    EXPECT_EQ(ImpressoraAtual(), QStringLiteral("Fila_Padrao"));
}
