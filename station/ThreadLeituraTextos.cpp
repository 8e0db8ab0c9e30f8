/*
 * Parses and builds the text formats the reading thread exchanges with its devices. It splits
 * fixed-position controller texts, converts kilograms to grams, builds a reading of the form
 * product(9) + pre-label(10) + "R1" + pieces + "%" + grams + "g", and checks such a reading field
 * by field. Each check that fails gives an error code. `CortadorTextos` keeps the unfinished
 * remainder of a device's input across calls to `receber`. A pause of `kSilencioMs` flushes the
 * remainder as one text. A remainder longer than `kTamanhoMaximo` is flushed and the input after
 * it is dropped up to the next line end or whole reading.
 */
#include "station/ThreadLeituraTextos.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace TextosLeitura {

namespace {

// `n` characters from the 1-based position `p`; empty past the end.
QString copiar(const QString& texto, int p, int n) {
    // `p` counts from 1, e.g. `p` 3 and `n` 7 take indices 2 to 8.
    const qsizetype inicio = static_cast<qsizetype>(p) - 1;
    if (inicio >= texto.size()) {
        return {};
    }
    return texto.mid(inicio, n);
}

}  // namespace

TextoAplipack decomporAplipack(const QString& texto) {
    // Takes characters 3–9, 11–16, 17–19 and 21–25. Characters 1–2, 10 and 20 are skipped.
    return {copiar(texto, 3, 7), copiar(texto, 11, 6), copiar(texto, 17, 3), copiar(texto, 21, 5)};
}

bool naoLido(const QString& texto) {
    return texto.contains(QLatin1String("NO LEIDO"));
}

std::optional<QString> gramasAplipack(const QString& peso) {
    bool numero = false;
    const double kg = peso.trimmed().toDouble(&numero);
    if (!numero || !std::isfinite(kg)) {
        return std::nullopt;
    }
    return QString::number(std::llround(kg * 1000));
}

bool codigoAplipackVazio(const QString& codigo) {
    return codigo.isEmpty() || codigo == QLatin1String("000000");
}

std::optional<QString> leituraAplipack(const QString& produto, const QString& idPreEtiqueta,
                                       const QString& pecas, const QString& gramas) {
    bool numero = false;
    // Leading zeros and spaces go away through the number, e.g. "00123" becomes "000000123". With
    // 3-character pieces the result has 24 characters before "%", the layout `verificarLeitura`
    // expects.
    const qlonglong codigo = produto.trimmed().toLongLong(&numero);
    if (!numero) {
        return std::nullopt;
    }
    return completaZerosEsquerda(QString::number(codigo), 9) +
           completaZerosEsquerda(idPreEtiqueta, 10) + QStringLiteral("R1") + pecas +
           QLatin1Char('%') + gramas + QLatin1Char('g');
}

// The first match in this order wins, so a text holding "ERRO10" gives 24.
int codigoErroTorfresma(const QString& texto) {
    if (texto.contains(QLatin1String("ERRO1"))) {
        return 24;
    }
    if (texto.contains(QLatin1String("ERRO2"))) {
        return 25;
    }
    if (texto.contains(QLatin1String("ERRO3"))) {
        return 26;
    }
    if (texto.contains(QLatin1String("ERRO4"))) {
        return 27;
    }
    return 0;
}

QString aparar(const QString& texto) {
    qsizetype inicio = 0;
    qsizetype fim = texto.size();
    // Strips every code point up to 32 (control characters and space) at both ends. Wider Unicode
    // whitespace stays.
    while (inicio < fim && texto.at(inicio).unicode() <= 32) {
        ++inicio;
    }
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32) {
        --fim;
    }
    return texto.mid(inicio, fim - inicio);
}

QString leituraPacoteInvalido() {
    // Thirty characters that fail `verificarLeitura` with code 19, because index 24 is "0", not
    // "%".
    return QString(29, QLatin1Char('0')) + QLatin1Char('g');
}

QString idPreEtiquetaDoPacote(const QString& pacote) {
    // Indices 9 to 18, the same field `verificarLeitura` checks as the pre-label.
    return copiar(pacote, 10, 10);
}

bool idPreEtiquetaVazio(const QString& id) {
    return id.trimmed().isEmpty() || id == QLatin1String("0000000000");
}

std::optional<QString> caractereDoTag(const QString& valor) {
    // An empty value means no character, not a failure. "65" gives "A", "0" gives empty, and "256"
    // or "x" give nothing.
    if (valor.isEmpty()) {
        return QString();
    }
    bool numero = false;
    const int codigo = valor.trimmed().toInt(&numero);
    if (!numero || codigo < 0 || codigo > 255) {
        return std::nullopt;
    }
    return codigo == 0 ? QString() : QString(QChar(codigo));
}

QString completaZerosEsquerda(const QString& texto, int largura) {
    if (texto.size() >= largura) {
        return texto;
    }
    // Never cuts: "123" at width 9 gives "000000123", while a 12-character text stays as it is.
    return QString(largura - texto.size(), QLatin1Char('0')) + texto;
}

namespace {

bool somenteDigitos(const QString& texto) {
    for (const QChar c : texto) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // An empty text is not digits.
    return !texto.isEmpty();
}

// A reading cut at its first "g" after the "%" that follows its 24 leading characters.
const QRegularExpression& fimDeLeitura() {
    // Anchored at the start: 24 characters without CR, LF or "%", then "%", up to 32 characters
    // without "g", then "g".
    static const QRegularExpression re(QStringLiteral("^[^\\r\\n%]{24}%[^\\r\\ng%]{0,32}g"));
    return re;
}

// A well-formed reading anywhere in a text: what comes before it is a text of its own.
const QRegularExpression& leituraCompleta() {
    static const QRegularExpression re(QStringLiteral("[0-9]{19}[^\\r\\n%]{5}%[0-9]{1,15}g"));
    return re;
}

// Where the next text ends in `resto` (its length) and where the one after it begins; nothing
// while no end is there yet.
std::optional<std::pair<qsizetype, qsizetype>> proximoCorte(const QString& resto) {
    // The first CR or LF ends a text and only that one character is skipped. With CRLF, the LF is
    // left at the start and cut next round as an empty text, which `cortar` drops. A reading at
    // the start wins when its "g" comes no later than the line end.
    qsizetype fim = -1;
    qsizetype proximo = -1;
    for (qsizetype i = 0; i < resto.size(); ++i) {
        if (resto.at(i) == u'\r' || resto.at(i) == u'\n') {
            fim = i;
            proximo = i + 1;
            break;
        }
    }
    const QRegularExpressionMatch inicio = fimDeLeitura().match(resto);
    if (inicio.hasMatch() && (fim < 0 || inicio.capturedEnd() <= fim)) {
        fim = inicio.capturedEnd();
        proximo = fim;
    } else {
        // The search starts at 1 because a match at 0 would give a cut of length 0 that removes
        // nothing. `cortar` would then loop forever.
        const QRegularExpressionMatch adiante = leituraCompleta().match(resto, 1);
        if (adiante.hasMatch() && (fim < 0 || adiante.capturedStart() < fim)) {
            fim = adiante.capturedStart();
            proximo = fim;
        }
    }
    if (fim < 0) {
        return std::nullopt;
    }
    return std::make_pair(fim, proximo);
}

}  // namespace

// Checks run in order and the first failure decides the code. 19 is the layout, 1 a blank
// pre-label, 4 a pre-label that is not a number, 2 a bad or zero weight, and 19 a weight over the
// limit. No failure means the reading is valid.
std::optional<FalhaLeitura> verificarLeitura(const QString& leitura) {
    const auto falha = [](int codigo, const QString& motivo) {
        return std::optional<FalhaLeitura>(FalhaLeitura{codigo, motivo});
    };
    if (leitura.size() < 27) {
        return falha(19, QStringLiteral("leitura incompleta"));
    }
    if (!somenteDigitos(leitura.mid(0, 9))) {
        return falha(19, QStringLiteral("código de produto inválido"));
    }
    const QString preEtiqueta = leitura.mid(9, 10);
    if (preEtiqueta.trimmed().isEmpty()) {
        return falha(1, QStringLiteral("pré-etiqueta em branco"));
    }
    if (!somenteDigitos(preEtiqueta)) {
        return falha(4, QStringLiteral("pré-etiqueta não é um número"));
    }
    for (const QChar c : leitura.mid(19, 2)) {
        if (c.unicode() <= 32 || c.unicode() >= 127) {
            return falha(19, QStringLiteral("código de temperatura ou de tipo de linha inválido"));
        }
    }
    for (const QChar c : leitura.mid(21, 3)) {
        if (c != u' ' && (c < u'0' || c > u'9')) {
            return falha(19, QStringLiteral("quantidade de peças inválida"));
        }
    }
    if (leitura.at(24) != u'%') {
        return falha(19, QStringLiteral("separador \"%\" ausente"));
    }
    if (!leitura.endsWith(u'g')) {
        return falha(19, QStringLiteral("leitura sem o \"g\" final"));
    }
    // The text between "%" at index 24 and the final "g". E.g. a 30-character reading ending
    // "%1500g" gives mid(25, 4) = "1500".
    const QString peso = leitura.mid(25, leitura.size() - 26);
    // Grams are digits with at most one decimal point; anything else ("nan", a sign, an
    // exponent) is no weight read for this box.
    static const QRegularExpression numero(QStringLiteral("^[0-9]{1,15}(\\.[0-9]{1,6})?$"));
    if (!numero.match(peso).hasMatch()) {
        return falha(2, QStringLiteral("peso inválido"));
    }
    const double gramas = peso.toDouble();
    if (!std::isfinite(gramas) || gramas <= 0) {
        return falha(2, QStringLiteral("peso zero"));
    }
    if (gramas > kMaximoGramas) {
        return falha(19, QStringLiteral("peso acima do limite"));
    }
    return std::nullopt;
}

QString textoExibivel(const QString& texto, int maximo) {
    // E.g. `maximo` 10 and 12 characters give the first 7 plus "...". C0 and C1 control characters
    // become "?".
    QString resultado = texto.size() > maximo ? texto.left(std::max(maximo - 3, 0)) : texto;
    for (QChar& c : resultado) {
        if (c.unicode() < 32 || (c.unicode() >= 127 && c.unicode() < 160)) {
            c = u'?';
        }
    }
    if (texto.size() > maximo) {
        resultado += QStringLiteral("...");
    }
    return resultado;
}

QStringList CortadorTextos::receber(const QString& pedaco, qint64 agoraMs) {
    // Expiring first keeps a chunk that comes after a silence from joining the old remainder.
    QStringList textos = expirar(agoraMs);
    ultimoMs_ = agoraMs;
    if (descartando_) {
        // The junk goes on up to a line end or a whole reading; from there on it is text again.
        qsizetype fim = pedaco.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
        const QRegularExpressionMatch leitura = leituraCompleta().match(pedaco);
        if (leitura.hasMatch() && (fim < 0 || leitura.capturedStart() < fim)) {
            fim = leitura.capturedStart();
        }
        if (fim < 0) {
            return textos;
        }
        descartando_ = false;
        resto_ = pedaco.mid(fim);
    } else {
        resto_ += pedaco;
    }
    cortar(textos);
    return textos;
}

QStringList CortadorTextos::expirar(qint64 agoraMs) {
    QStringList textos;
    if (agoraMs - ultimoMs_ >= kSilencioMs) {
        descartando_ = false;
        if (!resto_.isEmpty()) {
            textos << resto_;
            resto_.clear();
        }
    }
    return textos;
}

void CortadorTextos::cortar(QStringList& textos) {
    // Each cut sends out the text before it, if that text is not empty, and removes up to where
    // the next text starts.
    while (const auto corte = proximoCorte(resto_)) {
        if (corte->first > 0) {
            textos << resto_.left(corte->first);
        }
        resto_.remove(0, corte->second);
    }
    // A remainder this long with no end in sight goes out as one text. Discard mode then drops
    // input up to the next boundary.
    if (resto_.size() > kTamanhoMaximo) {
        textos << resto_;
        resto_.clear();
        descartando_ = true;
    }
}

}  // namespace TextosLeitura
