/*
 * Formats numbers by a sectioned picture and builds box numbers from a sequence.
 * FormatarNumeroImagem splits the picture into positive, negative and zero sections, parses the
 * chosen section into digit positions and literal text, then rounds and lays out the digits.
 * GerarNumeroCaixa reads the production line's factory code and the company's numbering
 * parameters, and draws the next sequence value. It formats that value with the company's picture,
 * or eight zeros, and may append the factory code as three digits.
 */
#include "labels/NumeroCaixa.h"

#include "database/RotinasBanco.h"
#include "platform/db/Query.h"
#include "platform/system/NumberFormat.h"

#include <QList>
#include <QLocale>

#include <cmath>
#include <exception>

using platform::db::Query;
using platform::db::Value;

namespace {

// One section of a numeric picture, cut into literal text and digit positions.
struct Secao {
    // A digit position (marca set) or a run of literal text. The text "\x01" marks where the
    // decimal separator goes, and decimal flags a digit after it.
    struct Parte {
        bool digito = false;
        QChar marca;    // '0' or '#' for a digit position
        QString texto;  // literal text otherwise
        bool decimal = false;
    };
    QList<Parte> partes;
    // Set by a ',' before the decimal point; it makes group separators go into the integer digits.
    bool agrupar = false;
};

// Splits the picture into its sections at ';' outside quotes.
QStringList secoes(const QString& imagem) {
    // A ';' inside quotes stays in its section, so "0;'a;b'" gives "0" and "'a;b'".
    QStringList out;
    QString atual;
    QChar aspa;
    for (const QChar c : imagem) {
        if (!aspa.isNull()) {
            atual += c;
            if (c == aspa) {
                aspa = QChar();
            }
        } else if (c == u'\'' || c == u'"') {
            aspa = c;
            atual += c;
        } else if (c == u';') {
            out << atual;
            atual.clear();
        } else {
            atual += c;
        }
    }
    out << atual;
    return out;
}

// Quoted text becomes literal without its quotes, and an unclosed quote takes the rest. Each 0 or
// # is a digit position, the first '.' is the decimal marker, and a ',' before it only sets
// grouping. Later '.' and ',', and all other characters, are literal, and adjacent literals merge.
Secao analisar(const QString& texto) {
    Secao s;
    bool decimal = false;
    auto literal = [&s](const QString& t) {
        if (!s.partes.isEmpty() && !s.partes.last().digito) {
            s.partes.last().texto += t;
        } else {
            Secao::Parte p;
            p.texto = t;
            s.partes << p;
        }
    };
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype fim = texto.indexOf(c, i + 1);
            const qsizetype ate = fim < 0 ? texto.size() : fim;
            literal(texto.mid(i + 1, ate - i - 1));
            i = ate;
        } else if (c == u'0' || c == u'#') {
            Secao::Parte p;
            p.digito = true;
            p.marca = c;
            p.decimal = decimal;
            s.partes << p;
        } else if (c == u'.' && !decimal) {
            decimal = true;
            Secao::Parte p;
            p.texto = QStringLiteral("\x01");  // the decimal separator, placed later
            s.partes << p;
        } else if (c == u',' && !decimal) {
            s.agrupar = true;
        } else {
            literal(QString(c));
        }
    }
    return s;
}

QString formatarSecao(double valor, const Secao& s) {
    int posInteiras = 0;
    int minimoInteiras = 0;
    int posDecimais = 0;
    int minimoDecimais = 0;
    bool zeroVisto = false;
    for (const auto& p : s.partes) {
        if (!p.digito) {
            continue;
        }
        if (p.decimal) {
            ++posDecimais;
            if (p.marca == u'0') {
                // Decimal digits up to the last '0' position are kept, and trailing zeros past it
                // are dropped.
                minimoDecimais = posDecimais;
            }
        } else {
            ++posInteiras;
            // Integer positions from the first '0' onward are mandatory. "#0#0" has three, so 5
            // prints as "005".
            zeroVisto = zeroVisto || p.marca == u'0';
            if (zeroVisto) {
                ++minimoInteiras;
            }
        }
    }
    const double escala = std::pow(10.0, posDecimais);
    // The sign is dropped here; the caller adds '-' or uses the negative section.
    const double arredondado = std::round(std::fabs(valor) * escala);
    QString digitos = QString::number(arredondado, 'f', 0);
    // Padding leaves at least one integer digit: 0.05 with two decimals rounds to "5", becomes
    // "005", and splits into "0" and "05".
    while (digitos.size() <= posDecimais) {
        digitos.prepend(u'0');
    }
    QString inteiras = digitos.left(digitos.size() - posDecimais);
    QString decimais = digitos.right(posDecimais);
    // A lone zero disappears when no integer position is mandatory, so 0.5 with "#.0" prints ".5"
    // when the separator is '.'.
    if (inteiras == QStringLiteral("0") && minimoInteiras == 0) {
        inteiras.clear();
    }
    while (inteiras.size() < minimoInteiras) {
        inteiras.prepend(u'0');
    }
    while (decimais.size() > minimoDecimais && decimais.endsWith(u'0')) {
        decimais.chop(1);
    }
    if (s.agrupar && inteiras.size() > 3) {
        // The group separator is the one the decimal separator leaves free.
        const QChar grupo = platform::system::decimalSeparator() == u'.' ? u',' : u'.';
        for (qsizetype i = inteiras.size() - 3; i > 0; i -= 3) {
            inteiras.insert(i, grupo);
        }
    }

    // Integer digits fill their positions from the right; the first position takes every digit
    // left over.
    QStringList porPosicao(posInteiras);
    {
        qsizetype resta = inteiras.size();
        // With "#,##0.00" and 1234.5, the grouped "1,234" fills the positions as "1,", "2", "3",
        // "4", giving "1,234.50" when the decimal separator is '.'.
        for (int pos = posInteiras - 1; pos >= 0 && resta > 0; --pos) {
            if (pos == 0) {
                porPosicao[pos] = inteiras.left(resta);
                resta = 0;
            } else {
                porPosicao[pos] = inteiras.mid(resta - 1, 1);
                --resta;
            }
        }
    }
    QString out;
    int pos = 0;
    int dec = 0;
    for (const auto& p : s.partes) {
        if (p.digito && !p.decimal) {
            out += porPosicao.value(pos++);
        } else if (p.digito) {
            out += decimais.mid(dec++, 1);
        } else if (p.texto == QStringLiteral("\x01")) {
            // The separator appears only when some decimal digit is left.
            if (!decimais.isEmpty()) {
                out += platform::system::decimalSeparator();
            }
        } else {
            out += p.texto;
        }
    }
    return out;
}

}  // namespace

QString FormatarNumeroImagem(double valor, const QString& imagem) {
    const QStringList partes = secoes(imagem);
    // A non-empty second section formats negatives without adding a '-' of its own. A non-empty
    // third section formats zero, and all other values use the first.
    if (valor < 0 && partes.size() > 1 && !partes[1].isEmpty()) {
        return formatarSecao(valor, analisar(partes[1]));
    }
    if (valor == 0 && partes.size() > 2 && !partes[2].isEmpty()) {
        return formatarSecao(valor, analisar(partes[2]));
    }
    const QString texto = formatarSecao(valor, analisar(partes[0]));
    // -2 with "0" gives "-2", while -0.3 rounds to 0 and gets no minus.
    return valor < 0 && std::round(std::fabs(valor)) != 0 ? QStringLiteral("-") + texto : texto;
}

QString GerarNumeroCaixa(double idLinhaProducao, const QString& conexao, QString* codigoFabrica) {
    QString fabrica = codigoFabrica != nullptr ? *codigoFabrica : QString();
    try {
        Query q(conexao);
        q.setSql(
            QStringLiteral(" select /*PRG #8214*/         lp.codigo_fabrica    from "
                           "korva_pcp.linha_producao lp   where lp.id_linha_producao = "
                           ":id_linha_producao "));
        q.setFloat(QStringLiteral("id_linha_producao"), idLinhaProducao);
        q.open();
        // A line with no row sets the factory code empty, and the new code is written back to the
        // caller.
        fabrica = q.isEmpty() ? QString() : q.field(QStringLiteral("codigo_fabrica")).asString();
        if (codigoFabrica != nullptr) {
            *codigoFabrica = fabrica;
        }
    } catch (const std::exception&) {
        // The factory code stays as it was; the number is still made.
    }

    try {
        const Value empresa =
            BuscaValor(QStringLiteral("KORVA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                       QStringLiteral("ID_LINHA_PRODUCAO"), QVariant(idLinhaProducao));
        Query q(conexao);
        q.setSql(QStringLiteral(
            " select /*PRG #8214*/ p.*,         e.sif,         p.imprime_empresa    from "
            "korva_pcp.parametro_numero_etiqueta p,         korva_fis.empresa e   where "
            "p.codigo_empresa = e.codigo_empresa      and e.codigo_empresa = :codigo_empresa "));
        q.setFloat(QStringLiteral("codigo_empresa"), empresa.asFloat());
        q.open();
        QString formato;
        double imprimeEmpresa = 0;
        // Without a parameter row, the format is the default and the factory code is not appended.
        if (!q.isEmpty()) {
            formato = q.field(QStringLiteral("formato_numero_caixa")).asString();
            imprimeEmpresa = q.field(QStringLiteral("imprime_empresa")).asFloat();
        }
        const double n = ProximoValorSequence(QStringLiteral("KORVA_PCP.SQ_NUMERO_CAIXA"));
        QString numero =
            FormatarNumeroImagem(n, formato.isEmpty() ? QStringLiteral("00000000") : formato);
        if (imprimeEmpresa == 1) {
            // The factory code must parse as a number with '.' as the decimal separator. "7"
            // appends "007", giving "00000042007", while a non-numeric code returns an empty
            // number.
            const auto codigo = platform::system::textToFloat(fabrica.trimmed(), u'.');
            if (!codigo) {
                return QString();
            }
            numero += FormatarNumeroImagem(*codigo, QStringLiteral("000"));
        }
        return numero;
    } catch (const std::exception&) {
        return QString();
    }
}
