// What the reading thread makes of controller texts and reader packets, without devices.

#include "station/CamposTroca.h"
#include "station/ThreadLeituraTextos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

// The fuzz entry point is linked into this binary and called directly below; it must return 0 for
// every input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace TextosLeitura;

// After a two-character prefix, the code runs to the first ';', the next field gives a
// six-character product and a three-character piece count, and the weight follows the second ';'.
TEST(TextosLeitura, TextoDoEmpacotadorViraALeituraComum) {
    const TextoAplipack p = decomporAplipack(QStringLiteral("01P200005;001234012;12.34"));
    EXPECT_EQ(p.codigo, QStringLiteral("P200005"));
    EXPECT_EQ(p.produto, QStringLiteral("001234"));
    EXPECT_EQ(p.pecas, QStringLiteral("012"));
    EXPECT_EQ(p.peso, QStringLiteral("12.34"));
    EXPECT_EQ(gramasAplipack(p.peso), QStringLiteral("12340"));
    // Layout: nine-digit product, ten-digit pre-label, "R1", pieces, '%', grams, 'g', so 000001234
    // + 0000200005 + R1 + 012 + % + 12340 + g.
    EXPECT_EQ(
        leituraAplipack(p.produto, QStringLiteral("200005"), p.pecas, QStringLiteral("12340")),
        QStringLiteral("0000012340000200005R1012%12340g"));
    // Not numbers: the cycle ends with an error.
    EXPECT_FALSE(gramasAplipack(QStringLiteral("AB.CD")));
    EXPECT_FALSE(gramasAplipack(QString()));
    EXPECT_FALSE(leituraAplipack(QStringLiteral("12A4"), QStringLiteral("1"), QString(),
                                 QStringLiteral("1")));
    // A text cut short leaves short fields and an empty code.
    EXPECT_TRUE(codigoAplipackVazio(decomporAplipack(QStringLiteral("01")).codigo));
    EXPECT_TRUE(naoLido(QStringLiteral("01NO LEIDO               ")));
}

TEST(TextosLeitura, ErrosDaEsteiraPacotesDoLeitorETagsDoControlador) {
    struct Caso {
        const char* texto;
        int codigo;
    };
    // ERRO1 to ERRO4 map to 24 to 27 wherever they sit, even padded or before a line end; an
    // unknown marker and empty text give 0.
    for (const Caso& c : {Caso{"ERRO1", 24}, Caso{"xxERRO2xx", 25}, Caso{"ERRO3", 26},
                          Caso{"ERRO4\r\n", 27}, Caso{"ERRO5", 0}, Caso{"", 0}}) {
        EXPECT_EQ(codigoErroTorfresma(QString::fromLatin1(c.texto)), c.codigo) << c.texto;
    }
    EXPECT_EQ(aparar(QStringLiteral("\x02 0001 \r\n")), QStringLiteral("0001"));
    // The pre-label id is the ten characters after the nine-digit product.
    EXPECT_EQ(idPreEtiquetaDoPacote(QStringLiteral("000001234000040000512R1012%")),
              QStringLiteral("0000400005"));
    EXPECT_TRUE(idPreEtiquetaVazio(QStringLiteral("0000000000")));
    EXPECT_TRUE(idPreEtiquetaVazio(QStringLiteral("          ")));
    EXPECT_FALSE(idPreEtiquetaVazio(QStringLiteral("0000000001")));
    // The tag holds a decimal character code: 65 gives "A", empty text and 0 give an empty string,
    // while 256 and a non-digit give no value.
    EXPECT_EQ(caractereDoTag(QStringLiteral("65")), QStringLiteral("A"));
    EXPECT_EQ(caractereDoTag(QString()), QString());
    EXPECT_EQ(caractereDoTag(QStringLiteral("0")), QString());
    EXPECT_FALSE(caractereDoTag(QStringLiteral("256")));
    EXPECT_FALSE(caractereDoTag(QStringLiteral("A")));
    // Padding does not cut: eleven characters asked for width 10 come back whole.
    EXPECT_EQ(completaZerosEsquerda(QStringLiteral("1234"), 9), QStringLiteral("000001234"));
    EXPECT_EQ(completaZerosEsquerda(QStringLiteral("12345678901"), 10),
              QStringLiteral("12345678901"));
}

// limparSeIgual clears only while the field still holds the taken value, so "B", written after
// "A", survives the clearing of "A".
TEST(TextosLeitura, PacoteTomadoSoEsvaziaOCampoSeNenhumOutroChegou) {
    CamposTroca campos;
    campos.gravar(CamposTroca::RetornoComPortLeitor, QStringLiteral("A"));
    campos.gravar(CamposTroca::RetornoComPortLeitor, QStringLiteral("B"));
    campos.limparSeIgual(CamposTroca::RetornoComPortLeitor, QStringLiteral("A"));
    EXPECT_EQ(campos.ler(CamposTroca::RetornoComPortLeitor), QStringLiteral("B"));
    campos.limparSeIgual(CamposTroca::RetornoComPortLeitor, QStringLiteral("B"));
    EXPECT_TRUE(campos.ler(CamposTroca::RetornoComPortLeitor).isEmpty());
}

// A fixed seed keeps the 20000 inputs of 0 to 300 random bytes the same on every run, so a failure
// reproduces.
TEST(TextosLeitura, EntradasAleatoriasNaoQuebramNada) {
    std::mt19937 gerador(20261215);
    std::uniform_int_distribution<int> tamanho(0, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> entrada(static_cast<std::size_t>(tamanho(gerador)));
        for (auto& b : entrada) {
            b = static_cast<std::uint8_t>(byte(gerador));
        }
        ASSERT_EQ(LLVMFuzzerTestOneInput(entrada.data(), entrada.size()), 0);
    }
    // A text of a megabyte, NUL bytes included.
    std::vector<std::uint8_t> grande(1 << 20, 0);
    for (std::size_t i = 0; i < grande.size(); i += 3) {
        grande[i] = '7';
    }
    ASSERT_EQ(LLVMFuzzerTestOneInput(grande.data(), grande.size()), 0);
}

TEST(TextosLeitura, LeituraQueNaoPodeSerCaixaDizOCodigoEOMotivo) {
    struct Caso {
        QString leitura;
        int codigo;  // 0: the reading goes on to validation
    };
    // Positions: product 0 to 8, pre-label 9 to 18, 'R' at 19, pieces 21 to 23, '%' at 24, then
    // grams and 'g'.
    const QString boa = QStringLiteral("0000012340000300005R1012%12500g");
    const auto com = [&](int pos, const QString& trecho) {
        QString l = boa;
        return l.replace(pos, trecho.size(), trecho);
    };
    for (const Caso& c : {
             // A blank in the pieces and a decimal weight pass; a nan, negative, exponent or zero
             // weight gives 2; a blank pre-label gives 1 and a non-numeric one 4; an overlong
             // weight, bad pieces, a wrong 'R' or '%', no final 'g', junk or empty text give 19.
             Caso{boa, 0},
             Caso{QStringLiteral("0000012340000300005R1 12%12500.5g"), 0},
             Caso{QStringLiteral("0000012340000300005R1012%nang"), 2},
             Caso{QStringLiteral("0000012340000300005R1012%-5g"), 2},
             Caso{QStringLiteral("0000012340000300005R1012%1e5g"), 2},
             Caso{QStringLiteral("0000012340000300005R1012%0g"), 2},
             Caso{QStringLiteral("0000012340000300005R1012%1234567890g"), 19},
             Caso{com(21, QStringLiteral("-12")), 19},
             Caso{com(9, QStringLiteral("12345abcde")), 4},
             Caso{com(9, QStringLiteral("          ")), 1},
             Caso{com(0, QStringLiteral("ERRO2    ")), 19},
             Caso{com(19, QStringLiteral("\x01")), 19},
             Caso{com(24, QStringLiteral("#")), 19},
             Caso{boa.chopped(1), 19},
             Caso{QStringLiteral("garbage text"), 19},
             Caso{QString(), 19},
         }) {
        const auto falha = verificarLeitura(c.leitura);
        EXPECT_EQ(falha ? falha->codigo : 0, c.codigo) << c.leitura.toStdString();
        if (falha) {
            EXPECT_FALSE(falha->motivo.isEmpty());
        }
    }
    // NUL and 0x85 become '?'; over the limit, seven characters plus "..." make ten.
    EXPECT_EQ(textoExibivel(QString::fromLatin1("a\0b\x85", 4), 10), QStringLiteral("a?b?"));
    EXPECT_EQ(textoExibivel(QString(100, u'x'), 10), QStringLiteral("xxxxxxx..."));
}

// The cutter holds a pending part between calls; the second argument is the time in milliseconds.
TEST(TextosLeitura, TextosCortadosNoFimNaoNoSegmento) {
    CortadorTextos c;
    // Two packing-controller texts in one segment, the second split over two segments.
    EXPECT_EQ(c.receber(QStringLiteral("01A;1\r\n01B;"), 0), QStringList{QStringLiteral("01A;1")});
    EXPECT_TRUE(c.pendente());
    EXPECT_EQ(c.receber(QStringLiteral("2\r\n"), 100), QStringList{QStringLiteral("01B;2")});
    EXPECT_FALSE(c.pendente());
    // Conveyor readings without line end: each ends at its "g", also two in one segment.
    const QString a = QStringLiteral("0000012340000300005R1012%12500g");
    const QString b = QStringLiteral("0000012340000300006R1012%9800g");
    // The first reading ends at its 'g'; the ten characters of the second wait for the rest.
    EXPECT_EQ(c.receber(a + b.left(10), 200), QStringList{a});
    EXPECT_EQ(c.receber(b.mid(10), 300), QStringList{b});
    // A text without end is its own text once nothing followed it for a while.
    EXPECT_TRUE(c.receber(QStringLiteral("xxERRO2xx"), 400).isEmpty());
    // Expiry counts from the receipt at 400: one millisecond short of kSilencioMs gives nothing,
    // and reaching it releases the text.
    EXPECT_TRUE(c.expirar(400 + CortadorTextos::kSilencioMs - 1).isEmpty());
    EXPECT_EQ(c.expirar(400 + CortadorTextos::kSilencioMs),
              QStringList{QStringLiteral("xxERRO2xx")});
    // Junk glued before a whole reading is a text of its own.
    const QString junto = QString::fromLatin1(
        "00000\0"
        "1234",
        10);
    EXPECT_EQ(c.receber(junto + a, 800), (QStringList{junto, a}));
    // A half text left alone is not glued to the next text that comes much later.
    EXPECT_TRUE(c.receber(QStringLiteral("01C"), 1000).isEmpty());
    // receber itself releases the stale "01C" ahead of "01D;4", with no call to expirar.
    EXPECT_EQ(c.receber(QStringLiteral("01D;4\r\n"), 2000),
              (QStringList{QStringLiteral("01C"), QStringLiteral("01D;4")}));
    // A megabyte of junk without line end is one text, and what follows its line end is read.
    QStringList textos;
    const QString lixo(64 * 1024, QChar(0x85));
    for (int i = 0; i < 16; ++i) {
        textos += c.receber(lixo, 3000 + i);
    }
    textos += c.receber(QStringLiteral("\r\n01E;5\r\n"), 3100);
    // The megabyte of junk comes out as one text, and the text after its CRLF as the second.
    ASSERT_EQ(textos.size(), 2);
    EXPECT_EQ(textos.at(0).left(3), lixo.left(3));
    EXPECT_EQ(textos.at(1), QStringLiteral("01E;5"));
}

}  // namespace
