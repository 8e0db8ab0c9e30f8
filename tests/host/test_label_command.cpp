// erp-host label as a process: a printer file drawn beside itself, a booked box of the demo
// plant composed from its layout without printing, and the command lines it refuses.
#include "host/ServerSession.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "server/ErpServer.h"
#include "tests/host/HostProcess.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using host_test::erpHost;

// Counts the pixels whose gray level is below 128. A solid 100 by 50 box on a light label gives
// 5000.
int pixelsEscuros(const QImage& imagem) {
    int n = 0;
    for (int y = 0; y < imagem.height(); ++y) {
        for (int x = 0; x < imagem.width(); ++x) {
            n += qGray(imagem.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return n;
}

TEST(LabelCommand, DrawsAPrinterFileBesideItAndListsWhatItRefused) {
    QTemporaryDir dir;
    const QString prn = dir.filePath(QStringLiteral("job-0001.prn"));
    QFile f(prn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file holds two labels. The first is 400 by 200 dots with a box whose 50-dot border fills
    // its 100 by 50 area, plus an unknown ^ZZ command. The second is an empty 300 by 100 label.
    f.write("^XA^PW400^LL200^FO50,50^GB100,50,50^FS^ZZ1^XZ\n^XA^PW300^LL100^XZ");
    f.close();
    // Output names come from the input: job-0001.png for the first label, job-0001-2.png for the
    // second, and job-0001.txt beside them.
    const auto run = erpHost({QStringLiteral("label"), prn});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString png = dir.filePath(QStringLiteral("job-0001.png"));
    EXPECT_TRUE(run.out.contains(png)) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("not drawn: 1: ^ZZ"))) << run.out.toStdString();
    const QImage primeira(png);
    EXPECT_EQ(primeira.size(), QSize(400, 200));
    // Only the filled box is dark, so 100 times 50 pixels are counted.
    EXPECT_EQ(pixelsEscuros(primeira), 100 * 50);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("job-0001-2.png"))).size(), QSize(300, 100));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("job-0001.txt"))));

    const QString outro = dir.filePath(QStringLiteral("grande.png"));
    // The -o option names the image, and --dpi 600 must leave the size in dots unchanged.
    const auto a600 = erpHost({QStringLiteral("label"), prn, QStringLiteral("--dpi"),
                               QStringLiteral("600"), QStringLiteral("-o"), outro});
    ASSERT_EQ(a600.exitCode, 0) << a600.err.toStdString();
    EXPECT_EQ(QImage(outro).size(), QSize(400, 200));  // ^PW and ^LL are dots at any dpi
}

TEST(LabelCommand, ComposesABookedBoxFromItsLayoutWithoutPrinting) {
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("dados"));
    ASSERT_EQ(erpHost({QStringLiteral("demo"), QStringLiteral("--data"), data,
                       QStringLiteral("--station"), QStringLiteral("ESTACAO01")})
                  .exitCode,
              0);
    QString caixa;
    QString usadoAntes;
    {
        auto opened =
            server::ErpServer::open(host::serverOptions(data, QStringLiteral("OPERADOR")));
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        platform::db::Connection c(QStringLiteral("teste_label"));
        c.attach(opened.value()->handle());
        platform::db::Query q(c);
        // The smallest box number in the entry lots is used, and the test needs it to be
        // non-empty.
        q.setSql(QStringLiteral("SELECT MIN(NUMERO_CAIXA) FROM KORVA_PCP.LOTE_ENTRADA"));
        q.open();
        caixa = q.field(0).asString();
        // A null use date reads as "-", so the before and after values compare as plain strings.
        q.setSql(
            QStringLiteral("SELECT NVL(TO_CHAR(DATA_UTILIZACAO, 'DD/MM/YYYY HH24:MI:SS'), '-') "
                           "FROM KORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1"));
        q.open();
        usadoAntes = q.field(0).asString();
        c.detach();
    }
    ASSERT_FALSE(caixa.isEmpty());
    const QString png = dir.filePath(QStringLiteral("caixa.png"));
    const auto run = erpHost({QStringLiteral("label"), QStringLiteral("--data"), data,
                              QStringLiteral("--layout"), QStringLiteral("1"),
                              QStringLiteral("--box"), caixa, QStringLiteral("--station"),
                              QStringLiteral("ESTACAO01"), QStringLiteral("-o"), png});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("not drawn"))) << run.out.toStdString();
    const QImage imagem(png);
    EXPECT_EQ(imagem.width(), 812);  // the demo layout's ^PW at the station's 203 dpi
    // More than 1000 dark pixels shows that the layout's fields were drawn with the box's data.
    EXPECT_GT(pixelsEscuros(imagem), 1000);

    // Composing is not printing: the layout's use is not stamped.
    auto opened = server::ErpServer::open(host::serverOptions(data, QStringLiteral("OPERADOR")));
    ASSERT_TRUE(opened.ok());
    platform::db::Connection c(QStringLiteral("teste_label2"));
    c.attach(opened.value()->handle());
    platform::db::Query q(c);
    q.setSql(
        QStringLiteral("SELECT NVL(TO_CHAR(DATA_UTILIZACAO, 'DD/MM/YYYY HH24:MI:SS'), '-') "
                       "FROM KORVA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1"));
    q.open();
    EXPECT_EQ(q.field(0).asString(), usadoAntes);
    c.detach();
}

TEST(LabelCommand, RefusesCommandLinesItDoesNotUnderstand) {
    const struct {
        QStringList args;
        int code;
    } casos[] = {
        {{QStringLiteral("label")}, 2},
        {{QStringLiteral("label"), QStringLiteral("x.prn"), QStringLiteral("--dpi"),
          QStringLiteral("150")},
         2},
        {{QStringLiteral("label"), QStringLiteral("--layout"), QStringLiteral("1")}, 2},
        {{QStringLiteral("label"), QStringLiteral("/nonexistent/x.prn")}, 1},
    };
    // Usage errors end with exit code 2 and an unreadable printer file with exit code 1, and every
    // case writes something to stderr.
    for (const auto& c : casos) {
        const auto run = erpHost(c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
}

}  // namespace
