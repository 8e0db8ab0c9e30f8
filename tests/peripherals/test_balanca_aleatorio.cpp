#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Bounded random inputs through the fuzz entry: the parser must neither fail nor read outside
// a frame (the sanitizers watch), whatever the bytes and settings.
TEST(BalancaAleatorio, ArbitraryFramesAndSettings) {
    std::mt19937 gerador(20240611);
    std::uniform_int_distribution<int> tamanho(0, 600);
    std::uniform_int_distribution<int> byte(0, 255);
    // Bytes that matter to the parser are drawn more often than the others.
    const std::uint8_t marcantes[] = {'[', ']', 'U', '.', ',', ' ', '-', '0',
                                      '5', '9', 'E', 13,  10,  2,   0xFF};
    std::uniform_int_distribution<std::size_t> marcante(0, sizeof marcantes - 1);
    std::vector<std::uint8_t> entrada;
    for (int i = 0; i < 4000; ++i) {
        entrada.resize(static_cast<std::size_t>(tamanho(gerador)));
        for (std::size_t k = 0; k < entrada.size(); ++k) {
            entrada[k] = (k >= 19 && byte(gerador) < 160)
                             ? marcantes[marcante(gerador)]
                             : static_cast<std::uint8_t>(byte(gerador));
        }
        ASSERT_EQ(LLVMFuzzerTestOneInput(entrada.data(), entrada.size()), 0);
    }
}

}  // namespace
