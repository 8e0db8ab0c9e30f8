#pragma once

// A line of the demo plant run end to end by the line runner: the module loaded as the ERP
// loads it, the line's simulators and the printer simulator in this process, a stream of mixed
// boxes. The checks read the data folder, the simulators' records and the station's grid as a
// plant would.

#include "host/LineCommand.h"
#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"
#include "sim/LineFeeder.h"
#include "sim/ScaleFrames.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <vector>

namespace e2e {

inline const QColor kVermelho(255, 117, 117);  // general errors
inline const QColor kAmarelo(255, 255, 128);   // a box already booked (ERROR_0005)
inline const QString kGerado = QStringLiteral("Gerado Lote Entrada");

// One row of the station's grid as the operator sees it.
struct LinhaGrade {
    QString mensagem;
    QColor cor;  // the colour most of the row's first cell shows
};

// A stored outcome row.
struct Saida {
    double id = 0;
    double preEtiqueta = 0;
    double loteEntrada = 0;
    QString mensagem;
    QString leitura;
};

// The rows, one a line, for a failure message that shows which row is too many or missing.
inline std::string descrever(const std::vector<Saida>& linhas) {
    QString texto;
    for (const Saida& s : linhas) {
        texto += QStringLiteral("%1 %2 %3 [%4]\n")
                     .arg(s.id, 0, 'f', 0)
                     .arg(s.preEtiqueta, 0, 'f', 0)
                     .arg(s.mensagem, s.leitura);
    }
    return texto.toStdString();
}

class LinhaE2E : public ::testing::Test {
protected:
    static constexpr const char* kEstacao = "E2E01";

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("KORVA_SETTINGS", dir_.filePath(QStringLiteral("korva.ini")).toLocal8Bit());
        {
            // A loaded test machine may take longer than the OPC library's half second for
            // a Modbus answer of the in-process PLC; these tests are about the cycle, not the
            // PLC's speed (the library's time-outs have tests of their own).
            QFile ini(dir_.filePath(QStringLiteral("korva.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[opc]\nresponse_timeout_ms=5000\n");
        }
        qputenv("TMPDIR", dir_.path().toLocal8Bit());
        options_.folder = dir_.filePath(QStringLiteral("dados"));
        server::ErpServerOptions o;
        o.dataFolder = options_.folder;
        o.user = QString::fromLatin1(server::kDemoOperator);
        auto opened = server::ErpServer::open(o);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server_ = std::move(opened).value();
        server::seedDemoPlant(server_->connection(), QString::fromLatin1(kEstacao));
        primeiraSaida_ = escalar(QStringLiteral(
            "SELECT coalesce(max(ID_PRODUCAO_AUTOMATICA), 0) FROM KORVA_PCP.PRODUCAO_AUTOMATICA"));
        primeiroLote_ = escalar(
            QStringLiteral("SELECT coalesce(max(ID_LOTE_ENTRADA), 0) FROM KORVA_PCP.LOTE_ENTRADA"));
        options_.station = QString::fromLatin1(kEstacao);
        options_.module = QStringLiteral(KORVA_MODULE_PATH);
        options_.freePorts = true;
        options_.printerPort = 0;
        options_.labelsFolder = dir_.filePath(QStringLiteral("etiquetas"));
        // The label job's 800 ms pause and the line's weighing window are shortened so that a
        // stream takes seconds; the cycle is the same.
        options_.labelPauseMs = 20;
        options_.stream.mix = {45, 11, 11, 11, 11, 11};
    }

    void TearDown() override {
        server_.reset();
        qunsetenv("KORVA_SETTINGS");
        qunsetenv("TMPDIR");
    }

    // Runs the stream; the grid and a picture of the screen are taken before the station stops.
    host::LineRunSummary correr(int linha, int caixas, quint64 semente) {
        options_.line = linha;
        options_.boxes = caixas;
        options_.stream.seed = semente;
        QString log;
        QTextStream saidaLog(&log);
        host::LineRunHooks hooks;
        hooks.afterStream = [&](QWidget& tela) { olharTela(tela, linha); };
        auto resumo = host::runLine(options_, saidaLog, hooks);
        saidaLog.flush();
        EXPECT_TRUE(resumo.ok()) << resumo.error().toStdString() << "\n" << log.toStdString();
        if (!resumo) {
            return {};
        }
        QString texto;
        QTextStream impresso(&texto);
        host::printSummary(resumo.value(), impresso);
        impresso.flush();
        std::cout << log.toStdString() << texto.toStdString();
        for (const host::BoxResult& b : resumo.value().boxes) {
            EXPECT_TRUE(b.asExpected)
                << b.box.describe().toStdString() << ": " << b.message.toStdString();
        }
        EXPECT_EQ(static_cast<int>(resumo.value().boxes.size()), caixas);
        EXPECT_EQ(resumo.value().unexpected, 0);
        EXPECT_TRUE(resumo.value().dialogs.isEmpty())
            << resumo.value().dialogs.join(QStringLiteral(" | ")).toStdString();
        return resumo.value();
    }

    // The rows the stream wrote, oldest first.
    std::vector<Saida> saidas() {
        std::vector<Saida> lista;
        for (const auto& r : sql().query(
                 QStringLiteral("SELECT ID_PRODUCAO_AUTOMATICA, ID_PRE_ETIQUETA, "
                                "ID_LOTE_ENTRADA, MENSAGEM_ERRO, STRING_PLC FROM "
                                "KORVA_PCP.PRODUCAO_AUTOMATICA WHERE ID_PRODUCAO_AUTOMATICA > ? "
                                "ORDER BY ID_PRODUCAO_AUTOMATICA"),
                 {platform::db::Value::fromFloat(primeiraSaida_)})) {
            lista.push_back({r[0].asFloat(), r[1].isNull() ? 0 : r[1].asFloat(),
                             r[2].isNull() ? 0 : r[2].asFloat(), r[3].asString(), r[4].asString()});
        }
        return lista;
    }

    // Checks what every line shares: one outcome row per box with its message and pre-label,
    // one entry lot per booked box on the line, a label per booked box (and per failed box
    // where the line prints error labels), and the grid's rows and colours.
    void conferirComum(const host::LineRunSummary& resumo, bool etiquetasDeErro) {
        const std::vector<Saida> linhas = saidas();
        ASSERT_EQ(linhas.size(), resumo.boxes.size()) << descrever(linhas);
        int reservadas = 0;
        int falhas = 0;
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            const host::BoxResult& caixa = resumo.boxes[i];
            const Saida& s = linhas[i];
            if (caixa.errorNumber == 0) {
                ++reservadas;
                EXPECT_EQ(s.mensagem, kGerado);
                EXPECT_GT(s.loteEntrada, primeiroLote_);
                EXPECT_EQ(s.preEtiqueta, static_cast<double>(caixa.box.preLabelId));
                // The entry lot carries the line, the box number and a net weight below the
                // gross weight the scale showed.
                const auto lote =
                    sql().query(QStringLiteral("SELECT ID_LINHA_PRODUCAO, NUMERO_CAIXA, PESO FROM "
                                               "KORVA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = ?"),
                                {platform::db::Value::fromFloat(s.loteEntrada)});
                ASSERT_EQ(lote.size(), 1u);
                EXPECT_EQ(lote[0][0].asInteger(), resumo.line);
                EXPECT_FALSE(lote[0][1].asString().isEmpty());
                EXPECT_GT(lote[0][2].asFloat(), 0);
                EXPECT_LT(lote[0][2].asFloat() * 1000, static_cast<double>(caixa.box.grams));
                numerosCaixa_ << lote[0][1].asString();
            } else {
                ++falhas;
                EXPECT_EQ(s.loteEntrada, 0);
                EXPECT_TRUE(s.mensagem.startsWith(
                    QStringLiteral("ERROR_%1: ").arg(caixa.errorNumber, 4, 10, QLatin1Char('0'))))
                    << s.mensagem.toStdString();
                EXPECT_EQ(s.mensagem, caixa.message);
            }
        }
        EXPECT_EQ(reservadas, resumo.booked);
        EXPECT_GT(reservadas, 0);
        EXPECT_GT(falhas, 0);
        EXPECT_EQ(escalar(QStringLiteral("SELECT count(*) FROM KORVA_PCP.LOTE_ENTRADA WHERE "
                                         "ID_LOTE_ENTRADA > %1")
                              .arg(primeiroLote_)),
                  reservadas);

        // Labels: one job per booked box carrying its box number, and error labels only where
        // the line asks for them.
        const QStringList jobs =
            QDir(options_.labelsFolder)
                .entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name);
        EXPECT_EQ(jobs.size(), reservadas + (etiquetasDeErro ? falhas : 0));
        EXPECT_EQ(resumo.labels, jobs.size());
        QByteArray todas;
        for (const QString& job : jobs) {
            QFile f(QDir(options_.labelsFolder).filePath(job));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray dados = f.readAll();
            // A ZPL label, or a record of the export layout the carcass item prints.
            EXPECT_TRUE(dados.contains("^XA") || dados.startsWith("CAIXA ")) << job.toStdString();
            todas += dados;
        }
        for (const QString& numero : numerosCaixa_) {
            EXPECT_TRUE(todas.contains(numero.toLatin1())) << numero.toStdString();
        }

        // The grid: the newest rows are the stream's, newest first, red for general errors,
        // yellow for a box already booked, the grid's own colour for a booked box.
        ASSERT_GE(grade_.size(), linhas.size());
        bool vermelha = false;
        bool amarela = false;
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            const Saida& s = linhas[linhas.size() - 1 - i];
            const LinhaGrade& g = grade_[i];
            EXPECT_EQ(g.mensagem, s.mensagem) << "grid row " << i;
            if (s.mensagem.startsWith(QStringLiteral("ERROR_0005"))) {
                EXPECT_EQ(g.cor, kAmarelo) << s.mensagem.toStdString();
                amarela = true;
            } else if (s.mensagem.startsWith(QStringLiteral("ERROR_"))) {
                EXPECT_EQ(g.cor, kVermelho) << s.mensagem.toStdString();
                vermelha = true;
            } else {
                EXPECT_NE(g.cor, kVermelho);
                EXPECT_NE(g.cor, kAmarelo);
            }
        }
        EXPECT_TRUE(vermelha);
        EXPECT_TRUE(amarela);
        EXPECT_FALSE(imagem_.isEmpty());
    }

    double escalar(const QString& consulta) { return sql().scalar(consulta).asFloat(); }
    server::SqlExec sql() const { return server::SqlExec(server_->handle()); }

    QTemporaryDir dir_;
    std::unique_ptr<server::ErpServer> server_;
    host::LineRunOptions options_;
    double primeiraSaida_ = 0;
    double primeiroLote_ = 0;
    std::vector<LinhaGrade> grade_;
    QStringList numerosCaixa_;
    QString imagem_;

private:
    // The colour most pixels of a cell show: the background under whatever text it holds.
    static QColor corDaCelula(const QImage& imagem, const QRect& celula) {
        QHash<QRgb, int> contagem;
        for (int y = celula.top() + 2; y < celula.bottom() - 1; ++y) {
            for (int x = celula.left() + 2; x < celula.right() - 1; ++x) {
                ++contagem[imagem.pixel(x, y)];
            }
        }
        QRgb melhor = 0;
        int vezes = -1;
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it) {
            if (it.value() > vezes) {
                melhor = it.key();
                vezes = it.value();
            }
        }
        return QColor(melhor);
    }

    void olharTela(QWidget& tela, int linha) {
        tela.resize(1400, 900);
        QApplication::processEvents();
        auto* grade = tela.findChild<QTableView*>(QStringLiteral("cxGrid1DBTableView1"));
        ASSERT_NE(grade, nullptr);
        QAbstractItemModel* modelo = grade->model();
        int colunaMensagem = -1;
        for (int c = 0; c < modelo->columnCount(); ++c) {
            if (modelo->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Mensagem")) {
                colunaMensagem = c;
            }
        }
        ASSERT_GE(colunaMensagem, 0);
        for (int r = 0; r < modelo->rowCount(); ++r) {
            const QModelIndex primeira = modelo->index(r, 0);
            grade->scrollTo(primeira);
            const QImage imagem = grade->viewport()->grab().toImage();
            grade_.push_back({modelo->data(modelo->index(r, colunaMensagem)).toString(),
                              corDaCelula(imagem, grade->visualRect(primeira))});
        }
        grade->scrollToTop();
        QApplication::processEvents();
        // A picture of the station after the stream, kept in the build folder.
        const QString pasta =
            QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../e2e"));
        QDir().mkpath(pasta);
        imagem_ = QDir(pasta).filePath(QStringLiteral("linha_%1.png").arg(linha));
        EXPECT_TRUE(tela.grab().save(imagem_));
        std::cout << "screenshot: " << QDir::cleanPath(imagem_).toStdString() << '\n';
    }
};

}  // namespace e2e
