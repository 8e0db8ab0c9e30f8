/*
 * Tests the scale parser TBalanca. ProcessarStringTest configures one parser per case, sets the
 * case's decimal separator globally and feeds it the case's frames in order. After each frame it
 * checks the weight, the stability and whether the frame was taken. State carried between frames
 * is therefore under test: the previous weight, repetition counts, protocol 2's run of equal
 * frames and the weighing indicator. Other tests check the defaults, the indicator's rewriting of
 * the weight position, that nonsense settings keep the weight finite, and geraStringLeitura's
 * assembly of TCP pieces into fixed-length frames after a start character.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "peripherals/Balanca.h"
#include "platform/system/NumberFormat.h"

namespace {

using peripherals::TBalanca;

// One frame and what the parser must report after it.
struct Passo {
    QString frame;
    // Expected Peso() after the frame; a refused frame keeps the value from before.
    double peso;
    bool estavel;
    // Expected StringProcessada(), which is false when the parser refused the frame.
    bool processada;
};

struct CasoBalanca {
    const char* nome;
    char separador;  // decimal separator in force
    // Applied to a fresh parser before the first frame.
    std::function<void(TBalanca&)> configurar;
    std::vector<Passo> passos;
};

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const CasoBalanca& c, std::ostream* os) {
    *os << c.nome;
}

class ProcessarStringTest : public ::testing::TestWithParam<CasoBalanca> {
protected:
    // The separator is global, so a case that sets the period must not leak it into the next case.
    void TearDown() override { platform::system::setDecimalSeparator(u','); }
};

TEST_P(ProcessarStringTest, ReportsEachFrame) {
    const CasoBalanca& caso = GetParam();
    platform::system::setDecimalSeparator(QChar(caso.separador));
    TBalanca balanca;
    caso.configurar(balanca);
    int n = 0;
    for (const Passo& p : caso.passos) {
        ++n;
        balanca.processarString(p.frame);
        EXPECT_DOUBLE_EQ(balanca.Peso(), p.peso) << "frame " << n << ": " << p.frame.toStdString();
        EXPECT_EQ(balanca.PesoEstavel(), p.estavel) << "frame " << n;
        EXPECT_EQ(balanca.StringProcessada(), p.processada) << "frame " << n;
    }
}

// Stability character "E" at position 1, a six-digit field with three implied decimals at 3.
void posicional(TBalanca& b) {
    // Positions count from 1. In "E 012500 kg" the "E" at 1 marks the weight stable and "012500"
    // at 3 to 8 reads 12.500.
    b.setPosicaoCaracterEstabilizacao(1);
    b.setCaracterPesoEstavel(QStringLiteral("E"));
    b.setPosicaoInicioPeso(3);
    b.setTamanhoPeso(6);
    b.setCasasDecimaisPeso(3);
    b.setUtilizaEstabilizacaoBalanca(1);
}

// Stability from repeated readings: `vezes` repetitions make a weight stable.
std::function<void(TBalanca&)> porRepeticao(std::int16_t vezes) {
    // Mode 0 judges stability by repetition. With vezes 3 the fourth equal frame is the first
    // stable one, and a changed weight starts the count again.
    return [vezes](TBalanca& b) {
        posicional(b);
        b.setUtilizaEstabilizacaoBalanca(0);
        b.setQuantidadeVerificacoesPeso(vezes);
    };
}

// The weight is read between brackets and taken only at the third equal frame in a row.
void protocolo2(TBalanca& b) {
    b.setProtocoloCapturaPeso(2);
    b.setUtilizaEstabilizacaoBalanca(1);
}

// Read by posicional as 12.5, stable.
const QString E12 = QStringLiteral("E 012500 kg");

INSTANTIATE_TEST_SUITE_P(
    Casos, ProcessarStringTest,
    ::testing::Values(
        CasoBalanca{"posicional_caracter_estabilidade",
                    ',',
                    posicional,
                    {{E12, 12.5, true, true},
                     {QStringLiteral("O 013000 kg"), 13.0, false, true},
                     {QStringLiteral("E 013000\r\n"), 13.0, true, true}}},
        CasoBalanca{"posicional_virgula_removida",
                    ',',
                    [](TBalanca& b) {
                        // A seven-character field with two decimals: "0012,50" and "001250 " both
                        // drop their comma or blank and read 12.50.
                        posicional(b);
                        b.setTamanhoPeso(7);
                        b.setCasasDecimaisPeso(2);
                    },
                    {{QStringLiteral("E 0012,50"), 12.5, true, true},
                     {QStringLiteral("E 001250 "), 12.5, true, true}}},
        // Two periods: the first is dropped, the second is the decimal point of the
        // conversion, which only the period separator reads.
        CasoBalanca{"posicional_dois_pontos_virgula",
                    ',',
                    [](TBalanca& b) {
                        // With no decimals "012500" reads 12500. "1.2.50" drops its first period,
                        // and under the comma separator the weight stays 12500 from the frame
                        // before.
                        posicional(b);
                        b.setCasasDecimaisPeso(0);
                    },
                    {{E12, 12500, true, true}, {QStringLiteral("E 1.2.50"), 12500, true, true}}},
        CasoBalanca{"posicional_dois_pontos_ponto",
                    '.',
                    [](TBalanca& b) {
                        // The same frames under the period separator: the remaining "12.50" reads
                        // 12.5.
                        posicional(b);
                        b.setCasasDecimaisPeso(0);
                    },
                    {{E12, 12500, true, true}, {QStringLiteral("E 1.2.50"), 12.5, true, true}}},
        CasoBalanca{"posicional_campo_recusado_repete_anterior",
                    ',',
                    porRepeticao(1),
                    {{E12, 12.5, false, true},
                     {QStringLiteral("E -01250"), 12.5, true, true},
                     {QStringLiteral("E 01A500"), 12.5, true, true},
                     {QStringLiteral("E 1,2,50"), 12.5, true, true},
                     {QStringLiteral("E 1.2.5."), 12.5, true, true},
                     {QStringLiteral("E"), 12.5, true, true}}},
        CasoBalanca{"estavel_na_quarta_repeticao",
                    ',',
                    porRepeticao(3),
                    {{E12, 12.5, false, true},
                     {E12, 12.5, false, true},
                     {E12, 12.5, false, true},
                     {E12, 12.5, true, true},
                     {QStringLiteral("E 012600"), 12.6, false, true}}},
        CasoBalanca{"zero_verificacoes_nunca_estavel",
                    ',',
                    porRepeticao(0),
                    {{E12, 12.5, false, true}, {E12, 12.5, false, true}}},
        CasoBalanca{"zero_verificacoes_com_prt1",
                    ',',
                    [](TBalanca& b) {
                        // Zero verifications never reach stability by repetition, but PRT1 makes
                        // the first frame stable.
                        porRepeticao(0)(b);
                        b.setUtilizaProtocoloPrt1(true);
                    },
                    {{E12, 12.5, true, true}}},
        CasoBalanca{"estabilizacao_2_nunca_estavel",
                    ',',
                    [](TBalanca& b) {
                        // Mode 2 never reports stable, even with one verification set.
                        posicional(b);
                        b.setUtilizaEstabilizacaoBalanca(2);
                        b.setQuantidadeVerificacoesPeso(1);
                    },
                    {{E12, 12.5, false, true}, {E12, 12.5, false, true}}},
        CasoBalanca{"estabilizacao_2_com_prt1",
                    ',',
                    [](TBalanca& b) {
                        // With PRT1 the frame counts as stable even though its stability character
                        // is "O".
                        posicional(b);
                        b.setUtilizaEstabilizacaoBalanca(2);
                        b.setUtilizaProtocoloPrt1(true);
                    },
                    {{QStringLiteral("O 012500"), 12.5, true, true}}},
        CasoBalanca{"caracter_estabilidade_fora_do_frame",
                    ',',
                    [](TBalanca& b) {
                        // Position 40 lies past the 11-character frame, so the weight is read and
                        // never reported stable.
                        posicional(b);
                        b.setPosicaoCaracterEstabilizacao(40);
                    },
                    {{E12, 12.5, false, true}}},
        // A frame one character short is refused with the previous weight and stability;
        // one character long is cut to the frame length.
        CasoBalanca{"portao_de_tamanho",
                    ',',
                    [](TBalanca& b) {
                        // 11 is the length of "E 012500 kg". The 10-character frame and the empty
                        // one are refused, while the 12-character frame is cut to 11 and read as
                        // 13.0 unstable.
                        posicional(b);
                        b.setTamanhoBuffer(11);
                    },
                    {{E12, 12.5, true, true},
                     {QStringLiteral("O 013000 k"), 12.5, true, false},
                     {QStringLiteral("O 013000 kgX"), 13.0, false, true},
                     {QStringLiteral(""), 13.0, false, false}}},
        CasoBalanca{"sem_portao_de_tamanho",
                    ',',
                    posicional,
                    {{QStringLiteral("E 0125"), 0.125, true, true}}},
        // Three equal frames in a row take a bracketed weight; "U" marks it unstable.
        CasoBalanca{"protocolo2_instavel_terceiro_frame",
                    ',',
                    protocolo2,
                    {{QStringLiteral("[U12.500]"), 0, false, false},
                     {QStringLiteral("[U12.500]"), 0, false, false},
                     {QStringLiteral("[U12.500]"), 12.5, false, true},
                     {QStringLiteral("[12.500]"), 12.5, true, true}}},
        CasoBalanca{"protocolo2_estavel_separador_ponto",
                    '.',
                    protocolo2,
                    {{QStringLiteral("[12.500]\r\n"), 0, true, false},
                     {QStringLiteral("[12.500]\r\n"), 0, true, false},
                     {QStringLiteral("[12.500]\r\n"), 12.5, true, true}}},
        CasoBalanca{"protocolo2_recusados",
                    ',',
                    protocolo2,
                    {{QStringLiteral("[12.500]"), 0, true, false},
                     {QStringLiteral("[12.500]"), 0, true, false},
                     {QStringLiteral("[12.500]"), 12.5, true, true},
                     {QStringLiteral("[12.500]"), 12.5, true, true},
                     {QStringLiteral("[12.5.0]"), 12.5, true, false},
                     {QStringLiteral("[[12.5]"), 12.5, true, false},
                     {QStringLiteral("[12.5U]"), 12.5, true, false},
                     {QStringLiteral("[UU12.5]"), 12.5, true, false}}},
        // With the decimal comma in force a comma reads too; with the period it does not.
        CasoBalanca{"protocolo2_virgula",
                    ',',
                    protocolo2,
                    {{QStringLiteral("[7,25]"), 0, true, false},
                     {QStringLiteral("[7,25]"), 0, true, false},
                     {QStringLiteral("[7,25]"), 7.25, true, true}}},
        CasoBalanca{"protocolo2_virgula_com_ponto_em_vigor",
                    '.',
                    protocolo2,
                    {{QStringLiteral("[7,25]"), 0, true, false},
                     {QStringLiteral("[7,25]"), 0, true, true},
                     {QStringLiteral("[7,25]"), 0, true, true}}},
        CasoBalanca{"protocolo2_frame_vazio_restaura",
                    ',',
                    protocolo2,
                    {{QStringLiteral("[]"), 0, false, true}}},
        CasoBalanca{"protocolo2_repeticao_sem_estabilizacao_por_caracter",
                    ',',
                    [](TBalanca& b) {
                        // Stability by repetition under protocol 2: the third equal frame gives
                        // the weight, but not as stable.
                        protocolo2(b);
                        b.setUtilizaEstabilizacaoBalanca(0);
                        b.setQuantidadeVerificacoesPeso(3);
                    },
                    {{QStringLiteral("[5.0]"), 0, false, false},
                     {QStringLiteral("[5.0]"), 0, false, false},
                     {QStringLiteral("[5.0]"), 5.0, false, true}}},
        // The indicator 0012 with its closing blank is a five-character field; the weight
        // follows it. A new indicator starts a weighing: weight 0, stable, taken.
        CasoBalanca{"indicador_de_pesagem",
                    ',',
                    [](TBalanca& b) {
                        // Send form 1 reads an indicator at position 1 and places the weight after
                        // it. In "0012 012500" the indicator with its blank is 5 characters, so
                        // the weight starts at 6.
                        b.setFormaEnvioPeso(1);
                        b.setPosicaoInicioIndicadorPesagem(1);
                        b.setTamanhoPeso(6);
                        b.setCasasDecimaisPeso(3);
                        b.setUtilizaEstabilizacaoBalanca(1);
                    },
                    {{QStringLiteral("0012 012500"), 0, true, true},
                     {QStringLiteral("0012 012500"), 12.5, true, true},
                     {QStringLiteral("0012 012600"), 12.6, true, true},
                     {QStringLiteral("0013 020000"), 0, true, true},
                     {QStringLiteral("0013 020000"), 20.0, true, true},
                     {QStringLiteral("00X3 020000"), 20.0, true, true}}}));

// Every setting and result starts at zero or empty.
TEST(Balanca, CreatedWithEverythingZero) {
    const TBalanca b;
    EXPECT_EQ(b.Peso(), 0);
    EXPECT_FALSE(b.PesoEstavel());
    EXPECT_FALSE(b.StringProcessada());
    EXPECT_EQ(b.ProtocoloCapturaPeso(), 0);
    EXPECT_EQ(b.TamanhoBuffer(), 0);
    EXPECT_EQ(b.FormaEnvioPeso(), 0);
    EXPECT_TRUE(b.CaracterPesoEstavel().isEmpty());
    EXPECT_TRUE(b.bufferRecebido().isEmpty());
}

// The indicator's length runs through the blank after it. "0012 " gives 5 and the weight at 6, and
// "12 " gives 3 and the weight at 4, where "000125" with no decimals reads 125. "0012" has no
// blank, so the length is 0 and the weight starts at 1.
TEST(Balanca, IndicatorRewritesWeightPositionFromEveryFrame) {
    TBalanca b;
    b.setFormaEnvioPeso(1);
    b.setPosicaoInicioIndicadorPesagem(1);
    b.setTamanhoPeso(6);
    b.processarString(QStringLiteral("0012 000125"));
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 5);
    EXPECT_EQ(b.PosicaoInicioPeso(), 6);
    b.processarString(QStringLiteral("12 000125"));
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 3);
    EXPECT_EQ(b.PosicaoInicioPeso(), 4);
    EXPECT_DOUBLE_EQ(b.Peso(), 125);
    b.processarString(QStringLiteral("0012"));
    EXPECT_EQ(b.TamanhoIndicadorPesagem(), 0);
    EXPECT_EQ(b.PosicaoInicioPeso(), 1);
}

// The parser's settings come from the database and may be nonsense: nothing fails and the
// weight stays a finite number.
TEST(Balanca, NonsenseSettingsNeverFail) {
    // Every int16 setting is set to each extreme in turn with send form 1, so the indicator path
    // runs too. The frames are empty, normal, 70000 characters long and "1 2". The weight must
    // stay finite and geraStringLeitura must return.
    for (const std::int16_t v :
         {std::int16_t{-32768}, std::int16_t{-1}, std::int16_t{0}, std::int16_t{32767}}) {
        TBalanca b;
        b.setPosicaoCaracterEstabilizacao(v);
        b.setPosicaoInicioPeso(v);
        b.setTamanhoPeso(v);
        b.setCasasDecimaisPeso(v);
        b.setQuantidadeVerificacoesPeso(v);
        b.setTamanhoBuffer(v);
        b.setPosicaoInicioIndicadorPesagem(v);
        b.setFormaEnvioPeso(1);
        for (const QString& f : {QString(), E12, QString(70000, u'9'), QStringLiteral("1 2")}) {
            b.processarString(f);
            EXPECT_TRUE(std::isfinite(b.Peso()));
            QString r = QStringLiteral("x");
            b.geraStringLeitura(f, r);
        }
    }
}

struct PassoTcp {
    // The piece received from TCP in this step.
    QString recebido;
    // The result's value before the call, so a step shows whether the call keeps, empties or
    // replaces it.
    QString resultadoAntes;
    QString resultado;
    // Expected text held after the call for the next piece.
    QString buffer;
};

void verificarTcp(TBalanca& b, const std::vector<PassoTcp>& passos) {
    int n = 0;
    for (const PassoTcp& p : passos) {
        ++n;
        QString resultado = p.resultadoAntes;
        b.geraStringLeitura(p.recebido, resultado);
        EXPECT_EQ(resultado, p.resultado) << "step " << n;
        EXPECT_EQ(b.bufferRecebido(), p.buffer) << "step " << n;
    }
}

// Frame length 5 after start character 2. "ab" has no start, so it is held and the result kept.
// STX+"12" restarts the buffer at the start and empties the result. "345" completes "12345" and
// empties the buffer. In STX+"6789"+STX the second STX is the fifth frame character.
TEST(GeraStringLeitura, CutsFrameAfterStartCharacter) {
    TBalanca b;
    b.setTamanhoBuffer(5);
    b.setCaracterInicioString(2);
    const QString stx(QChar(2));
    verificarTcp(b, {
                        {QStringLiteral("ab"), QStringLiteral("old"), QStringLiteral("old"),
                         QStringLiteral("ab")},
                        {stx + QStringLiteral("12"), QStringLiteral("old"), QString(),
                         stx + QStringLiteral("12")},
                        {QStringLiteral("345"), QString(), QStringLiteral("12345"), QString()},
                        {stx + QStringLiteral("6789") + stx, QString(),
                         QStringLiteral("6789") + stx, QString()},
                    });
}

// With no frame length set, a 25-character frame is only complete after the second piece. An empty
// piece afterwards leaves the last frame in the result.
TEST(GeraStringLeitura, FrameLengthZeroMeansTwentyFive) {
    TBalanca b;
    b.setCaracterInicioString(2);
    const QString corpo = QStringLiteral("E 012500 kg   00000000012");  // 25 characters
    QString resultado = QStringLiteral("keep");
    b.geraStringLeitura(QChar(2) + corpo.left(10), resultado);
    EXPECT_EQ(resultado, QStringLiteral("keep"));
    b.geraStringLeitura(corpo.mid(10), resultado);
    EXPECT_EQ(resultado, corpo);
    EXPECT_TRUE(b.bufferRecebido().isEmpty());
    b.geraStringLeitura(QString(), resultado);
    EXPECT_EQ(resultado, corpo);
}

// A frame that has begun but lacks characters empties the result and keeps its start.
TEST(GeraStringLeitura, IncompleteFrameEmptiesResult) {
    TBalanca b;
    b.setCaracterInicioString(2);
    QString resultado = QStringLiteral("keep");
    // The frame after the start character has only 22 of its 25 characters.
    const QString texto = QStringLiteral("xx") + QChar(2) + QString(22, u'1');  // 25 characters
    b.geraStringLeitura(texto, resultado);
    EXPECT_TRUE(resultado.isEmpty());
    EXPECT_EQ(b.bufferRecebido(), texto.mid(2));
}

// Nineteen 10-character pieces without a start character are all held, 190 characters. The
// 15-character piece makes 205, and only the last 200 are kept.
TEST(GeraStringLeitura, TextWithoutStartKeptUntilTwoHundredCharacters) {
    TBalanca b;
    b.setTamanhoBuffer(5);
    b.setCaracterInicioString(2);
    QString resultado;
    QString esperado;
    for (int i = 0; i < 19; ++i) {
        const QString pedaco = QStringLiteral("%1").arg(i, 10, 10, QChar(u'0'));
        esperado += pedaco;
        b.geraStringLeitura(pedaco, resultado);
        EXPECT_TRUE(resultado.isEmpty());
    }
    EXPECT_EQ(b.bufferRecebido(), esperado);
    b.geraStringLeitura(QStringLiteral("0123456789") + QStringLiteral("ABCDE"), resultado);
    EXPECT_EQ(b.bufferRecebido().size(), TBalanca::TamanhoMaximoBuffer);
    EXPECT_TRUE(b.bufferRecebido().endsWith(QStringLiteral("ABCDE")));
    EXPECT_EQ(b.bufferRecebido(), (esperado + QStringLiteral("0123456789ABCDE")).right(200));
}

TEST(GeraStringLeitura, StartCharacterOutsideCharacterRangeFindsNothing) {
    TBalanca b;
    b.setTamanhoBuffer(2);
    // -1 and codes above 0xFFFF fit no 16-bit character, so no start is found and the result is
    // emptied.
    for (const std::int32_t codigo : {-1, 0x10000, 0x7fffffff}) {
        b.setCaracterInicioString(codigo);
        QString resultado = QStringLiteral("x");
        b.geraStringLeitura(QStringLiteral("abc"), resultado);
        EXPECT_TRUE(resultado.isEmpty());
    }
}

}  // namespace
