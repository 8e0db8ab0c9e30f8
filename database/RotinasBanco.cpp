/*
 * Runs the ERP's small database lookups and updates, each on its own statement object, plus two
 * workstation helpers. Names that have to become part of a statement's text, such as a sequence or
 * a configuration column, are checked by nomeSimples first. Values go in as bound parameters, and
 * textoPadrao gives them the text they carry. No routine keeps anything between calls.
 */
#include "database/RotinasBanco.h"

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/system/Workstation.h"

#include <QRegularExpression>

using platform::db::DbError;
using platform::db::Query;
using platform::db::Value;

namespace {

// A schema-qualified name made only of identifier characters. Names that end up inside a
// statement's text are checked against it, so that no text can change what the statement does.
bool nomeSimples(const QString& nome) {
    // Built once and shared by every call. It allows up to three dot-separated parts, each
    // starting with a letter: "KORVA_PCP.SQ_NUMERO_CAIXA" matches, while "1SQ", "A B" and
    // "A.B.C.D" do not.
    static const QRegularExpression re(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_$#]*(\.[A-Za-z][A-Za-z0-9_$#]*){0,2}$)"));
    return re.match(nome).hasMatch();
}

// Gives the text that is bound for a value. Floating numbers go through plainNumber. Dates and
// date-times become the day count of their moment, with a date taken at the start of its day.
// Anything else is its toString text, so an int 42 is bound as "42".
QString textoPadrao(const QVariant& valor) {
    switch (valor.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return platform::db::plainNumber(valor.toDouble());
        case QMetaType::QDate:
            return platform::db::plainNumber(
                platform::db::toDayCount(valor.toDate().startOfDay()).days);
        case QMetaType::QDateTime:
            return platform::db::plainNumber(platform::db::toDayCount(valor.toDateTime()).days);
        default:
            return valor.toString();
    }
}

}  // namespace

// SYSDATE is read on the server, so the result follows the server's clock and not the station's.
// The quoted alias keeps the mixed-case name "Data" that the field lookup asks for.
QDateTime DataHoraServidor() {
    Query q;
    q.setSql(QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL"));
    q.open();
    return q.field(QStringLiteral("Data")).asDateTime();
}

double ProximoValorSequence(const QString& sequencia) {
    const QString nome = sequencia.trimmed();
    try {
        // A bind variable cannot name a sequence, so the name is pasted into the SQL text, and the
        // check has to come first.
        if (!nomeSimples(nome)) {
            throw DbError(QStringLiteral("invalid sequence name"));
        }
        Query q;
        q.setSql(QStringLiteral("SELECT ") + nome +
                 QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL"));
        q.open();
        return q.field(QStringLiteral("SEQUENCIAL")).asFloat();
    } catch (const std::exception&) {
        // A statement that fails is reported as a missing sequence, with the trimmed name in the
        // message.
        throw DbError(QStringLiteral("Sequence ") + nome + QStringLiteral(" não existe!"));
    }
}

void LimpaClausulaIn(int chave) {
    Query q;
    q.setSql(QStringLiteral("DELETE KORVA.CLAUSULA_IN WHERE CHAVE = :Chave"));
    q.setInteger(QStringLiteral("Chave"), chave);
    q.execute();
}

// The value's type picks the target column, and that column's name closes the column list of the
// three-line statement. Whatever the column, the value is bound as the text that textoPadrao makes
// of it.
void InsereClausulaIn(int chave, const QVariant& valor) {
    QString coluna;
    switch (valor.typeId()) {
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::UChar:
        case QMetaType::Float:
        case QMetaType::Double:
            coluna = QStringLiteral("NUMERO ) ");
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            coluna = QStringLiteral("DATA )");
            break;
        case QMetaType::QString:
            coluna = QStringLiteral("CARACTER ) ");
            break;
        default:
            throw DbError(QStringLiteral("Tipo de dado inválido!"));
    }
    Query q;
    q.addLine(QStringLiteral("INSERT INTO KORVA.CLAUSULA_IN ( CHAVE , "));
    q.addLine(coluna);
    q.addLine(QStringLiteral("VALUES ( :CHAVE , :DADOS )"));
    q.setInteger(QStringLiteral("CHAVE"), chave);
    q.setString(QStringLiteral("DADOS"), textoPadrao(valor));
    q.execute();
}

// The column name becomes part of the SQL text, so it must pass nomeSimples. A name that fails
// raises an error worded like the server's invalid-identifier error. Only the first column of the
// first row is returned, and an empty table gives a null Value.
Value ValorConfiguracao(const QString& coluna) {
    if (!nomeSimples(coluna)) {
        throw DbError(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(coluna));
    }
    Query q;
    q.setSql(QStringLiteral("SELECT ") + coluna + QStringLiteral(" FROM KORVA.CONFIG_KORVA"));
    q.open();
    return q.isEmpty() ? Value() : q.field(0);
}

// The table, the expression, the key column and the extra condition are joined into the
// statement's text as given. Only the key value is bound, as text, so an int 7 is sent as "7".
Value BuscaValor(const QString& tabela, const QString& expressao, const QString& colunaChave,
                 const QVariant& valorChave, const QString& condicaoExtra) {
    Query q;
    q.addLine(QStringLiteral("SELECT ") + expressao + QStringLiteral(" FROM ") + tabela +
              QStringLiteral(" WHERE ") + colunaChave + QStringLiteral(" = :1"));
    if (!condicaoExtra.isEmpty()) {
        q.addLine(QStringLiteral("AND (") + condicaoExtra + QStringLiteral(")"));
    }
    q.setString(QStringLiteral("1"), textoPadrao(valorChave));
    q.open();
    return q.isEmpty() ? Value() : q.field(0);
}

QString UsuarioAtual() {
    Query q;
    q.setSql(QStringLiteral("select user \"USER\" from dual"));
    q.open();
    return q.field(QStringLiteral("USER")).asString();
}

int EmpresaAtual() {
    Query q;
    q.setSql(QStringLiteral("select KORVA.PKG_KORVA.Get_Empresa EMPRESA from dual"));
    q.open();
    return static_cast<int>(q.field(QStringLiteral("EMPRESA")).asInteger());
}

QString NomeEmpresa(double codigoEmpresa) {
    if (codigoEmpresa <= 0) {
        return QStringLiteral("<Todas>");
    }
    Query q;
    q.setSql(QStringLiteral(
        "select RAZAO_SOCIAL NOME from KORVA_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"));
    q.setFloat(QStringLiteral("empresa"), codigoEmpresa);
    q.open();
    return q.field(QStringLiteral("NOME")).asString().toUpper();
}

// No failure reaches the caller here. A failed statement is caught, and a picture that QImage
// cannot read makes loadFromData return false. Both end in no logo.
std::optional<QImage> LogotipoEmpresa() {
    try {
        Query q;
        q.addLine(QStringLiteral("SELECT LOGOTIPO FROM KORVA_FIS.EMPRESA"));
        q.addLine(QStringLiteral(" WHERE CODIGO_EMPRESA = KORVA.PKG_KORVA.GET_EMPRESA"));
        q.open();
        if (q.isEmpty() || q.field(QStringLiteral("LOGOTIPO")).isNull()) {
            return std::nullopt;
        }
        QImage imagem;
        if (!imagem.loadFromData(q.field(QStringLiteral("LOGOTIPO")).asBlob())) {
            return std::nullopt;
        }
        return imagem;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs on the connection named by conexao rather than on "Data_Base". The anonymous block passes
// the layout id as a floating-point bind.
void SetarDataUtilizacaoLayout(const QString& conexao, double idLayout) {
    Query q(conexao);
    q.addLine(QStringLiteral(" begin "));
    q.addLine(
        QStringLiteral("   korva_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); "));
    q.addLine(QStringLiteral(" end; "));
    q.setFloat(QStringLiteral("ID_LAYOUT_EXP"), idLayout);
    q.execute();
}

QString NomeEstacao() {
    return platform::system::workstationName();
}

// Works in two passes: hex pairs become bytes, then byte pairs become UTF-16 units, first byte
// low. "41004200" gives the bytes 41 00 42 00 and then "AB". A pair that is not hex becomes byte
// 0. Five digits make only two bytes and so one character.
QString HexParaUnicode(const QString& hex) {
    QByteArray bytes;
    const int pares = static_cast<int>(hex.size() / 2);
    bytes.reserve(pares);
    for (int i = 0; i < pares; ++i) {
        bool ok = false;
        const int byte = hex.mid(i * 2, 2).toInt(&ok, 16);
        bytes.append(static_cast<char>(ok ? byte : 0));
    }
    const int caracteres = static_cast<int>(bytes.size() / 2);
    QString texto;
    texto.reserve(caracteres);
    for (int i = 0; i < caracteres; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[i * 2]);
        const auto hi = static_cast<unsigned char>(bytes[i * 2 + 1]);
        texto.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
    }
    return texto;
}
