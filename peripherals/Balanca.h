#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace peripherals {

// Turns the frames a weighing scale sends into a weight, a stability flag and a flag telling
// whether the last frame was taken. One instance serves one reading thread; it keeps the
// previous weight between frames (the basis of every refusal) and, for a scale on TCP, the
// received text from which it cuts frames.
//
// A frame is read in one of three ways: positional (a fixed-position field with implied
// decimals), bracketed ("[" weight "]" with a leading "U" for unstable, ProtocoloCapturaPeso 2)
// or with a weighing sequence indicator (FormaEnvioPeso 1) checked before either. The class
// raises nothing and reads nothing outside a frame, whatever the frame or the settings hold.
class TBalanca {
public:
    TBalanca() = default;

    // Takes one frame and updates Peso, PesoEstavel and StringProcessada.
    void processarString(const QString& frame);

    // Appends a piece of text received over TCP to the buffer and, when a whole frame follows
    // the start character, stores it in `resultado`. While the buffer is shorter than one frame
    // `resultado` is left as passed in.
    void geraStringLeitura(const QString& recebido, QString& resultado);

    double Peso() const { return FPeso; }
    bool PesoEstavel() const { return FPesoEstavel; }

    bool StringProcessada() const { return FStringProcessada; }
    // Whether Peso came from the last frame itself; false when the frame was refused or held
    // back and Peso is a previous frame's weight (perhaps a previous box's).
    bool PesoLido() const { return FPesoLido; }
    // Forgets the TCP text received so far: a weighing reads only what arrives in its window.
    void limparRecebido() { FStringSerial.clear(); }
    void setStringProcessada(bool v) { FStringProcessada = v; }

    std::int16_t PosicaoCaracterEstabilizacao() const { return FPosicaoCaracterEstabilizacao; }
    void setPosicaoCaracterEstabilizacao(std::int16_t v) { FPosicaoCaracterEstabilizacao = v; }
    const QString& CaracterPesoEstavel() const { return FCaracterPesoEstavel; }
    void setCaracterPesoEstavel(const QString& v) { FCaracterPesoEstavel = v; }
    std::int16_t PosicaoInicioPeso() const { return FPosicaoInicioPeso; }
    void setPosicaoInicioPeso(std::int16_t v) { FPosicaoInicioPeso = v; }
    std::int16_t TamanhoPeso() const { return FTamanhoPeso; }
    void setTamanhoPeso(std::int16_t v) { FTamanhoPeso = v; }
    std::int16_t CasasDecimaisPeso() const { return FCasasDecimaisPeso; }
    void setCasasDecimaisPeso(std::int16_t v) { FCasasDecimaisPeso = v; }
    std::int16_t UtilizaEstabilizacaoBalanca() const { return FUtilizaEstabilizacaoBalanca; }
    void setUtilizaEstabilizacaoBalanca(std::int16_t v) { FUtilizaEstabilizacaoBalanca = v; }
    std::int16_t QuantidadeVerificacoesPeso() const { return FQuantidadeVerificacoesPeso; }
    void setQuantidadeVerificacoesPeso(std::int16_t v) { FQuantidadeVerificacoesPeso = v; }
    bool UtilizaProtocoloPrt1() const { return FUtilizaProtocoloPrt1; }
    void setUtilizaProtocoloPrt1(bool v) { FUtilizaProtocoloPrt1 = v; }
    std::int16_t ProtocoloCapturaPeso() const { return FProtocoloCapturaPeso; }
    void setProtocoloCapturaPeso(std::int16_t v) { FProtocoloCapturaPeso = v; }
    std::int32_t CaracterInicioString() const { return FCaracterInicioString; }
    void setCaracterInicioString(std::int32_t v) { FCaracterInicioString = v; }
    const QDateTime& UltimaLeituraBalanca() const { return FUltimaLeituraBalanca; }
    void setUltimaLeituraBalanca(const QDateTime& v) { FUltimaLeituraBalanca = v; }
    std::int16_t TamanhoBuffer() const { return FTamanhoBuffer; }
    void setTamanhoBuffer(std::int16_t v) { FTamanhoBuffer = v; }
    std::int16_t FormaEnvioPeso() const { return FFormaEnvioPeso; }
    void setFormaEnvioPeso(std::int16_t v) { FFormaEnvioPeso = v; }
    std::int16_t PosicaoInicioIndicadorPesagem() const { return FPosicaoInicioIndicadorPesagem; }
    void setPosicaoInicioIndicadorPesagem(std::int16_t v) { FPosicaoInicioIndicadorPesagem = v; }
    std::int16_t TamanhoIndicadorPesagem() const { return FTamanhoIndicadorPesagem; }
    void setTamanhoIndicadorPesagem(std::int16_t v) { FTamanhoIndicadorPesagem = v; }

    // The TCP accumulation buffer, for inspection; it never holds more than this many
    // characters after a frame was looked for.
    const QString& bufferRecebido() const { return FStringSerial; }
    static constexpr int TamanhoMaximoBuffer = 200;

private:
    void restaurar();
    // The weight of a positional frame; nothing when its field is refused.
    std::optional<double> extrairPesoPosicional(const QString& s) const;
    double extrairIndicadorPesagem(const QString& s);
    // Fails (returns false) when the frame holds no text to read a weight from.
    bool extrairPesoProtocolo2(const QString& s, double& peso);
    QString caracterEstabilizacao(const QString& s) const;
    double divisorCasasDecimais() const;
    void geraStringLeituraSemFalha(const QString& recebido, QString& resultado);

    std::int16_t FPosicaoCaracterEstabilizacao = 0;
    QString FCaracterPesoEstavel;
    std::int16_t FPosicaoInicioPeso = 0;
    std::int16_t FTamanhoPeso = 0;
    std::int16_t FCasasDecimaisPeso = 0;
    std::int16_t FUtilizaEstabilizacaoBalanca = 0;
    std::int16_t FQuantidadeVerificacoesPeso = 0;
    double FPesoAnterior = 0;
    double FPesoAnteriorChecagem = 0;
    double FPeso = 0;
    bool FPesoEstavel = false;
    bool FStringProcessada = false;
    bool FPesoLido = false;
    bool FPesoEstavelAnterior = false;
    bool FUtilizaProtocoloPrt1 = false;
    std::int16_t FProtocoloCapturaPeso = 0;
    QString FStringSerial;
    std::int32_t FCaracterInicioString = 0;
    QDateTime FUltimaLeituraBalanca;
    std::int16_t FTamanhoBuffer = 0;
    std::int16_t FFormaEnvioPeso = 0;
    std::int16_t FPosicaoInicioIndicadorPesagem = 0;
    std::int16_t FTamanhoIndicadorPesagem = 0;
    std::int32_t QuantidadeVezesPesoVerificado = 0;
    std::int32_t QuantidadeChecagemPeso = 0;
    double vSeqPesagemAnterior = 0;
};

}  // namespace peripherals
