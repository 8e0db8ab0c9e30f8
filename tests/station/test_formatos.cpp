/*
 * Checks three pieces of station code: how a weight is formatted under the process-wide decimal
 * separator, how an error message's text maps to a code and a colour, and the shape of the
 * error-list SQL. The parameterized suites carry inputs and expected results in small structs, and
 * each PrintTo lets gtest name a case by its expected text or description. The weight cases change
 * a global setting, so their fixture restores the comma after each case.
 */
#include "platform/system/NumberFormat.h"
#include "station/ConsultasEstacao.h"
#include "station/CoresProducao.h"
#include "station/MensagensErro.h"
#include "station/ModeloProducao.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using platform::db::Value;

namespace {

// One weight case: the value, the decimal separator set before formatting, and the exact text
// expected.
struct CasoPeso {
    double valor;
    QChar decimal;
    const char* esperado;
};

// gtest finds this overload in the same namespace and uses it to label the case, so a failure
// reads as its expected text.
void PrintTo(const CasoPeso& caso, std::ostream* os) {
    *os << caso.esperado;
}

class FormatoPeso : public ::testing::TestWithParam<CasoPeso> {
protected:
    // The test sets the separator globally; restoring the comma keeps a '.' case from leaking into
    // later tests.
    void TearDown() override { platform::system::setDecimalSeparator(QLatin1Char(',')); }
};

TEST_P(FormatoPeso, SegueOFormatoDaGrade) {
    const CasoPeso& caso = GetParam();
    platform::system::setDecimalSeparator(caso.decimal);
    EXPECT_EQ(formatarPeso(caso.valor).toStdString(), caso.esperado);
}

// Three decimals with the other separator grouping thousands: -1234.5678 becomes "-1.234,568", and
// 999.9996 rounds up with a carry into a new group, "1.000,000". The last case swaps both marks,
// giving "1,234.500".
INSTANTIATE_TEST_SUITE_P(Casos, FormatoPeso,
                         ::testing::Values(CasoPeso{0, QLatin1Char(','), "0,000"},
                                           CasoPeso{20.62, QLatin1Char(','), "20,620"},
                                           CasoPeso{1234.5, QLatin1Char(','), "1.234,500"},
                                           CasoPeso{1234567.891, QLatin1Char(','), "1.234.567,891"},
                                           CasoPeso{-1234.5678, QLatin1Char(','), "-1.234,568"},
                                           // Halves round away from zero on the value as written.
                                           CasoPeso{1.0005, QLatin1Char(','), "1,001"},
                                           CasoPeso{-0.0005, QLatin1Char(','), "-0,001"},
                                           // A negative value that rounds to zero shows no sign.
                                           CasoPeso{-0.0004, QLatin1Char(','), "0,000"},
                                           CasoPeso{999.9996, QLatin1Char(','), "1.000,000"},
                                           CasoPeso{1234.5, QLatin1Char('.'), "1,234.500"}));

// An absent message stands for a null Value; an absent colour means the message gets no colour.
struct CasoCor {
    const char* descricao;
    std::optional<QString> mensagem;  // nothing: a null message
    int codigo;
    std::optional<QColor> cor;
};

void PrintTo(const CasoCor& caso, std::ostream* os) {
    *os << caso.descricao;
}

class CorMensagem : public ::testing::TestWithParam<CasoCor> {};

TEST_P(CorMensagem, PintaPelaClasseDoErro) {
    const CasoCor& caso = GetParam();
    // Builds a null Value when the case has no message, so the null path goes through the same two
    // calls.
    const Value mensagem = caso.mensagem ? Value::fromString(*caso.mensagem) : Value();
    EXPECT_EQ(codigoErroMensagem(mensagem), caso.codigo) << caso.descricao;
    EXPECT_EQ(corMensagem(mensagem), caso.cor) << caso.descricao;
}

// The body holds other numbers, "( 1234 )" and "35,50", yet the case expects code 22, taken from
// the prefix alone.
const QString kErro0022Composto = QStringLiteral(
    "ERROR_0022: Operação não permitida! A O.P ( 1234 ), falta pesar 35,50 Kg, é necessário "
    "concluir a mesma!");

// Together these pin the rule: only an uppercase "ERROR_" followed by four digits yields a code;
// letters, trailing spaces, zero, lowercase, a missing prefix or a null message all give 0 and no
// colour, code 5 gets its own colour and any other code the general one.
INSTANTIATE_TEST_SUITE_P(
    Casos, CorMensagem,
    ::testing::Values(
        CasoCor{"caixa já utilizada",
                QStringLiteral("ERROR_0005: Código com etiqueta de caixa gerada (Caixa já "
                               "utilizada)"),
                5, kCorCaixaJaUtilizada},
        CasoCor{"erro de tags",
                QStringLiteral("ERROR_9994: Erro ao buscar nomes da tag's na tabela de "
                               "parâmetros"),
                9994, kCorErrosGerais},
        CasoCor{"ERROR_0022 composto", kErro0022Composto, 22, kCorErrosGerais},
        CasoCor{"primeiro código", QStringLiteral("ERROR_0001: Não leitura"), 1, kCorErrosGerais},
        CasoCor{"ERROR_0019 com pacote", QStringLiteral("ERROR_0019: Layout ...: 12345"), 19,
                kCorErrosGerais},
        CasoCor{"caixa registrada", QStringLiteral("Gerado Lote Entrada"), 0, std::nullopt},
        CasoCor{"ERROR sem número", QStringLiteral("ERROR_ABCD: falha do controlador"), 0,
                std::nullopt},
        CasoCor{"ERROR no fim", QStringLiteral("Falha ERROR"), 0, std::nullopt},
        CasoCor{"código zero", QStringLiteral("ERROR_0000: nada"), 0, std::nullopt},
        CasoCor{"número com espaço no fim", QStringLiteral("ERROR_12  : x"), 0, std::nullopt},
        CasoCor{"mensagem nula", std::nullopt, 0, std::nullopt},
        CasoCor{"minúsculas", QStringLiteral("error_0005: x"), 0, std::nullopt}));

// Every text of the loaded table must colour by its own code: mid(6, 4) takes the four characters
// after the six-character "ERROR_" prefix, so "ERROR_0005: ..." gives 5 and the box colour.
TEST(CorMensagem, TodosOsTextosDaTabelaPintamPeloProprioCodigo) {
    MensagensErro::Carregar();
    const QStringList textos = MensagensErro::Todas();
    ASSERT_EQ(textos.size(), 35);
    for (const QString& texto : textos) {
        const int codigo = texto.mid(6, 4).toInt();
        const std::optional<QColor> esperada = codigo == 5
                                                   ? std::optional<QColor>(kCorCaixaJaUtilizada)
                                                   : std::optional<QColor>(kCorErrosGerais);
        EXPECT_EQ(corMensagem(Value::fromString(texto)), esperada) << texto.toStdString();
    }
}

// Twenty-nine "union all" mean thirty selects, one per listed code, starting with the first code
// and keeping 0022 before 9992.
TEST(ListaErros, TrintaLinhasNaOrdemDosCodigos) {
    const QString sql = ConsultasEstacao::Q_ListError();
    EXPECT_TRUE(sql.startsWith(QStringLiteral("select /*PRG# 4902*/ 'ERROR_0001'")));
    EXPECT_EQ(sql.count(QStringLiteral("union all")), 29);
    EXPECT_LT(sql.indexOf(QStringLiteral("'ERROR_0022'")),
              sql.indexOf(QStringLiteral("'ERROR_9992'")));
    EXPECT_FALSE(sql.contains(QStringLiteral("ERROR_0023")));
    // The quote of "tag's" is doubled inside its literal.
    EXPECT_TRUE(sql.contains(QStringLiteral("Quantidade de tag''s divergente")));
}

}  // namespace
