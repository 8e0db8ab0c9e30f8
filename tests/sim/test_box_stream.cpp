// The box stream drawn from a demo plant's pre-labels, and the texts each kind of line gets.

#include "server/DemoPlant.h"
#include "server/ErpServer.h"
#include "server/SqlExec.h"
#include "sim/BoxStream.h"
#include "sim/ErpLink.h"
#include "sim/LineFeeder.h"
#include "sim/PackerSimulator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Test fixture: creates a data folder in a temporary directory, opens it as the demo operator,
// seeds the demo plant, and then lets each test open BoxStreams on that folder by line number.
// open() records a failed open with EXPECT and returns nullptr, so tests ASSERT on the pointer
// before using it. The tests check that one seed gives one sequence of boxes, that each box kind
// carries its expected error, how pre-labels run out or get printed, and which lines are refused.
class BoxStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.filePath(QStringLiteral("dados"));
        server::ErpServerOptions options;
        options.dataFolder = folder_;
        options.user = QString::fromLatin1(server::kDemoOperator);
        auto opened = server::ErpServer::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
        server::seedDemoPlant(opened.value()->connection(), QStringLiteral("ESTACAO01"));
    }

    // A failed open is recorded as a test failure and yields nullptr instead of ending the test.
    std::unique_ptr<sim::BoxStream> open(int line, sim::BoxStreamOptions options = {}) {
        auto stream = sim::BoxStream::open(folder_, line, options);
        EXPECT_TRUE(stream.ok()) << stream.error().toStdString();
        return stream ? std::move(stream).value() : nullptr;
    }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(BoxStreamTest, SameSeedSameBoxesAndEachKindExpectsItsOutcome) {
    sim::BoxStreamOptions options;
    options.seed = 7;
    options.mix = {40, 12, 12, 12, 12, 12};
    // Two streams on one line with one seed must give the same boxes, one by one.
    auto a = open(3, options);
    auto b = open(3, options);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind(), sim::LineKind::Conveyor);
    std::map<sim::BoxKind, int> seen;
    QString previous;
    for (int n = 0; n < 30; ++n) {
        const auto x = a->next();
        const auto y = b->next();
        ASSERT_TRUE(x.ok() && y.ok()) << x.error().toStdString();
        EXPECT_EQ(x->describe(), y->describe());
        ++seen[x->kind];
        const int expected = x->expectedError;
        switch (x->kind) {
            case sim::BoxKind::Good:
                EXPECT_EQ(expected, 0);
                break;
            case sim::BoxKind::Reused:
                // Only pre-labels booked by the plant's history can be reused here.
                EXPECT_EQ(expected, 5);
                // preLabelId % 100000 is the pre-label's number within its line: 300004 gives 4,
                // one of the first five.
                EXPECT_LE(x->preLabelId % 100000, 5);
                break;
            case sim::BoxKind::WeightOutOfRange:
                EXPECT_EQ(expected, 8);
                EXPECT_LT(x->grams, 100000);  // the carcass item starts at 100 kg
                break;
            case sim::BoxKind::UnknownPreLabel:
                EXPECT_EQ(expected, 4);
                // The number is above 40, past the line's 40 pre-labels, so it matches none of
                // them.
                EXPECT_GT(x->preLabelId % 100000, 40);
                break;
            case sim::BoxKind::ControllerError:
                // Expected error is 23 plus the text's last digit: a text ending in 1 expects 24,
                // one ending in 3 expects 26.
                EXPECT_EQ(expected, 24 + x->controllerText.back().digitValue() - 1);
                break;
            case sim::BoxKind::Sample:
                ADD_FAILURE() << "line 3 has no sample pre-label";
                break;
        }
        const auto text = sim::boxText(a->kind(), x.value());
        ASSERT_TRUE(text.ok());
        // Consecutive texts from one stream must differ, since a repeated text would be dropped.
        EXPECT_NE(text.value(), previous) << "a controller drops a text equal to the last";
        previous = text.value();
    }
    EXPECT_GT(seen[sim::BoxKind::Good], 0);
    EXPECT_GT(seen[sim::BoxKind::ControllerError], 0);
}

TEST_F(BoxStreamTest, SerialLineOffersItsUncollectedSampleAndNoControllerErrors) {
    sim::BoxStreamOptions options;
    options.mix = {0, 0, 0, 0, 1, 1};
    auto stream = open(4, options);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->printsErrorLabels());
    const auto box = stream->next();
    ASSERT_TRUE(box.ok());
    // Box 12 of the serial line is marked as a sample nobody collected, and so is box 1, the
    // sample its separation lot took.
    EXPECT_EQ(box->kind, sim::BoxKind::Sample);
    EXPECT_TRUE(box->preLabelId == 400012 || box->preLabelId == 400001) << box->preLabelId;
    EXPECT_EQ(box->expectedError, 18);
    EXPECT_EQ(sim::boxText(sim::LineKind::Serial, box.value()).value().size(), 25);
}

TEST_F(BoxStreamTest, FreshPreLabelsRunOutUnlessMoreMayBePrinted) {
    // Seed 1, only good boxes, and false for printing: no pre-labels beyond those that exist.
    auto stream = open(1, {1, sim::BoxMix::onlyGood(), false});
    ASSERT_TRUE(stream);
    std::set<qint64> used;
    for (int n = 0; n < 35; ++n) {  // 40 pre-labels, 5 booked by the history
        const auto box = stream->next();
        ASSERT_TRUE(box.ok()) << n;
        EXPECT_TRUE(used.insert(box->preLabelId).second);
        EXPECT_GE(box->grams, 18000);
        EXPECT_LE(box->grams, 23000);
    }
    // Once the 35 unbooked pre-labels are used, the next draw fails.
    EXPECT_FALSE(stream->next().ok());

    auto printing = open(2, {1, sim::BoxMix::onlyGood(), true});
    ASSERT_TRUE(printing);
    for (int n = 0; n < 60; ++n) {
        const auto box = printing->next();
        ASSERT_TRUE(box.ok()) << box.error().toStdString();
        // The packer reads the pre-label's code: printed ones carry theirs too.
        const auto text = sim::boxText(sim::LineKind::Packer, box.value());
        ASSERT_TRUE(text.ok()) << text.error().toStdString();
        // Characters 2 to 8 of the packer text hold the seven-character pre-label code.
        EXPECT_EQ(text.value().mid(2, 7), box->preLabelCode);
    }
}

// A long run keeps only the newest booked pre-labels to draw reused boxes from, and an
// unknown pre-label is never one that exists, also among those it no longer keeps.
TEST_F(BoxStreamTest, ALongRunDrawsFromTheNewestBookedAndNeverAnExistingUnknown) {
    auto printing = open(2, {1, sim::BoxMix::onlyGood(), true});
    ASSERT_TRUE(printing);
    for (int n = 0; n < 320; ++n) {
        ASSERT_TRUE(printing->next().ok()) << n;
    }
    printing.reset();
    auto link = sim::ErpLink::open(
        {sim::ErpPlace{folder_, {}}, QString::fromLatin1(server::kDemoOperator)});
    ASSERT_TRUE(link.ok()) << link.error().toStdString();
    // Every pre-label of the line booked, as a station would leave them.
    link.value()->execute(QStringLiteral(
        "INSERT INTO KORVA_PCP.PRODUCAO_AUTOMATICA (ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO, "
        "ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_CRIACAO, MENSAGEM_ERRO, ORIGEM_AUTOMATICA) "
        "SELECT 900000 + ID_PRE_ETIQUETA, 2, ID_PRE_ETIQUETA, (SELECT MIN(ID_LOTE_ENTRADA) FROM "
        "KORVA_PCP.LOTE_ENTRADA), SYSDATE, 'Gerado Lote Entrada', 1 FROM KORVA_PCP.PRE_ETIQUETA "
        "pe WHERE ID_LINHA_PRODUCAO = 2 AND NOT EXISTS (SELECT 1 FROM "
        "KORVA_PCP.PRODUCAO_AUTOMATICA pa WHERE pa.ID_PRE_ETIQUETA = pe.ID_PRE_ETIQUETA AND "
        "pa.ID_LOTE_ENTRADA IS NOT NULL)"));
    const qint64 newest = link.value()
                              ->scalar(QStringLiteral("SELECT MAX(ID_PRE_ETIQUETA) FROM "
                                                      "KORVA_PCP.PRE_ETIQUETA WHERE "
                                                      "ID_LINHA_PRODUCAO = 2"))
                              .asInteger();
    ASSERT_GT(newest, 200300);

    sim::BoxStreamOptions options;
    options.mix = {0, 1, 0, 1, 0, 0};
    auto stream = open(2, options);
    ASSERT_TRUE(stream);
    int reused = 0;
    for (int n = 0; n < 40; ++n) {
        const auto box = stream->next();
        ASSERT_TRUE(box.ok()) << box.error().toStdString();
        if (box->kind == sim::BoxKind::Reused) {
            ++reused;
            // Reused ids must lie above newest - 256: with newest at 200320, only 200065 and
            // above.
            EXPECT_GT(box->preLabelId, newest - 256);
        } else {
            // Any box that was not reused must carry an id found in no row, old or new.
            EXPECT_EQ(
                link.value()
                    ->scalar(QStringLiteral("SELECT COUNT(*) FROM KORVA_PCP.PRE_ETIQUETA "
                                            "WHERE ID_PRE_ETIQUETA = :id"),
                             {{QStringLiteral("id"), platform::db::Value::fromFloat(
                                                         static_cast<double>(box->preLabelId))}})
                    .asInteger(),
                0);
        }
    }
    EXPECT_GT(reused, 0);
}

TEST_F(BoxStreamTest, RefusesLinesThatTakeNoBoxes) {
    EXPECT_FALSE(sim::BoxStream::open(folder_, 5, {}).ok());  // manual line
    EXPECT_FALSE(sim::BoxStream::open(folder_, 77, {}).ok());
    EXPECT_FALSE(sim::BoxStream::open(dir_.filePath(QStringLiteral("none")), 1, {}).ok());
}

}  // namespace
