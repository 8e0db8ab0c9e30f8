#include "peripherals/Balanca.h"

#include <cmath>
#include <limits>
#include <optional>

#include "peripherals/Texto.h"
#include "platform/system/NumberFormat.h"

namespace peripherals {

namespace {

// Counters grow by one per frame; they stop at their maximum instead of wrapping.
void incrementar(std::int32_t& contador) {
    if (contador < std::numeric_limits<std::int32_t>::max()) {
        ++contador;
    }
}

std::int16_t paraInt16(qsizetype v) {
    if (v > std::numeric_limits<std::int16_t>::max()) {
        return std::numeric_limits<std::int16_t>::max();
    }
    if (v < std::numeric_limits<std::int16_t>::min()) {
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(v);
}

// The field check shared by the weight and the sequence indicator: one comma and up to two
// periods are dropped, blanks are tolerated, and anything else but digits refuses the field.
// Returns the cleaned field, or nothing when it is refused.
std::optional<QString> campoNumerico(QString f) {
    removerPrimeiro(f, u',');
    removerPrimeiro(f, u'.');
    QString verificacao = f;
    removerPrimeiro(verificacao, u'.');
    verificacao.remove(u' ');
    if (somenteDigitos(f) != verificacao) {
        return std::nullopt;
    }
    return f;
}

}  // namespace

void TBalanca::restaurar() {
    FPeso = FPesoAnterior;
    FPesoEstavel = FPesoEstavelAnterior;
}

double TBalanca::divisorCasasDecimais() const {
    // A field has no negative number of implied decimals; such a setting reads as none. A very
    // large count gives an infinite divisor and so a weight of 0, never a non-finite weight.
    if (FCasasDecimaisPeso <= 0) {
        return 1.0;
    }
    return std::pow(10.0, FCasasDecimaisPeso);
}

std::optional<double> TBalanca::extrairPesoPosicional(const QString& s) const {
    const QString t = semQuebrasDeLinha(s);
    const auto f = campoNumerico(copiar(t, FPosicaoInicioPeso, FTamanhoPeso));
    if (!f) {
        return std::nullopt;
    }
    const auto numero = platform::system::textToFloat(*f);
    if (!numero) {
        return std::nullopt;
    }
    return *numero / divisorCasasDecimais();
}

double TBalanca::extrairIndicadorPesagem(const QString& s) {
    const QString t = semQuebrasDeLinha(s);
    const QString resto =
        copiar(t, FPosicaoInicioIndicadorPesagem, std::numeric_limits<int>::max());
    FTamanhoIndicadorPesagem = paraInt16(resto.indexOf(u' ') + 1);
    FPosicaoInicioPeso = paraInt16(static_cast<qsizetype>(FPosicaoInicioIndicadorPesagem) +
                                   FTamanhoIndicadorPesagem);
    const auto f =
        campoNumerico(copiar(t, FPosicaoInicioIndicadorPesagem, FTamanhoIndicadorPesagem));
    if (!f) {
        return vSeqPesagemAnterior;
    }
    return platform::system::textToFloat(*f).value_or(vSeqPesagemAnterior);
}

bool TBalanca::extrairPesoProtocolo2(const QString& s, double& peso) {
    QString t = semQuebrasDeLinha(s);
    removerPrimeiro(t, u'[');
    removerPrimeiro(t, u']');
    t.replace(u'.', platform::system::decimalSeparator());
    if (t.isEmpty()) {
        return false;
    }
    const QChar primeiro = t.at(0);
    FPesoEstavel = primeiro == u'-' || (primeiro >= u'0' && primeiro <= u'9');
    if (primeiro == u'U') {
        t.remove(0, 1);
    }
    const auto numero = platform::system::textToFloat(t);
    if (!numero) {
        peso = FPesoAnterior;
        return true;
    }
    if (*numero == FPesoAnterior) {
        incrementar(QuantidadeVezesPesoVerificado);
    } else {
        QuantidadeVezesPesoVerificado = 0;
    }
    if (FUtilizaEstabilizacaoBalanca == 0 &&
        QuantidadeVezesPesoVerificado < FQuantidadeVerificacoesPeso) {
        FPesoEstavel = false;
    }
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0) {
        FPesoEstavel = false;
    }
    FPesoAnterior = FPeso;
    peso = *numero;
    FPesoLido = true;
    return true;
}

QString TBalanca::caracterEstabilizacao(const QString& s) const {
    return copiar(semQuebrasDeLinha(s), FPosicaoCaracterEstabilizacao, 1);
}

void TBalanca::processarString(const QString& frame) {
    FStringProcessada = false;
    FPesoLido = false;
    QString s = frame;

    if (FTamanhoBuffer > 0) {
        if (s.size() > FTamanhoBuffer) {
            s.truncate(FTamanhoBuffer);
        } else if (s.size() < FTamanhoBuffer) {
            restaurar();
            return;
        }
    }

    if (FFormaEnvioPeso == 1) {
        const double indicador = extrairIndicadorPesagem(s);
        if (indicador != vSeqPesagemAnterior) {
            // A new weighing begins: its first frame reports zero, stable, and is taken.
            FPesoAnterior = FPeso;
            FPesoEstavel = true;
            FPeso = 0;
            QuantidadeVezesPesoVerificado = 0;
            FStringProcessada = true;
            FPesoLido = true;
            vSeqPesagemAnterior = indicador;
            return;
        }
    }

    const bool protocolo2 = FProtocoloCapturaPeso == 2;
    if (protocolo2) {
        QString t = s;
        removerPrimeiro(t, u'[');
        removerPrimeiro(t, u']');
        if (t.contains(u'[') || t.contains(u']')) {
            restaurar();
            return;
        }
        removerPrimeiro(t, u'.');
        if (t.contains(u'.')) {
            restaurar();
            return;
        }
        if (t.indexOf(u'U', 1) >= 0) {
            restaurar();
            return;
        }
        removerPrimeiro(t, u'U');
        if (t.contains(u'U')) {
            restaurar();
            return;
        }
        FStringProcessada = true;
    }

    if (protocolo2) {
        double peso = 0;
        if (!extrairPesoProtocolo2(s, peso)) {
            restaurar();
            return;
        }
        FPeso = peso;
        if (FPeso == FPesoAnteriorChecagem) {
            incrementar(QuantidadeChecagemPeso);
        } else {
            QuantidadeChecagemPeso = 0;
        }
        FPesoAnteriorChecagem = FPeso;
        if (QuantidadeChecagemPeso >= 2) {
            FStringProcessada = true;
        } else {
            // Held back until the same weight came three times in a row; the stability read
            // from this frame stays visible.
            FPeso = FPesoAnterior;
            FPesoEstavelAnterior = FPesoEstavel;
            FStringProcessada = false;
            FPesoLido = false;
        }
        return;
    }

    const std::optional<double> lido = extrairPesoPosicional(s);
    FPeso = lido.value_or(FPesoAnterior);
    FPesoLido = lido.has_value();
    if (FPeso == FPesoAnterior) {
        incrementar(QuantidadeVezesPesoVerificado);
    } else {
        QuantidadeVezesPesoVerificado = 0;
    }

    if (FFormaEnvioPeso == 1) {
        FPesoEstavel = true;
    } else if (FUtilizaEstabilizacaoBalanca == 1 &&
               caracterEstabilizacao(s) == FCaracterPesoEstavel) {
        FPesoEstavel = true;
    } else if (FUtilizaEstabilizacaoBalanca == 0 &&
               QuantidadeVezesPesoVerificado >= FQuantidadeVerificacoesPeso) {
        FPesoEstavel = true;
    } else {
        FPesoEstavel = false;
    }
    if (FQuantidadeVerificacoesPeso == 0 && FUtilizaEstabilizacaoBalanca == 0) {
        FPesoEstavel = false;
    }
    if (FUtilizaProtocoloPrt1) {
        FPesoEstavel = true;
    }
    FPesoAnterior = FPeso;
    FPesoEstavelAnterior = FPesoEstavel;
    FStringProcessada = true;
}

void TBalanca::geraStringLeituraSemFalha(const QString& recebido, QString& resultado) {
    // A frame length of 0 means no length is set; a negative one means the same.
    const qsizetype n = FTamanhoBuffer > 0 ? FTamanhoBuffer : 25;
    FStringSerial.append(recebido);
    if (FStringSerial.size() < n) {
        return;
    }
    qsizetype inicio = -1;
    if (FCaracterInicioString >= 0 && FCaracterInicioString <= 0xFFFF) {
        inicio = FStringSerial.indexOf(QChar(static_cast<char16_t>(FCaracterInicioString)));
    }
    if (inicio < 0) {
        resultado.clear();
    } else if (FStringSerial.size() - (inicio + 1) < n) {
        // The frame has begun but is not complete: keep its start character and what follows.
        FStringSerial.remove(0, inicio);
        resultado.clear();
    } else {
        resultado = FStringSerial.mid(inicio + 1, n);
        FStringSerial.remove(0, inicio + 1 + n);
    }
    if (FStringSerial.size() > TamanhoMaximoBuffer) {
        FStringSerial = FStringSerial.right(TamanhoMaximoBuffer);
    }
}

void TBalanca::geraStringLeitura(const QString& recebido, QString& resultado) {
    try {
        geraStringLeituraSemFalha(recebido, resultado);
    } catch (...) {
        // Out of memory while appending: start over with an empty buffer and no frame.
        FStringSerial.clear();
        resultado.clear();
    }
}

}  // namespace peripherals
