// The grid after each box takes only the rows that are new since its last reading; what it
// shows must always be what a reload of the whole day would show.
#include "platform/system/Boundary.h"
#include "station/ConsultasEstacao.h"
#include "station/ModeloProducao.h"
#include "tests/station/EstacaoFixture.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::db::DayCount;
using platform::db::Query;
using platform::db::toDayCount;

class GradeIncremental : public EstacaoTeste {
protected:
    static constexpr double kLinha = kLinhaAplipack;

    // The grid's rows as a reload of the chosen day and line shows them: the id and the text
    // of every cell, row by row.
    QStringList recarga(TF_ProducaoAutomatizada& tela) {
        Query q(*conexao_);
        q.setSql(ConsultasEstacao::MainTable());
        q.setDate(QStringLiteral("data_criacao"),
                  toDayCount(tela.cxDateEdit1->data().startOfDay()));
        q.setFloat(QStringLiteral("id_linha_producao"), tela.idLinhaSelecionada());
        q.open();
        ModeloProducao completo;
        completo.carregar(q);
        return linhas(completo);
    }

    static QStringList linhas(const ModeloProducao& modelo) {
        QStringList resultado;
        for (int r = 0; r < modelo.rowCount(); ++r) {
            QStringList celulas{QString::number(modelo.idLinha(r))};
            for (int c = 0; c < ModeloProducao::QuantidadeColunas; ++c) {
                celulas << modelo.texto(r, c);
            }
            resultado << celulas.join(QLatin1Char('|'));
        }
        return resultado;
    }

    // An outcome row as a station stores it: `quando` is an expression of the server clock.
    static void inserir(platform::db::Connection& conexao, qint64 id, double linha,
                        const QString& preEtiqueta, const QString& loteEntrada, int origem,
                        const QString& quando, const QString& mensagem) {
        Query q(conexao);
        q.setSql(QStringLiteral("insert into korva_pcp.producao_automatica "
                                "(id_producao_automatica, id_linha_producao, id_pre_etiqueta, "
                                "id_lote_entrada, data_criacao, mensagem_erro, "
                                "origem_automatica) values (:id, :linha, %1, %2, %3, "
                                ":mensagem, :origem)")
                     .arg(preEtiqueta, loteEntrada, quando));
        q.setFloat(QStringLiteral("id"), static_cast<double>(id));
        q.setFloat(QStringLiteral("linha"), linha);
        q.setString(QStringLiteral("mensagem"), mensagem);
        q.setFloat(QStringLiteral("origem"), origem);
        q.execute();
    }

    void avancar(int segundos) {
        std::lock_guard guard(relogioMutex_);
        agora_ = agora_.addSecs(segundos);
    }

    // A busy line: `quantas` rows from id `primeiro` on within the window the grid watches for
    // late commits, and the screen showing the line's day.
    TF_ProducaoAutomatizada& telaComJanelaCheia(qint64 primeiro, int quantas) {
        for (int i = 0; i < quantas; ++i) {
            inserir(*conexao_, primeiro + i, kLinha, QStringLiteral("null"), QStringLiteral("null"),
                    1, QStringLiteral("sysdate"), QStringLiteral("Antiga %1").arg(i));
        }
        TF_ProducaoAutomatizada& tela = abrirTela();
        EXPECT_TRUE(tela.selecionarLinha(kLinha));
        tela.btnatualizarClick();
        return tela;
    }
};

TEST_F(GradeIncremental, AposCadaCaixaAGradeMostraOQueUmaRecargaMostraria) {
    // A second station on the same data folder, booking on the same line.
    server::ErpServerOptions opcoes = servidor_->options();
    auto outro = server::ErpServer::open(opcoes);
    ASSERT_TRUE(outro.ok()) << outro.error().toStdString();
    platform::db::Connection outraConexao(QStringLiteral("OutraEstacao"));
    outraConexao.attach(outro.value()->handle());

    const QString preEtiqueta = QString::number(static_cast<qint64>(
        escalar(QStringLiteral("select min(id_pre_etiqueta) from korva_pcp.pre_etiqueta"))));
    const QString lote = QString::number(static_cast<qint64>(
        escalar(QStringLiteral("select min(id_lote_entrada) from korva_pcp.lote_entrada"))));
    ASSERT_NE(preEtiqueta, QStringLiteral("0"));
    ASSERT_NE(lote, QStringLiteral("0"));

    TF_ProducaoAutomatizada& tela = abrirTela();
    ASSERT_TRUE(tela.selecionarLinha(kLinha));
    tela.btnatualizarClick();
    QSignalSpy recargas(tela.modeloGrade, &QAbstractItemModel::modelReset);

    qint64 id = 900000;
    qint64 atrasado = 0;  // an id drawn by a booking that commits after later ones
    int virada = -1;      // the box at which the server's day turned
    for (int caixa = 0; caixa < 300; ++caixa) {
        {
            // Boxes 4 s apart; from box 140 on, the last minute of the day and past midnight.
            std::lock_guard guard(relogioMutex_);
            const QDate dia = agora_.date();
            agora_ = caixa == 140 ? QDateTime(dia, QTime(23, 59, 30)) : agora_.addSecs(4);
            if (virada < 0 && agora_.date() != dia) {
                virada = caixa;
            }
        }
        const QString mensagem = QStringLiteral("Caixa %1").arg(caixa);
        switch (caixa % 6) {
            case 0:  // booked here
                inserir(*conexao_, ++id, kLinha, preEtiqueta, lote, 1, QStringLiteral("sysdate"),
                        QStringLiteral("Gerado Lote Entrada"));
                break;
            case 1:  // booked by the other station
                inserir(outraConexao, ++id, kLinha, preEtiqueta, lote, 1, QStringLiteral("sysdate"),
                        QStringLiteral("Gerado Lote Entrada"));
                break;
            case 2:  // another line's box, and a box whose pre-label nobody printed
                inserir(outraConexao, ++id, kLinhaSerial, preEtiqueta, lote, 1,
                        QStringLiteral("sysdate"), mensagem);
                inserir(*conexao_, ++id, kLinha, QStringLiteral("4242424242"),
                        QStringLiteral("null"), 1, QStringLiteral("sysdate"),
                        QStringLiteral("ERROR_0004: ") + mensagem);
                break;
            case 3:  // the booking holding this id commits after the next box's
                atrasado = ++id;
                inserir(outraConexao, ++id, kLinha, preEtiqueta, QStringLiteral("null"), 1,
                        QStringLiteral("sysdate"), QStringLiteral("ERROR_0005: ") + mensagem);
                break;
            case 4:  // the late one, created before the grid's last reading
                inserir(*conexao_, atrasado, kLinha, preEtiqueta, lote, 1,
                        QStringLiteral("sysdate - 6/86400"), QStringLiteral("Gerado Lote Entrada"));
                break;
            default:  // a row of another origin, never shown, and one without pre-label
                inserir(*conexao_, ++id, kLinha, preEtiqueta, lote, 0, QStringLiteral("sysdate"),
                        mensagem);
                inserir(outraConexao, ++id, kLinha, QStringLiteral("null"), QStringLiteral("null"),
                        1, QStringLiteral("sysdate"), mensagem);
                break;
        }
        if (virada >= 0 && caixa == virada + 1) {
            // A box of the day before that committed just after midnight.
            inserir(outraConexao, ++id, kLinha, preEtiqueta, lote, 1,
                    QStringLiteral("trunc(sysdate) - 1/86400"),
                    QStringLiteral("Gerado Lote Entrada"));
        }
        tela.atualizarGrade();
        ASSERT_EQ(linhas(*tela.modeloGrade), recarga(tela)) << "after box " << caixa;
    }
    ASSERT_GT(virada, 0);
    EXPECT_GT(tela.modeloGrade->rowCount(), 140);
    // Rows were added, not reloaded: only the day's turn reloads the whole grid.
    EXPECT_EQ(recargas.count(), 1);
}

TEST_F(GradeIncremental, CadaCaixaLeSoAsLinhasNovasENaoAJanelaInteira) {
    TF_ProducaoAutomatizada& tela = telaComJanelaCheia(700000, 150);
    const int antes = tela.modeloGrade->rowCount();
    ASSERT_GE(antes, 150);

    for (int caixa = 0; caixa < 5; ++caixa) {
        avancar(1);
        inserir(*conexao_, 700200 + caixa, kLinha, QStringLiteral("null"), QStringLiteral("null"),
                1, QStringLiteral("sysdate"), QStringLiteral("Nova %1").arg(caixa));
        tela.atualizarGrade();
        EXPECT_EQ(tela.linhasLidasNaAtualizacao(), 1) << "box " << caixa;
        EXPECT_EQ(tela.modeloGrade->idLinha(0), 700200 + caixa);
    }
    // A booking that drew its id before the newest shown row and committed after it is read
    // with the window, once.
    avancar(1);
    inserir(*conexao_, 700199, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
            QStringLiteral("sysdate - 2/86400"), QStringLiteral("Atrasada"));
    tela.atualizarGrade();
    EXPECT_EQ(tela.modeloGrade->rowCount(), antes + 6);
    EXPECT_EQ(tela.modeloGrade->linhaDoId(700199), 5);
    avancar(1);
    tela.atualizarGrade();
    EXPECT_EQ(tela.linhasLidasNaAtualizacao(), 0);
}

TEST_F(GradeIncremental, NumaLinhaRapidaALinhaAtrasadaApareceSemOutraCaixa) {
    // Boxes within one second of the server clock: each takes its own row and the window is
    // not counted again after every one.
    TF_ProducaoAutomatizada& tela = telaComJanelaCheia(500000, 150);
    for (int caixa = 0; caixa < 5; ++caixa) {
        inserir(*conexao_, 500200 + caixa, kLinha, QStringLiteral("null"), QStringLiteral("null"),
                1, QStringLiteral("sysdate"), QStringLiteral("Nova %1").arg(caixa));
        tela.atualizarGrade();
        EXPECT_EQ(tela.linhasLidasNaAtualizacao(), 1) << "box " << caixa;
    }
    // A booking that committed late, and no box after it: the look that the last boxes put
    // off finds it.
    inserir(*conexao_, 500199, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
            QStringLiteral("sysdate - 2/86400"), QStringLiteral("Atrasada"));
    tela.atualizarGrade();
    EXPECT_EQ(tela.modeloGrade->linhaDoId(500199), -1);
    EXPECT_TRUE(teste_estacao::aguardarAte([&] { return tela.modeloGrade->linhaDoId(500199) >= 0; },
                                           TF_ProducaoAutomatizada::kIntervaloConferenciaMs * 5));
    EXPECT_EQ(linhas(*tela.modeloGrade), recarga(tela));
}

// The look a box put off runs from a timer: a server that fails it reaches the error handler,
// as any failure of the screen does, and nothing escapes into the event loop.
TEST_F(GradeIncremental, FalhaDoServidorNaConferenciaAdiadaVaiAoTratadorDeErros) {
    TF_ProducaoAutomatizada& tela = telaComJanelaCheia(700000, 5);
    std::vector<std::string> erros;
    platform::system::setUnhandledErrorHandler(
        [&](const std::exception& e) { erros.emplace_back(e.what()); });
    inserir(*conexao_, 700100, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
            QStringLiteral("sysdate"), QStringLiteral("Nova"));
    tela.atualizarGrade();  // within the second of the reload: the look is put off
    ASSERT_EQ(sqlite3_exec(servidor_->handle(),
                           "ALTER TABLE \"KORVA_PCP.PRODUCAO_AUTOMATICA\" RENAME TO fora", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const bool tratado = teste_estacao::aguardarAte(
        [&] { return !erros.empty(); }, TF_ProducaoAutomatizada::kIntervaloConferenciaMs * 5);
    platform::system::clearUnhandledErrorHandler();
    ASSERT_TRUE(tratado);
    EXPECT_NE(erros.front().find("ORA-00942"), std::string::npos) << erros.front();
    EXPECT_EQ(sqlite3_exec(servidor_->handle(),
                           "ALTER TABLE fora RENAME TO \"KORVA_PCP.PRODUCAO_AUTOMATICA\"", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
}

TEST_F(GradeIncremental, LinhasGravadasDuranteALeituraNaoFazemRelerAJanela) {
    // A busy window, and a line that books back to back: another station commits rows in id
    // order all the while the grid reads, so rows land between the grid's statements. None
    // of them is late, so the grid never reads the window again.
    TF_ProducaoAutomatizada& tela = telaComJanelaCheia(600000, 150);

    std::atomic<bool> parar{false};
    std::atomic<int> gravadas{0};
    std::thread outraEstacao([&] {
        auto outro = server::ErpServer::open(servidor_->options());
        if (!outro.ok()) {
            return;
        }
        platform::db::Connection conexao(QStringLiteral("OutraEstacao"));
        conexao.attach(outro.value()->handle());
        for (qint64 id = 600200; !parar; ++id) {
            inserir(conexao, id, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
                    QStringLiteral("sysdate"), QStringLiteral("Nova %1").arg(id));
            ++gravadas;
        }
    });
    // The other station is under way before the grid reads.
    for (int espera = 0; gravadas == 0 && espera < 1000; ++espera) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The rows a reading takes beyond those committed since the previous reading began.
    int alemDasNovas = 0;
    int inicioAnterior = gravadas;
    for (int caixa = 0; caixa < 40 || (gravadas < 60 && caixa < 5000); ++caixa) {
        const int inicio = gravadas;
        tela.atualizarGrade();
        alemDasNovas =
            std::max(alemDasNovas, tela.linhasLidasNaAtualizacao() - (gravadas - inicioAnterior));
        inicioAnterior = inicio;
    }
    parar = true;
    outraEstacao.join();
    ASSERT_GE(gravadas, 60);
    EXPECT_LT(alemDasNovas, 100) << "the window of 150 rows was read again";
    tela.atualizarGrade();
    EXPECT_EQ(linhas(*tela.modeloGrade), recarga(tela));
}

TEST_F(GradeIncremental, QuemRolouParaLinhasAntigasContinuaVendoAsMesmas) {
    for (int i = 0; i < 200; ++i) {
        inserir(*conexao_, 800000 + i, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
                QStringLiteral("sysdate"), QStringLiteral("Antiga %1").arg(i));
    }
    TF_ProducaoAutomatizada& tela = abrirTela();
    tela.resize(1024, 700);
    ASSERT_TRUE(tela.selecionarLinha(kLinha));
    tela.btnatualizarClick();
    teste_estacao::assentar();
    QTableView& grade = *tela.cxGrid1DBTableView1;

    // At the top the operator sees the newest rows arrive.
    avancar(5);
    inserir(*conexao_, 800500, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
            QStringLiteral("sysdate"), QStringLiteral("Nova 1"));
    tela.atualizarGrade();
    teste_estacao::assentar();
    EXPECT_EQ(tela.modeloGrade->idLinha(grade.rowAt(0)), 800500);

    // Scrolled down, the same rows stay in view while three rows arrive above them.
    grade.scrollTo(tela.modeloGrade->index(120, 0), QAbstractItemView::PositionAtTop);
    teste_estacao::assentar();
    const qint64 vista = tela.modeloGrade->idLinha(grade.rowAt(0));
    ASSERT_GT(grade.verticalScrollBar()->value(), 0);
    avancar(5);
    for (int i = 1; i <= 3; ++i) {
        inserir(*conexao_, 800500 + i, kLinha, QStringLiteral("null"), QStringLiteral("null"), 1,
                QStringLiteral("sysdate"), QStringLiteral("Nova %1").arg(i + 1));
    }
    tela.atualizarGrade();
    teste_estacao::assentar();
    EXPECT_EQ(tela.modeloGrade->idLinha(grade.rowAt(0)), vista);
    EXPECT_EQ(tela.modeloGrade->idLinha(0), 800503);
}

}  // namespace
