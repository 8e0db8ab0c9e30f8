// What the reading thread makes of controller texts and reader packets, without devices.

#include "station/CamposTroca.h"
#include "station/ThreadLeituraTextos.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using namespace TextosLeitura;

TEST(TextosLeitura, TextoDoEmpacotadorViraALeituraComum) {
    const TextoAplipack p = decomporAplipack(QStringLiteral("01P200005;001234012;12.34"));
    EXPECT_EQ(p.codigo, QStringLiteral("P200005"));
    EXPECT_EQ(p.produto, QStringLiteral("001234"));
    EXPECT_EQ(p.pecas, QStringLiteral("012"));
    EXPECT_EQ(p.peso, QStringLiteral("12.34"));
    EXPECT_EQ(gramasAplipack(p.peso), QStringLiteral("12340"));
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
    for (const Caso& c : {Caso{"ERRO1", 24}, Caso{"xxERRO2xx", 25}, Caso{"ERRO3", 26},
                          Caso{"ERRO4\r\n", 27}, Caso{"ERRO5", 0}, Caso{"", 0}}) {
        EXPECT_EQ(codigoErroTorfresma(QString::fromLatin1(c.texto)), c.codigo) << c.texto;
    }
    EXPECT_EQ(aparar(QStringLiteral("\x02 0001 \r\n")), QStringLiteral("0001"));
    EXPECT_EQ(idPreEtiquetaDoPacote(QStringLiteral("000001234000040000512R1012%")),
              QStringLiteral("0000400005"));
    EXPECT_TRUE(idPreEtiquetaVazio(QStringLiteral("0000000000")));
    EXPECT_TRUE(idPreEtiquetaVazio(QStringLiteral("          ")));
    EXPECT_FALSE(idPreEtiquetaVazio(QStringLiteral("0000000001")));
    EXPECT_EQ(caractereDoTag(QStringLiteral("65")), QStringLiteral("A"));
    EXPECT_EQ(caractereDoTag(QString()), QString());
    EXPECT_EQ(caractereDoTag(QStringLiteral("0")), QString());
    EXPECT_FALSE(caractereDoTag(QStringLiteral("256")));
    EXPECT_FALSE(caractereDoTag(QStringLiteral("A")));
    EXPECT_EQ(completaZerosEsquerda(QStringLiteral("1234"), 9), QStringLiteral("000001234"));
    EXPECT_EQ(completaZerosEsquerda(QStringLiteral("12345678901"), 10),
              QStringLiteral("12345678901"));
}

TEST(TextosLeitura, PacoteTomadoSoEsvaziaOCampoSeNenhumOutroChegou) {
    CamposTroca campos;
    campos.gravar(CamposTroca::RetornoComPortLeitor, QStringLiteral("A"));
    campos.gravar(CamposTroca::RetornoComPortLeitor, QStringLiteral("B"));
    campos.limparSeIgual(CamposTroca::RetornoComPortLeitor, QStringLiteral("A"));
    EXPECT_EQ(campos.ler(CamposTroca::RetornoComPortLeitor), QStringLiteral("B"));
    campos.limparSeIgual(CamposTroca::RetornoComPortLeitor, QStringLiteral("B"));
    EXPECT_TRUE(campos.ler(CamposTroca::RetornoComPortLeitor).isEmpty());
}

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

}  // namespace
