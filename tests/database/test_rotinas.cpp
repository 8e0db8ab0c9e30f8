/*
 * Tests the database helper routines against the fixture's embedded server: clock, user and
 * company of the session, sequences by name, the keyed rows used for IN clauses, configuration and
 * single-value lookups, company name and logo, the layout usage stamp and hex-to-text decoding.
 * Failures are compared by their message text through a small helper.
 */
#include "ServidorFixture.h"

#include "database/RotinasBanco.h"
#include "platform/db/DbError.h"

#include <QBuffer>
#include <QImage>

using platform::db::DbError;

namespace {

// Returns what() of any thrown exception, or a fixed marker when nothing is thrown, so a missing
// error shows as a text mismatch.
QString textoDoErro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(nenhum erro)");
}

}  // namespace

TEST_F(ServidorFixture, RelogioUsuarioEEmpresaDoServidor) {
    // The fixture's fixed clock and user come back through these routines.
    EXPECT_EQ(DataHoraServidor(), QDateTime(QDate(2026, 12, 15), QTime(9, 30, 15)));
    EXPECT_EQ(UsuarioAtual(), QStringLiteral("OPERADOR"));
    executar(
        QStringLiteral("insert into korva_fis.empresa (codigo_empresa, razao_social) "
                       "values (3, 'Terceira')"));
    // EmpresaAtual reads what the package call set for this session.
    executar(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(3); END;"));
    EXPECT_EQ(EmpresaAtual(), 3);
}

TEST_F(ServidorFixture, SequenciasPeloNomeAparadoEErroProprioQuandoNaoExistem) {
    // Blanks around the name and letter case do not matter: both calls draw from the same
    // sequence, so the second value is the first plus one.
    const double primeiro = ProximoValorSequence(QStringLiteral("  KORVA_PCP.SQ_NUMERO_CAIXA "));
    EXPECT_EQ(ProximoValorSequence(QStringLiteral("korva_pcp.sq_numero_caixa")), primeiro + 1);
    EXPECT_EQ(textoDoErro([] { ProximoValorSequence(QStringLiteral(" KORVA_PCP.SQ_NADA ")); }),
              QStringLiteral("Sequence KORVA_PCP.SQ_NADA não existe!"));
    // A name that would change the statement is refused the same way, and sends nothing.
    EXPECT_EQ(
        textoDoErro([] { ProximoValorSequence(QStringLiteral("DUAL; DELETE KORVA.CLAUSULA_IN")); }),
        QStringLiteral("Sequence DUAL; DELETE KORVA.CLAUSULA_IN não existe!"));
}

TEST_F(ServidorFixture, ClausulaInGuardaCadaTipoNaSuaColunaERecusaOsOutros) {
    LimpaClausulaIn(9);
    // Numeric values go to numero, text to caracter and dates to data, so key 9 sums to 123456789
    // + 2.5 + 7; the key-8 row stays out of these checks.
    InsereClausulaIn(9, QVariant(int(123456789)));
    InsereClausulaIn(9, QVariant(2.5));
    InsereClausulaIn(9, QVariant(static_cast<short>(7)));
    InsereClausulaIn(9, QVariant(QStringLiteral("texto")));
    InsereClausulaIn(9, QVariant(QDate(2026, 12, 15)));
    InsereClausulaIn(8, QVariant(1));
    EXPECT_EQ(valor(QStringLiteral("select sum(numero) from korva.clausula_in where chave = 9"))
                  .asFloat(),
              123456789 + 2.5 + 7);
    EXPECT_EQ(valor(QStringLiteral("select caracter from korva.clausula_in where chave = 9 and "
                                   "caracter is not null"))
                  .asString(),
              QStringLiteral("texto"));
    EXPECT_EQ(valor(QStringLiteral("select to_char(data, 'DD/MM/YYYY') from korva.clausula_in "
                                   "where chave = 9 and data is not null"))
                  .asString(),
              QStringLiteral("15/12/2026"));

    // A bool, a 64-bit integer and a size are refused with the same text and add no row, so key 9
    // still has 5 rows.
    for (const QVariant& invalido : {QVariant(true), QVariant(qlonglong(5)), QVariant(QSize())}) {
        EXPECT_EQ(textoDoErro([&] { InsereClausulaIn(9, invalido); }),
                  QStringLiteral("Tipo de dado inválido!"));
    }
    EXPECT_EQ(
        valor(QStringLiteral("select count(*) from korva.clausula_in where chave = 9")).asInteger(),
        5);
    // Only key 9's rows are removed; the single key-8 row remains.
    LimpaClausulaIn(9);
    EXPECT_EQ(valor(QStringLiteral("select count(*) from korva.clausula_in")).asInteger(), 1);
}

TEST_F(ServidorFixture, ConfiguracaoEBuscaDeValores) {
    // A configuration column with no row gives null, not an error.
    EXPECT_TRUE(ValorConfiguracao(QStringLiteral("VERSAO_SISTEMA")).isNull());
    executar(QStringLiteral(
        "insert into korva.config_korva (id_config, versao_sistema) values (1, '7.2')"));
    EXPECT_EQ(ValorConfiguracao(QStringLiteral("VERSAO_SISTEMA")).asString(),
              QStringLiteral("7.2"));
    // A name that would change the statement makes the call throw a DbError.
    EXPECT_THROW(ValorConfiguracao(QStringLiteral("1 FROM DUAL --")), DbError);

    executar(
        QStringLiteral("insert into korva_fis.empresa (codigo_empresa, razao_social) "
                       "values (4, 'Frigorífico Sul')"));
    const QString tabela = QStringLiteral("KORVA_FIS.EMPRESA");
    EXPECT_EQ(BuscaValor(tabela, QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("CODIGO_EMPRESA"),
                         QVariant(4.0))
                  .asString(),
              QStringLiteral("Frigorífico Sul"));
    // Key 5 matches no company, giving null; an extra condition the row fails also gives null.
    EXPECT_TRUE(BuscaValor(tabela, QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("CODIGO_EMPRESA"),
                           QVariant(5))
                    .isNull());
    EXPECT_TRUE(BuscaValor(tabela, QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("CODIGO_EMPRESA"),
                           QVariant(4), QStringLiteral("RAZAO_SOCIAL LIKE 'X%'"))
                    .isNull());
    // Value and key may be expressions: the upper-case name matches the key, and code 4 times 10
    // gives 40.
    EXPECT_EQ(BuscaValor(tabela, QStringLiteral("CODIGO_EMPRESA * 10"),
                         QStringLiteral("upper(RAZAO_SOCIAL)"),
                         QVariant(QStringLiteral("FRIGORÍFICO SUL")))
                  .asInteger(),
              40);
}

TEST_F(ServidorFixture, NomeELogotipoDaEmpresa) {
    EXPECT_EQ(NomeEmpresa(4), QString());
    executar(
        QStringLiteral("insert into korva_fis.empresa (codigo_empresa, razao_social) "
                       "values (4, 'Frigorífico Sul')"));
    // The name comes back in upper case; with no logo stored the optional is empty.
    EXPECT_EQ(NomeEmpresa(4), QStringLiteral("FRIGORÍFICO SUL"));
    executar(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(4); END;"));
    EXPECT_FALSE(LogotipoEmpresa().has_value());

    // An 8 by 4 PNG stored as a blob must read back as an image of that size.
    QImage logo(8, 4, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    platform::db::Query q(*conexao_);
    q.setSql(QStringLiteral("update korva_fis.empresa set logotipo = :l where codigo_empresa = 4"));
    q.setBlob(QStringLiteral("l"), png);
    q.execute();
    ASSERT_TRUE(LogotipoEmpresa().has_value());
    EXPECT_EQ(LogotipoEmpresa()->size(), QSize(8, 4));

    // Without a connection the company name of code 0 or less is still known (no statement is
    // sent), and the logo is simply absent.
    conexao_->detach();
    EXPECT_EQ(NomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_EQ(NomeEmpresa(-3), QStringLiteral("<Todas>"));
    EXPECT_FALSE(LogotipoEmpresa().has_value());
    EXPECT_THROW(NomeEmpresa(4), DbError);
}

TEST_F(ServidorFixture, UsoDoLayoutEhCarimbadoNaConexaoIndicada) {
    executar(
        QStringLiteral("insert into korva_ven.layout_exp (id_layout_exp, descricao) "
                       "values (12, 'Caixa')"));
    // The connection name is matched without regard to case, the stamp is the fixture's clock, and
    // an unknown connection name throws.
    SetarDataUtilizacaoLayout(QStringLiteral("data_base"), 12);
    EXPECT_EQ(valor(QStringLiteral("select data_utilizacao from korva_ven.layout_exp "
                                   "where id_layout_exp = 12"))
                  .asDateTime(),
              QDateTime(QDate(2026, 12, 15), QTime(9, 30, 15)));
    EXPECT_THROW(SetarDataUtilizacaoLayout(QStringLiteral("outra"), 12), DbError);
}

// Each four hex digits are one UTF-16 unit, low byte first, so "4100" is A; a trailing group
// shorter than four digits is dropped and lower-case digits are accepted.
TEST(HexParaUnicode, ParesDeDigitosComoUtf16) {
    const struct {
        const char* hex;
        QString texto;
    } casos[] = {
        {"41004200", QStringLiteral("AB")},
        {"4100420", QStringLiteral("A")},
        {"", QString()},
        {"E300", QStringLiteral("ã")},
        {"41", QString()},
        {"e300", QStringLiteral("ã")},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(HexParaUnicode(QString::fromLatin1(c.hex)), c.texto) << c.hex;
    }
}
