#include "station/ThreadLeituraTextos.h"

#include <cmath>

namespace TextosLeitura {

namespace {

// `n` characters from the 1-based position `p`; empty past the end.
QString copiar(const QString& texto, int p, int n) {
    const qsizetype inicio = static_cast<qsizetype>(p) - 1;
    if (inicio >= texto.size()) {
        return {};
    }
    return texto.mid(inicio, n);
}

}  // namespace

TextoAplipack decomporAplipack(const QString& texto) {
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
    const qlonglong codigo = produto.trimmed().toLongLong(&numero);
    if (!numero) {
        return std::nullopt;
    }
    return completaZerosEsquerda(QString::number(codigo), 9) +
           completaZerosEsquerda(idPreEtiqueta, 10) + QStringLiteral("R1") + pecas +
           QLatin1Char('%') + gramas + QLatin1Char('g');
}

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
    while (inicio < fim && texto.at(inicio).unicode() <= 32) {
        ++inicio;
    }
    while (fim > inicio && texto.at(fim - 1).unicode() <= 32) {
        --fim;
    }
    return texto.mid(inicio, fim - inicio);
}

QString leituraPacoteInvalido() {
    return QString(29, QLatin1Char('0')) + QLatin1Char('g');
}

QString idPreEtiquetaDoPacote(const QString& pacote) {
    return copiar(pacote, 10, 10);
}

bool idPreEtiquetaVazio(const QString& id) {
    return id.trimmed().isEmpty() || id == QLatin1String("0000000000");
}

std::optional<QString> caractereDoTag(const QString& valor) {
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
    return QString(largura - texto.size(), QLatin1Char('0')) + texto;
}

}  // namespace TextosLeitura
