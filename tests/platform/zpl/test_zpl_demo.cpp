// The demo plant's label layouts, composed from its database as the station composes them and
// drawn at each printer resolution: the barcode reads back as the box number, the picture is
// as wide as the layout's ^PW says, and nothing was refused.
#include "labels/EtiquetaRecomposta.h"
#include "labels/ParametrosEtiqueta.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/zpl/ZplRenderer.h"
#include "server/DemoData.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "tests/platform/zpl/LeitorZbar.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Set as ClientName and used to seed the demo plant, so that the printer parameters row for this
// station is found.
constexpr const char* kEstacao = "ESTACAO01";
// The box number booked in SetUp and expected back from the barcode.
constexpr const char* kCaixa = "0001234500701";

class LayoutsDemo : public ::testing::Test {
protected:
    // Opens a fresh ERP server in a temporary folder and seeds the demo plant for the station. It
    // then attaches a second connection, sets session parameters and company 1, and books one box.
    // Later statements run through conexao_.
    void SetUp() override {
        qputenv("ClientName", kEstacao);
        ASSERT_TRUE(pasta_.isValid());
        server::ErpServerOptions opcoes;
        opcoes.dataFolder = pasta_.path() + QStringLiteral("/dados");
        opcoes.user = QString::fromLatin1(server::kDemoOperator);
        auto aberto = server::ErpServer::open(opcoes);
        ASSERT_TRUE(aberto.ok()) << aberto.error().toStdString();
        servidor_ = std::move(aberto).value();
        server::seedDemoPlant(servidor_->connection(), QString::fromLatin1(kEstacao));
        conexao_ = std::make_unique<platform::db::Connection>(QStringLiteral("Data_Base"));
        conexao_->attach(servidor_->handle());
        executar(QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
        executar(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(1); END;"));
        // One booked box of the first product on line 1.
        executar(
            QStringLiteral(
                "INSERT INTO KORVA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, "
                "SEQUENCIAL_PRODUTO, PESO, TARA_TOTAL, QUANTIDADE, DATA_PRODUCAO, DATA_VALIDADE, "
                "ID_TABELA_PCP, ID_LINHA_PRODUCAO) SELECT 900001, '%1', MIN(SEQUENCIAL_PRODUTO), "
                "18.25, 0.75, 12, SYSDATE, SYSDATE + 30, 101, 1 FROM KORVA_VEN.PRODUTO")
                .arg(QString::fromLatin1(kCaixa)));
    }

    // The connection is released before the server it is attached to, and then the environment is
    // restored.
    void TearDown() override {
        conexao_.reset();
        servidor_.reset();
        qunsetenv("ClientName");
    }

    // Runs one statement on the test connection and returns the result of execute.
    int executar(const QString& sql) {
        platform::db::Query q(*conexao_);
        q.setSql(sql);
        return q.execute();
    }

    // Stores the resolution code for this station; the composers return it as the resolution of
    // the label.
    void definirResolucao(int codigo) {
        executar(QStringLiteral("UPDATE KORVA_PCP.PARAMETRO_BALANCA SET "
                                "RESOLUCAO_IMPRESSORA_ZEBRA = '%1' WHERE ESTACAO = '%2'")
                     .arg(codigo)
                     .arg(QString::fromLatin1(kEstacao)));
    }

    // Takes the width from the first ^PW in the composed text, or -1 when there is none, so a
    // missing ^PW fails the width check.
    static int larguraDeclarada(const QString& zpl) {
        const auto m = QRegularExpression(QStringLiteral("\\^PW(\\d+)")).match(zpl);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    QTemporaryDir pasta_;
    std::unique_ptr<server::ErpServer> servidor_;
    std::unique_ptr<platform::db::Connection> conexao_;
};

// For each resolution code the box label is composed, rendered at the matching dpi, and checked
// for width, refusals, barcode type and data, and the position of its rule.
TEST_F(LayoutsDemo, BoxLabelAtEachResolutionReadsBackItsNumber) {
    for (int codigo : {1, 2, 3}) {
        SCOPED_TRACE(codigo);
        definirResolucao(codigo);
        auto composta =
            ComporEtiquetaCaixa(server::demo::kLayoutCaixaZpl, QString::fromLatin1(kCaixa));
        ASSERT_TRUE(composta.ok()) << composta.error().toStdString();
        ASSERT_EQ(composta->textos.size(), 1);
        const QString zpl = composta->textos.first();
        const int dpi = platform::zpl::dpiForResolutionCode(composta->resolucao);
        EXPECT_EQ(dpi, codigo == 1 ? 203 : codigo == 2 ? 300 : 600);
        const auto labels = platform::zpl::renderZpl(zpl.toUtf8(), dpi);
        ASSERT_EQ(labels.size(), 1u);
        const auto& l = labels.front();
        EXPECT_TRUE(l.refused.isEmpty()) << l.refused.join(u'\n').toStdString();
        EXPECT_EQ(l.image.width(), larguraDeclarada(zpl));
        const auto codigos = lerCodigos(l.image);
        ASSERT_EQ(codigos.size(), 1u);
        EXPECT_EQ(codigos.front().tipo, QStringLiteral("CODE-128"));
        EXPECT_EQ(codigos.front().dados, QString::fromLatin1(kCaixa));
        // The rule under the heading lies where its ^GB says: 20 dots down at 203 dpi, scaled.
        const double escala = codigo == 1 ? 1.0 : codigo == 2 ? 1.5 : 3.0;
        // At code 2: 20 * 1.5 = 30 dots down and x = 400 * 1.5 = 600. The + 0.5 rounds y to the
        // nearest dot.
        const int y = static_cast<int>(20 * escala + 0.5);
        const int x = static_cast<int>(400 * escala);
        // The row just above the rule is white and the rule's first row is ink, so the rule sits
        // exactly at the scaled position.
        EXPECT_FALSE(escuro(l.image, x, y - 1));
        EXPECT_TRUE(escuro(l.image, x, y));
    }
}

// Inserts error row 4711 with a long message once. At each resolution the error layout is composed
// from NUMERO_CAIXA 4711, and its barcode must read back as that row number.
TEST_F(LayoutsDemo, ErrorLabelReadsBackItsRowNumber) {
    executar(QStringLiteral(
        "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
        "MENSAGEM_ERRO, DATA_CRIACAO, ORIGEM_AUTOMATICA) VALUES (4711, 1, "
        "'ERROR_0005 - Caixa já utilizada, uma mensagem longa que o bloco de texto quebra em "
        "linhas', SYSDATE, 1)"));
    for (int codigo : {1, 2, 3}) {
        SCOPED_TRACE(codigo);
        definirResolucao(codigo);
        TParametrosEtiquetaList lista;
        lista.Add({QStringLiteral("NUMERO_CAIXA"), QVariant(QStringLiteral("4711")),
                   TipoDadoEtiqueta::Texto});
        QStringList textos;
        // ComporEtiquetasZPL hands each composed text to the callback and returns the resolution
        // code.
        const QString resolucao = lista.ComporEtiquetasZPL(
            server::demo::kLayoutErroZpl, [&](const QString& t, bool) { textos << t; });
        ASSERT_EQ(textos.size(), 1);
        const auto labels = platform::zpl::renderZpl(
            textos.first().toUtf8(), platform::zpl::dpiForResolutionCode(resolucao));
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_TRUE(labels.front().refused.isEmpty());
        const auto codigos = lerCodigos(labels.front().image);
        ASSERT_EQ(codigos.size(), 1u);
        EXPECT_EQ(codigos.front().dados, QStringLiteral("4711"));
    }
}

// Composing for a box that was never booked fails with an error that names the box number.
TEST_F(LayoutsDemo, UnknownBoxIsReported) {
    auto composta = ComporEtiquetaCaixa(server::demo::kLayoutCaixaZpl, QStringLiteral("999"));
    ASSERT_FALSE(composta.ok());
    EXPECT_TRUE(composta.error().contains(QStringLiteral("999")));
}

}  // namespace
