// Fuzz entry for the ZPL parser: any bytes are a printer stream. The parser must hold its
// bounds whatever it reads. Built as a libFuzzer program with clang, and driven with bounded
// random inputs by the unit tests otherwise.
#include "platform/zpl/ZplParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void verificar(bool condicao) {
    if (!condicao) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::zpl;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Document doc = parse(bytes);
    verificar(doc.labels.size() <= static_cast<size_t>(kMaxLabels));
    verificar(doc.refused.size() <= kMaxRefusals + 2);
    for (const Label& l : doc.labels) {
        verificar(l.elements.size() <= static_cast<size_t>(kMaxElements));
        verificar(l.refused.size() <= kMaxRefusals + 1);
        verificar(l.widthDots >= 0 && l.widthDots <= kMaxDots);
        verificar(l.lengthDots >= 0 && l.lengthDots <= kMaxDots);
        for (const Element& e : l.elements) {
            verificar(e.x >= 0 && e.x <= 2 * kMaxDots && e.y >= 0 && e.y <= 2 * kMaxDots);
            verificar(e.width >= 0 && e.width <= kMaxDots && e.height >= 0 && e.height <= kMaxDots);
            verificar(e.data.size() <= 4 * kMaxFieldBytes);
            verificar(e.text.size() <= kMaxFieldBytes);
            verificar(e.moduleWidth >= 1 && e.moduleWidth <= 10);
        }
    }
    return 0;
}
