// The bounds of a label layout: its statement only reads, and the rows of one box's labels, the
// size of a label and the time of the statement are bounded, each reported with a message that
// names the layout; placeholders inside values are not expanded again.

#include "labels/LimitesLayout.h"
#include "tests/labels/EtiquetasFixture.h"

#include <QElapsedTimer>

namespace {

constexpr int kLayout = 80;

TEtiqueta etiquetaCaixa(const QString& porta, double layout) {
    TEtiqueta etq;
    etq.numeroCaixa = QStringLiteral("00000001001");
    etq.idLinhaProducao = 1;
    etq.idLayoutImpressao = layout;
    etq.portaImpressora = porta;
    return etq;
}

// The numbers 0 to 10^fatores - 1 below `ate`, one per row, in a column N.
QString numeros(int fatores, int ate) {
    const QString digitos = QStringLiteral(
        "(SELECT 0 D FROM DUAL UNION ALL SELECT 1 FROM DUAL UNION ALL SELECT 2 FROM DUAL UNION "
        "ALL SELECT 3 FROM DUAL UNION ALL SELECT 4 FROM DUAL UNION ALL SELECT 5 FROM DUAL UNION "
        "ALL SELECT 6 FROM DUAL UNION ALL SELECT 7 FROM DUAL UNION ALL SELECT 8 FROM DUAL UNION "
        "ALL SELECT 9 FROM DUAL)");
    QStringList tabelas;
    QStringList termos;
    int peso = 1;
    for (int f = 0; f < fatores; ++f) {
        tabelas << digitos + QStringLiteral(" T%1").arg(f);
        termos << QStringLiteral("T%1.D * %2").arg(f).arg(peso);
        peso *= 10;
    }
    const QString n = termos.join(QStringLiteral(" + "));
    return QStringLiteral("SELECT %1 N FROM %2 WHERE %1 < %3")
        .arg(n, tabelas.join(QStringLiteral(", ")))
        .arg(ate);
}

}  // namespace

class LimitesTeste : public EtiquetasTeste {
protected:
    void SetUp() override {
        EtiquetasTeste::SetUp();
        TLimitesLayout limites;
        limites.linhas = 5;
        limites.caracteres = 2000;
        limites.tempoMs = 20000;
        DefinirLimitesLayout(limites);
    }

    // Prints one job with the layout and returns the one message it showed (size 20, with the
    // error sound), or "<n messages>".
    QString mensagemDe(int layout) {
        mensagens_.clear();
        imprimir(etiquetaCaixa(portaTcp(), layout));
        const auto m = mensagens();
        if (m.size() != 1) {
            return QStringLiteral("<%1 messages>").arg(m.size());
        }
        EXPECT_EQ(m[0].tamanho, 20);
        EXPECT_TRUE(m[0].som);
        return m[0].texto;
    }
};

// A layout statement that would change data is refused with a message naming the layout, and
// changes nothing; the label is not printed.
TEST_F(LimitesTeste, LayoutStatementsOnlyRead) {
    const char* const comandos[] = {
        "UPDATE KORVA_PCP.LINHA_PRODUCAO SET DESCRICAO = 'ALTERADA' WHERE ID_LINHA_PRODUCAO = 1 "
        "AND :NUMERO_CAIXA IS NOT NULL",
        "DELETE FROM KORVA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = 1",
        "INSERT INTO KORVA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, DESCRICAO) VALUES (99, 'X')",
        "BEGIN UPDATE KORVA_PCP.LINHA_PRODUCAO SET DESCRICAO = 'ALTERADA' WHERE "
        "ID_LINHA_PRODUCAO = 1; END;",
    };
    const auto linhas = [this] {
        return valor(QStringLiteral("SELECT COUNT(*) || '/' || (SELECT DESCRICAO FROM "
                                    "KORVA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = 1) "
                                    "FROM KORVA_PCP.LINHA_PRODUCAO"))
            .asString();
    };
    const QString antes = linhas();
    int layout = kLayout;
    for (const char* comando : comandos) {
        inserirLayout(layout, QString::fromLatin1(comando), QStringLiteral("^XA<<N>>^XZ"));
        EXPECT_EQ(mensagemDe(layout),
                  QStringLiteral("O Comando SQL do Layout Etiqueta (%1) altera dados. O comando de "
                                 "um layout só pode consultar. Por favor verifique.")
                      .arg(layout))
            << comando;
        EXPECT_FALSE(ultimaImpressa_) << comando;
        ++layout;
    }
    EXPECT_EQ(linhas(), antes);
    EXPECT_FALSE(impressora_->waitForJobs(1, 200));

    // The station's own statements still write afterwards.
    EXPECT_EQ(executar(QStringLiteral("UPDATE KORVA_PCP.LINHA_PRODUCAO SET DESCRICAO = DESCRICAO "
                                      "WHERE ID_LINHA_PRODUCAO = 1")),
              1);
}

// The rows of one box's labels are bounded: up to the bound each row prints, beyond it nothing
// prints and the operator is told; a statement without rows is no silent success either.
TEST_F(LimitesTeste, RowsOfOneBoxAreBounded) {
    inserirLayout(kLayout, numeros(1, 5), QStringLiteral("^XA<<N>>^XZ"));
    inserirLayout(kLayout + 1, numeros(1, 6), QStringLiteral("^XA<<N>>^XZ"));
    inserirLayout(kLayout + 2, numeros(4, 10000), QStringLiteral("^XA<<N>>^XZ"));
    inserirLayout(kLayout + 3, numeros(1, 0), QStringLiteral("^XA<<N>>^XZ"));

    imprimir(etiquetaCaixa(portaTcp(), kLayout));
    EXPECT_TRUE(ultimaImpressa_);
    ASSERT_TRUE(impressora_->waitForJobs(5, 5000));

    for (int layout : {kLayout + 1, kLayout + 2}) {
        EXPECT_EQ(mensagemDe(layout),
                  QStringLiteral("O Comando SQL do Layout Etiqueta (%1) retornou mais de 5 linhas, "
                                 "o limite de etiquetas de uma caixa. Por favor verifique.")
                      .arg(layout));
        EXPECT_FALSE(ultimaImpressa_);
    }
    EXPECT_EQ(mensagemDe(kLayout + 3),
              QStringLiteral("O Comando SQL do Layout Etiqueta (%1) não retornou nenhuma linha. "
                             "Nenhuma etiqueta foi impressa. Por favor verifique.")
                  .arg(kLayout + 3));
    EXPECT_FALSE(ultimaImpressa_);
    EXPECT_FALSE(impressora_->waitForJobs(6, 200));
}

// A statement that runs past its time is cancelled at the bound.
TEST_F(LimitesTeste, SlowStatementIsCancelled) {
    TLimitesLayout limites = LimitesLayout();
    limites.tempoMs = 300;
    DefinirLimitesLayout(limites);
    inserirLayout(
        kLayout,
        QStringLiteral("SELECT COUNT(*) N FROM (") + numeros(8, 100000000) + QStringLiteral(")"),
        QStringLiteral("^XA<<N>>^XZ"));
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(mensagemDe(kLayout),
              QStringLiteral("O Comando SQL do Layout Etiqueta (%1) passou do limite de 300 ms e "
                             "foi cancelado. Por favor verifique.")
                  .arg(kLayout));
    EXPECT_LT(relogio.elapsed(), 5000);
    EXPECT_FALSE(ultimaImpressa_);
    // The session is whole again: the next layout prints.
    imprimir(etiquetaCaixa(portaTcp(), server::demo::kLayoutCaixaZpl));
    EXPECT_TRUE(ultimaImpressa_);
}

// A label beyond the size bound, by its values or by its template, is not sent.
TEST_F(LimitesTeste, LabelSizeIsBounded) {
    inserirLayout(kLayout, QStringLiteral("SELECT RPAD('X', 1990, 'X') N FROM DUAL"),
                  QStringLiteral("^XA<<N>>^XZ"));
    inserirLayout(kLayout + 1, QStringLiteral("SELECT RPAD('X', 1000, 'X') N FROM DUAL"),
                  QStringLiteral("^XA<<N>><<N>>^XZ"));
    inserirLayout(kLayout + 2, QStringLiteral("SELECT 1 N FROM DUAL"),
                  QStringLiteral("^XA") + QString(2000, u'A') + QStringLiteral("^XZ"));
    imprimir(etiquetaCaixa(portaTcp(), kLayout));
    EXPECT_TRUE(ultimaImpressa_);
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    for (int layout : {kLayout + 1, kLayout + 2}) {
        EXPECT_EQ(mensagemDe(layout),
                  QStringLiteral("A etiqueta do Layout Etiqueta (%1) passa de 2000 caracteres. Por "
                                 "favor verifique.")
                      .arg(layout));
        EXPECT_FALSE(ultimaImpressa_);
    }
    EXPECT_FALSE(impressora_->waitForJobs(2, 200));
}

// Placeholders that a value brings along print as they stand: a label grows by each value once,
// never by values inside values.
TEST_F(LimitesTeste, PlaceholdersInsideValuesAreNotExpanded) {
    inserirLayout(kLayout,
                  QStringLiteral("SELECT '<<B>><<B>><<B>>' A, '<<C>><<C>><<C>>' B, "
                                 "'<<D>><<D>><<D>>' C, 'x' D FROM DUAL"),
                  QStringLiteral("^XA<<A>>|<<B>>|<<D>>^XZ"));
    imprimir(etiquetaCaixa(portaTcp(), kLayout));
    EXPECT_TRUE(mensagens().empty()) << mensagens()[0].texto.toStdString();
    ASSERT_TRUE(impressora_->waitForJobs(1, 5000));
    EXPECT_EQ(trabalhos().last(), QByteArray("^XA<<B>><<B>><<B>>|<<C>><<C>><<C>>|x^XZ\r\n"));
}
