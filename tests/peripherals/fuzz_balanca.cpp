// Fuzz entry for the scale parser: the first bytes choose the parser's settings, the rest is
// cut into frames and TCP pieces. Built as a libFuzzer program with clang, and driven with
// bounded random inputs by the unit tests otherwise.
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "peripherals/Balanca.h"
#include "platform/system/NumberFormat.h"

namespace {

// Hands out settings and frames from the fuzz input in order; past the end every read gives zero,
// so even a short input configures the parser fully.
class Leitor {
public:
    Leitor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Big-endian and two's complement: bytes 0xFF, 0xFE give 0xFFFE, which memcpy turns into -2.
    std::int16_t int16() {
        std::uint16_t v = 0;
        for (int i = 0; i < 2; ++i) {
            v = static_cast<std::uint16_t>((v << 8) | byte());
        }
        std::int16_t r = 0;
        std::memcpy(&r, &v, sizeof r);
        return r;
    }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // The next piece up to a 0xFF byte (or the end), as 8-bit text.
    bool pedaco(QString& texto) {
        if (pos_ >= size_) {
            return false;
        }
        const std::size_t inicio = pos_;
        while (pos_ < size_ && data_[pos_] != 0xFF) {
            ++pos_;
        }
        texto = QString::fromLatin1(reinterpret_cast<const char*>(data_ + inicio),
                                    static_cast<qsizetype>(pos_ - inicio));
        // The 0xFF separator is skipped so it never reaches a frame. Two 0xFF bytes in a row give
        // an empty piece, and a trailing 0xFF ends the input.
        if (pos_ < size_) {
            ++pos_;
        }
        return true;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// abort rather than an exception so that libFuzzer records a crash.
void verificar(bool condicao) {
    if (!condicao) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Leitor leitor(data, size);
    peripherals::TBalanca b;
    b.setPosicaoCaracterEstabilizacao(leitor.int16());
    b.setPosicaoInicioPeso(leitor.int16());
    b.setTamanhoPeso(leitor.int16());
    b.setCasasDecimaisPeso(leitor.int16());
    // The modulo keeps the stabilisation mode within 0 to 3.
    b.setUtilizaEstabilizacaoBalanca(static_cast<std::int16_t>(leitor.byte() % 4));
    b.setQuantidadeVerificacoesPeso(leitor.int16());
    b.setTamanhoBuffer(leitor.int16());
    b.setPosicaoInicioIndicadorPesagem(leitor.int16());
    // Bit 1 turns on PRT1, bit 2 selects protocol 2, bit 4 sets send form 1, bit 8 sets the stable
    // character "E", bit 16 fixes start character 2 and bit 32 makes the period the decimal
    // separator. Without bit 16 the start character is read as another int16.
    const std::uint8_t modos = leitor.byte();
    b.setUtilizaProtocoloPrt1((modos & 1) != 0);
    b.setProtocoloCapturaPeso((modos & 2) != 0 ? 2 : 0);
    b.setFormaEnvioPeso((modos & 4) != 0 ? 1 : 0);
    b.setCaracterPesoEstavel((modos & 8) != 0 ? QStringLiteral("E") : QString());
    b.setCaracterInicioString((modos & 16) != 0 ? 2 : static_cast<std::int32_t>(leitor.int16()));
    // The separator is global state, so it is set back to the comma after the loop before the next
    // input.
    platform::system::setDecimalSeparator((modos & 32) != 0 ? u'.' : u',');

    QString pedaco;
    QString resultado;
    while (leitor.pedaco(pedaco)) {
        b.processarString(pedaco);
        verificar(std::isfinite(b.Peso()));
        b.geraStringLeitura(pedaco, resultado);
        // The same rule the parser applies: a frame length of zero or less counts as 25.
        const qsizetype n = b.TamanhoBuffer() > 0 ? b.TamanhoBuffer() : 25;
        // The received buffer must stay within TamanhoMaximoBuffer unless it is still shorter than
        // one frame.
        verificar(b.bufferRecebido().size() <= peripherals::TBalanca::TamanhoMaximoBuffer ||
                  b.bufferRecebido().size() < n);
        // geraStringLeitura either gives nothing or exactly one frame.
        verificar(resultado.isEmpty() || resultado.size() == n);
        if (!resultado.isEmpty()) {
            b.processarString(resultado);
            verificar(std::isfinite(b.Peso()));
        }
    }
    platform::system::setDecimalSeparator(u',');
    return 0;
}
