/*
 * Tests the production grid of the station screen against the test database and reads back both
 * the model and the pixels the view paints. Rows are seeded with executar or a Query before
 * abrirTela, and then selecionarLinha followed by btnatualizarClick loads ModeloProducao for the
 * chosen line and date. linhaDaMensagem finds a row by its exact message, and corNaTela grabs the
 * viewport to read the colour drawn at a cell's centre, so colour checks cover what the delegate
 * actually paints. The error-table button opens a TF_Preview modal whose report definition is
 * captured through quandoModalAbrir.
 */
#include "dialogs/TF_Preview.h"
#include "station/CoresProducao.h"
#include "station/EditorData.h"
#include "station/ModeloProducao.h"
#include "tests/station/EstacaoFixture.h"

#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

namespace {

using GradeEstacao = EstacaoTeste;

// Linear scan comparing the whole message text; the first match wins, and -1 means no row carries
// that message.
int linhaDaMensagem(const ModeloProducao& modelo, const QString& mensagem) {
    for (int i = 0; i < modelo.rowCount(); ++i) {
        if (modelo.mensagem(i).asString() == mensagem) {
            return i;
        }
    }
    return -1;
}

// The colour the grid shows in the middle of a cell (an empty cell, so no text covers it).
QColor corNaTela(QTableView& grade, int linha, int coluna) {
    // Scrolling first puts the cell inside the viewport, so visualRect points at pixels that the
    // grab below actually contains.
    grade.scrollTo(grade.model()->index(linha, coluna));
    const QRect celula = grade.visualRect(grade.model()->index(linha, coluna));
    // The grab renders the viewport as painted, delegate backgrounds included, rather than reading
    // the model's data.
    const QImage imagem = grade.viewport()->grab().toImage();
    return imagem.pixelColor(celula.center());
}

TEST_F(GradeEstacao, TodasMostraAsLinhasDeTodasAsLinhasDoDia) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    // Both expected counts come from the database, so they follow whatever rows the fixture seeded
    // for today.
    const int doDia = static_cast<int>(
        escalar(QStringLiteral("select count(*) from korva_pcp.producao_automatica "
                               "where trunc(data_criacao) = trunc(sysdate)")));
    const int daLinhaSerial = static_cast<int>(escalar(
        QStringLiteral("select count(*) from korva_pcp.producao_automatica "
                       "where trunc(data_criacao) = trunc(sysdate) and id_linha_producao = 4")));
    // The serial line must hold some but not all of the day's rows, or the filtered count below
    // could not be told apart from the TODAS count.
    ASSERT_GT(daLinhaSerial, 0);
    ASSERT_GT(doDia, daLinhaSerial);

    // Index 0 is the TODAS pseudo-line, which the next check confirms by the combo's text.
    ASSERT_TRUE(tela.selecionarLinha(0));
    EXPECT_EQ(tela.DBLookupComboBox1->currentText(), QStringLiteral("TODAS"));
    tela.btnatualizarClick();
    EXPECT_EQ(tela.modeloGrade->rowCount(), doDia);
    // Newest first.
    EXPECT_EQ(static_cast<double>(tela.modeloGrade->idLinha(0)),
              escalar(QStringLiteral("select max(id_producao_automatica) "
                                     "from korva_pcp.producao_automatica")));
    // Each id is strictly lower than the one above it, which proves descending order and also
    // rules out a row shown twice.
    for (int i = 1; i < tela.modeloGrade->rowCount(); ++i) {
        EXPECT_LT(tela.modeloGrade->idLinha(i), tela.modeloGrade->idLinha(i - 1));
    }
    // The day's rows shown come from the four lines.
    EXPECT_EQ(escalar(QStringLiteral("select count(distinct id_linha_producao) "
                                     "from korva_pcp.producao_automatica "
                                     "where trunc(data_criacao) = trunc(sysdate)")),
              4);
    // The pseudo-line starts the cycle like any line.
    EXPECT_EQ(tela.pnInicio->palette().color(QPalette::Window), QColor(0, 128, 0));

    // The count agrees only if kLinhaSerial selects the line counted above as id_linha_producao =
    // 4.
    ASSERT_TRUE(tela.selecionarLinha(kLinhaSerial));
    tela.btnatualizarClick();
    EXPECT_EQ(tela.modeloGrade->rowCount(), daLinhaSerial);

    // Another day has no rows.
    tela.cxDateEdit1->definirData(QDate(2024, 3, 13));
    // A date with no rows must empty the grid rather than keep the rows from the previous refresh.
    tela.btnatualizarClick();
    EXPECT_EQ(tela.modeloGrade->rowCount(), 0);
}

TEST_F(GradeEstacao, ODiaVaiDaMeiaNoiteAoUltimoSegundo) {
    // The grid's day is a range of creation times: its first and last second are in it, the
    // seconds on either side are not.
    const QString instantes[] = {
        QStringLiteral("trunc(sysdate) - 1/86400"), QStringLiteral("trunc(sysdate)"),
        QStringLiteral("trunc(sysdate) + 1 - 1/86400"), QStringLiteral("trunc(sysdate) + 1")};
    // Ids 7001 to 7004 go to the instants in order: one second before midnight, midnight, the
    // day's last second and the next midnight, so only 7002 and 7003 are inside the day.
    int id = 7001;
    for (const QString& instante : instantes) {
        executar(QStringLiteral("insert into korva_pcp.producao_automatica "
                                "(id_producao_automatica, id_linha_producao, data_criacao, "
                                "mensagem_erro, origem_automatica) values (%1, 5, %2, "
                                "'LIMITE %1', 1)")
                     .arg(id++)
                     .arg(instante));
    }
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(0));
    tela.btnatualizarClick();
    QStringList limites;
    for (int i = 0; i < tela.modeloGrade->rowCount(); ++i) {
        const QString m = tela.modeloGrade->mensagem(i).asString();
        if (m.startsWith(QStringLiteral("LIMITE"))) {
            limites << m;
        }
    }
    // 7003 comes before 7002 because the grid lists the newest id first; 7001 and 7004 must be
    // absent.
    EXPECT_EQ(limites, (QStringList{QStringLiteral("LIMITE 7003"), QStringLiteral("LIMITE 7002")}));
}

TEST_F(GradeEstacao, ColunasMostramOsCamposNosFormatosDaGrade) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinhaAplipack));
    tela.btnatualizarClick();
    const ModeloProducao& modelo = *tela.modeloGrade;
    const int registrada = linhaDaMensagem(modelo, QStringLiteral("Gerado Lote Entrada"));
    ASSERT_GE(registrada, 0);
    EXPECT_EQ(modelo.headerData(ModeloProducao::PesoLiquido, Qt::Horizontal).toString(),
              QStringLiteral("Peso Liquido"));
    // Weights use a dot for thousands and a comma with exactly three decimals, so "12,340" and
    // "1.234,560" match while "12.34" does not.
    const QRegularExpression peso(QStringLiteral("^\\d{1,3}(\\.\\d{3})*,\\d{3}$"));
    for (int coluna :
         {ModeloProducao::PesoBruto, ModeloProducao::Tara, ModeloProducao::PesoLiquido}) {
        EXPECT_TRUE(peso.match(modelo.texto(registrada, coluna)).hasMatch())
            << modelo.texto(registrada, coluna).toStdString();
    }
    // Gross weight is the net weight plus the tare.
    const double liquido = modelo.valor(registrada, ModeloProducao::PesoLiquido).asFloat();
    const double tara = modelo.valor(registrada, ModeloProducao::Tara).asFloat();
    EXPECT_NEAR(modelo.valor(registrada, ModeloProducao::PesoBruto).asFloat(), liquido + tara,
                1e-9);
    EXPECT_FALSE(modelo.texto(registrada, ModeloProducao::Produto).isEmpty());
    EXPECT_FALSE(modelo.texto(registrada, ModeloProducao::Descricao).isEmpty());
    // The quantity shows as a plain integer with no decimal part.
    EXPECT_EQ(modelo.texto(registrada, ModeloProducao::Qtd), QStringLiteral("12"));
    EXPECT_FALSE(modelo.texto(registrada, ModeloProducao::Numero).isEmpty());
    EXPECT_FALSE(modelo.texto(registrada, ModeloProducao::OP).isEmpty());
    // Registro starts with the date as dd/MM/yyyy followed by a space.
    EXPECT_TRUE(modelo.texto(registrada, ModeloProducao::Registro).startsWith("14/03/2024 "));
    // The grid only shows: no editing, no selection.
    EXPECT_EQ(tela.cxGrid1DBTableView1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(tela.cxGrid1DBTableView1->selectionMode(), QAbstractItemView::NoSelection);
}

TEST_F(GradeEstacao, PintaAsLinhasPeloErroDaMensagem) {
    const QString erro0005 =
        QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)");
    const QString erro9994 =
        QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de parâmetros");
    const QString erro0022 = QStringLiteral(
        "ERROR_0022: Operação não permitida! A O.P ( 1234 ), falta pesar 35,50 Kg, é "
        "necessário concluir a mesma!");
    const QString gerado = QStringLiteral("Gerado Lote Entrada");
    const QString semNumero = QStringLiteral("ERROR_XY: controlador sem resposta");
    // The five cases are the used-box code, two other numbered errors, the success text and an
    // ERROR_ prefix with no number; the last two expect no colour.
    const QString mensagens[] = {erro0005, erro9994, erro0022, gerado, semNumero};
    int id = 5001;
    for (const QString& mensagem : mensagens) {
        platform::db::Query q(*conexao_);
        q.setSql(
            QStringLiteral("insert into korva_pcp.producao_automatica (id_producao_automatica, "
                           "id_linha_producao, data_criacao, mensagem_erro, origem_automatica) "
                           "values (:id, 5, sysdate, :mensagem, 1)"));
        // Ids 5001 to 5005 go to the messages in array order.
        q.setFloat(QStringLiteral("id"), id++);
        q.setString(QStringLiteral("mensagem"), mensagem);
        q.execute();
    }

    TF_ProducaoAutomatizada& tela = abrirTela();
    // A large window, so that scrolling can bring each row's Tara cell fully into view before it
    // is grabbed.
    tela.resize(1400, 900);
    ASSERT_TRUE(tela.selecionarLinha(0));
    tela.btnatualizarClick();
    const ModeloProducao& modelo = *tela.modeloGrade;
    QTableView& grade = *tela.cxGrid1DBTableView1;

    struct Esperado {
        QString mensagem;
        std::optional<QColor> cor;
    };
    const Esperado esperados[] = {{erro0005, kCorCaixaJaUtilizada},
                                  {erro9994, kCorErrosGerais},
                                  {erro0022, kCorErrosGerais},
                                  {gerado, std::nullopt},
                                  {semNumero, std::nullopt}};
    // The normal background is read from the success row, which expects no colour; the two checks
    // after the loop make sure it differs from both error colours, so a match against it means
    // something.
    const QColor fundoNormal = corNaTela(grade, linhaDaMensagem(modelo, gerado), 5);
    for (const Esperado& esperado : esperados) {
        const int linha = linhaDaMensagem(modelo, esperado.mensagem);
        ASSERT_GE(linha, 0) << esperado.mensagem.toStdString();
        for (int coluna = 0; coluna < ModeloProducao::QuantidadeColunas; ++coluna) {
            // Every column of a row must get the same background from fundoCelula, and nullopt
            // means the default painting.
            EXPECT_EQ(DelegateProducao::fundoCelula(modelo.index(linha, coluna)), esperado.cor)
                << esperado.mensagem.toStdString() << " coluna " << coluna;
        }
        // What the operator sees in an empty cell of the row.
        EXPECT_EQ(corNaTela(grade, linha, ModeloProducao::Tara), esperado.cor.value_or(fundoNormal))
            << esperado.mensagem.toStdString();
    }
    EXPECT_NE(fundoNormal, kCorErrosGerais);
    EXPECT_NE(fundoNormal, kCorCaixaJaUtilizada);
    // The legend shows the same colours.
    EXPECT_EQ(tela.pnERROR_9999->palette().color(QPalette::Window), QColor(255, 117, 117));
    EXPECT_EQ(tela.pnERROR_0005->palette().color(QPalette::Window), QColor(255, 255, 128));
}

// Opens the report twice on the same screen and joins each row's columns with '|'. Both runs must
// produce the same 30 rows, so a second opening neither duplicates nor drops any.
TEST_F(GradeEstacao, TabelaDeErrosMostraAsMesmas30LinhasDuasVezesSeguidas) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    std::vector<QStringList> vistas;
    for (int vez = 0; vez < 2; ++vez) {
        teste_estacao::quandoModalAbrir([&](QWidget* modal) {
            auto* preview = qobject_cast<TF_Preview*>(modal);
            ASSERT_NE(preview, nullptr);
            // The preview is parented to the screen, which is what lets findChildren below show
            // that it was released.
            EXPECT_EQ(preview->parent(), &tela);
            const dialogs::report::Report* relatorio = preview->ppViewer1->report();
            ASSERT_NE(relatorio, nullptr);
            const auto& definicao = relatorio->definition();
            EXPECT_EQ(definicao.title, QStringLiteral("Tabela de Erros do PLC / ERP"));
            EXPECT_EQ(definicao.titlePoints, 18);
            EXPECT_EQ(definicao.pageSize.id(), QPageSize::Letter);
            EXPECT_EQ(definicao.columns.at(0).title, QStringLiteral("Código DataMatrix"));
            EXPECT_EQ(definicao.columns.at(1).title, QStringLiteral("Descrição do Erro"));
            // The demo company has a logo; it is in the header.
            EXPECT_FALSE(definicao.logo.isNull());
            EXPECT_EQ(definicao.footer.caption,
                      QStringLiteral("Korva - Sistemas Corporativos - RB"));
            EXPECT_GE(relatorio->pageCount(), 1);
            QStringList linhas;
            for (const QStringList& linha : definicao.rows) {
                linhas << linha.join(QLatin1Char('|'));
            }
            vistas.push_back(linhas);
        });
        tela.btnTabelaErrosClick();
        // assentar lets pending events run, so the preview's release has completed before
        // findChildren looks for it.
        teste_estacao::assentar();
        // The preview is released after its showing.
        EXPECT_TRUE(tela.findChildren<TF_Preview*>().isEmpty());
    }
    ASSERT_EQ(vistas.size(), 2U);
    EXPECT_EQ(vistas[0], vistas[1]);
    // Spot checks: row 0 is ERROR_0001, row 9 is ERROR_0010, row 23 is ERROR_9993 with an empty
    // third column, and the last row is ERROR_9999.
    ASSERT_EQ(vistas[0].size(), 30);
    EXPECT_EQ(vistas[0].first(),
              QStringLiteral("ERROR_0001|Não leitura de pré-etiqueta na balança|"
                             "CB1_Balanza = 0000000000000000000000 Peso = 12345g\n"
                             "0000000000000000000000%12345g"));
    EXPECT_EQ(vistas[0].at(9),
              QStringLiteral("ERROR_0010|ERROR_0010: Não leitura de quantidade de peças|"
                             "CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g\n"
                             "CCCCCCCCCSSSSSSSSSST00%12345g"));
    EXPECT_EQ(vistas[0].at(23),
              QStringLiteral("ERROR_9993|Erro ao montar estrutura de leitura: Quantidade de "
                             "tag's divergente|"));
    EXPECT_EQ(vistas[0].last(), QStringLiteral("ERROR_9999|Erro geral|"));
}

TEST_F(GradeEstacao, TelaDaPlantaDeDemonstracao) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    // showNormal and a fixed size make the saved picture the same on each run. No refresh is
    // clicked: the row-count check shows that selecting the line alone fills the grid.
    tela.showNormal();
    tela.resize(1280, 720);
    ASSERT_TRUE(tela.selecionarLinha(0));
    teste_estacao::assentar();
    ASSERT_GT(tela.modeloGrade->rowCount(), 0);
    const QImage imagem = tela.grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    // The picture of the screen over the demo plant, for the record of this build.
    const QString caminho = QDir::current().absoluteFilePath(QStringLiteral("estacao_demo.png"));
    EXPECT_TRUE(imagem.save(caminho)) << caminho.toStdString();
}

// At the screen's default width the "Mensagem" column is on screen with room for a reason.
TEST_F(GradeEstacao, MensagemVisivelA1024Pixels) {
    TF_ProducaoAutomatizada& tela = abrirTela();
    // Clearing the window state lets the resize to 1024 pixels take effect even if the screen
    // opens maximized.
    tela.setWindowState(Qt::WindowNoState);
    tela.resize(1024, 700);
    teste_estacao::assentar();
    QTableView* grade = tela.cxGrid1DBTableView1;
    // This is the column's left edge in viewport coordinates; a negative value would mean it is
    // hidden or scrolled past the left edge.
    const int inicio = grade->horizontalHeader()->sectionViewportPosition(ModeloProducao::Mensagem);
    EXPECT_GE(inicio, 0);
    // At least 150 pixels of the column must fit inside the viewport.
    EXPECT_LE(inicio + 150, grade->viewport()->width());
}

}  // namespace
