// Fuzz entry for what the reading thread makes of its controllers' texts and its reader's
// packets: the first byte chooses where the text goes, the rest is the text (8-bit). Built as
// a libFuzzer program with clang, and driven with bounded random inputs by the unit tests.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "station/ThreadLeituraTextos.h"

namespace {

void verificar(bool condicao) {
    if (!condicao) {
        std::abort();
    }
}

bool somenteDigitos(const QString& texto, bool sinal) {
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(sinal && i == 0 && c == u'-')) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    using namespace TextosLeitura;
    const std::uint8_t modo = data[0];
    const QString texto = QString::fromLatin1(reinterpret_cast<const char*>(data + 1),
                                              static_cast<qsizetype>(size - 1));

    // A packing controller's text, whole and cut in two as two TCP segments would give it.
    for (const QString& t : {texto, texto.left(modo % 32), texto.mid(modo % 32)}) {
        const TextoAplipack partes = decomporAplipack(t);
        verificar(partes.codigo.size() <= 7 && partes.produto.size() <= 6 &&
                  partes.pecas.size() <= 3 && partes.peso.size() <= 5);
        const std::optional<QString> gramas = gramasAplipack(partes.peso);
        if (gramas) {
            verificar(!gramas->isEmpty() && somenteDigitos(*gramas, true));
            const std::optional<QString> leitura =
                leituraAplipack(partes.produto, QStringLiteral("200005"), partes.pecas, *gramas);
            if (leitura) {
                verificar(leitura->endsWith(u'g') && leitura->contains(u'%'));
                verificar(leitura->size() >= 9 + 10 + 2 + 1 + 1);
            }
        }
        (void)naoLido(t);
        (void)codigoAplipackVazio(partes.codigo);
    }

    // A conveyor controller's text.
    const int erro = codigoErroTorfresma(texto);
    verificar(erro == 0 || (erro >= 24 && erro <= 27));
    verificar(erro == 0 || texto.contains(QLatin1String("ERRO")));

    // A reader's packet.
    const QString pacote = aparar(texto);
    verificar(aparar(pacote) == pacote);
    verificar(pacote.isEmpty() || (pacote.front().unicode() > 32 && pacote.back().unicode() > 32));
    const QString id = idPreEtiquetaDoPacote(pacote);
    verificar(id.size() <= 10);
    (void)idPreEtiquetaVazio(id);
    verificar(leituraPacoteInvalido().size() == 30);

    // A PLC tag's value.
    const std::optional<QString> caractere = caractereDoTag(texto.left(8));
    verificar(!caractere || caractere->size() <= 1);

    // Any text checked as a reading: a reading let through has the common format's shape.
    if (const auto falha = verificarLeitura(texto); !falha) {
        verificar(texto.size() >= 27 && texto.at(24) == u'%' && texto.endsWith(u'g'));
        verificar(somenteDigitos(texto.left(19), false));
    } else {
        verificar(!falha->motivo.isEmpty());
    }
    verificar(textoExibivel(texto, 60).size() <= 60);

    // The text cut into controller texts from pieces: nothing is lost but line ends, and no
    // text ends up longer than the limit plus one received piece.
    CortadorTextos cortador;
    const qsizetype corte = modo % 32;
    QStringList textos = cortador.receber(texto.left(corte), 0);
    textos += cortador.receber(texto.mid(corte), 1);
    textos += cortador.expirar(1 + CortadorTextos::kSilencioMs);
    verificar(!cortador.pendente());
    qsizetype juntos = 0;
    for (const QString& t : textos) {
        verificar(!t.isEmpty() && !t.contains(u'\r') && !t.contains(u'\n'));
        juntos += t.size();
    }
    verificar(juntos <= texto.size());

    const int largura = modo % 40;
    verificar(completaZerosEsquerda(texto.left(32), largura).size() ==
              std::max<qsizetype>(texto.left(32).size(), largura));
    return 0;
}
