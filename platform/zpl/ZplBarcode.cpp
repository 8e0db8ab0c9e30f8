/*
 * Turns one barcode element into a grid of dark and light modules using libzint. The element's
 * symbology picks the encoder and any rewriting of the data. Code 128 loses a leading start-code
 * invocation, GS1 parentheses become brackets, EAN-13 is cut or padded to twelve digits, and a QR
 * prefix sets the error-correction level. After encoding, the library's bit-packed rows are
 * unpacked into the one-byte-per-module matrix. Every failure returns an empty matrix carrying a
 * reason.
 */
#include "platform/zpl/ZplBarcode.h"

#include <zint.h>

#include <memory>

namespace platform::zpl {

namespace {

// Lets unique_ptr free the symbol with the library's own delete call, so each early return below
// releases it.
struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

// Start-code invocations a printer reads at the head of Code 128 data (">:" subset B, ">;"
// subset C, ">9" subset A); the encoder chooses subsets itself.
QByteArray withoutStartCode(const QByteArray& d) {
    // Example: ">;12345" becomes "12345"; data shorter than two bytes, or with any other second
    // byte, passes unchanged.
    if (d.size() >= 2 && d[0] == '>' && (d[1] == ':' || d[1] == ';' || d[1] == '9')) {
        return d.mid(2);
    }
    return d;
}

// GS1 data as the printer takes it, "(01)0789...", in the encoder's bracket form.
QByteArray gs1Brackets(QByteArray d) {
    // Example: "(01)0789" becomes "[01]0789"; every parenthesis in the data is replaced, not only
    // the first.
    d.replace('(', '[').replace(')', ']');
    return d;
}

}  // namespace

ModuleMatrix encodeBarcode(const Element& e) {
    ModuleMatrix m;
    std::unique_ptr<zint_symbol, SymbolDeleter> s(ZBarcode_Create());
    if (!s) {
        m.error = QStringLiteral("encoder not available");
        return m;
    }
    // Raw bytes by default; only the GS1 branch switches the input mode.
    s->input_mode = DATA_MODE;
    QByteArray data = e.data;
    switch (e.symbology) {
        case Symbology::Code128:
            if (e.gs1) {
                s->symbology = BARCODE_GS1_128;
                s->input_mode = GS1_MODE;
                data = gs1Brackets(withoutStartCode(data));
            } else {
                s->symbology = BARCODE_CODE128;
                // After the start code is gone, each ">>" is reduced to a single ">": "AB>>C" is
                // encoded as "AB>C".
                data = withoutStartCode(data).replace(">>", ">");
            }
            break;
        case Symbology::Ean13:
            // The printer takes twelve digits and adds the check digit itself.
            s->symbology = BARCODE_EANX;
            // Any non-digit anywhere rejects the data, even past the twelfth byte that is kept.
            for (char c : data) {
                if (c < '0' || c > '9') {
                    m.error = QStringLiteral("EAN-13 takes digits only");
                    return m;
                }
            }
            // Example: "123" becomes "000000000123", and "12345678901234" keeps its first twelve
            // digits, "123456789012".
            data = data.left(12).rightJustified(12, '0');
            break;
        case Symbology::Interleaved2of5:
            s->symbology = BARCODE_C25INTER;
            // A value of 1 asks the encoder to append a check digit to the symbol.
            s->option_2 = e.checkDigit ? 1 : 0;
            break;
        case Symbology::Code39:
            s->symbology = BARCODE_CODE39;
            s->option_2 = e.checkDigit ? 1 : 0;
            break;
        case Symbology::QrCode: {
            // "QA,data": error correction level, input mode, then the data.
            s->symbology = BARCODE_QRCODE;
            // Level 2 unless a prefix names another. Example: "HA,hello" has ',' at index 2, so
            // the level is 4 and "hello" is encoded; data without that comma is encoded whole at
            // level 2.
            int level = 2;
            if (data.size() >= 3 && data[2] == ',') {
                switch (data[0]) {
                    case 'L':
                        level = 1;
                        break;
                    case 'Q':
                        level = 3;
                        break;
                    case 'H':
                        level = 4;
                        break;
                    default:
                        level = 2;
                        break;
                }
                data = data.mid(3);
            }
            s->option_1 = level;
            break;
        }
        case Symbology::DataMatrix:
            s->symbology = BARCODE_DATAMATRIX;
            break;
    }
    // Checked after rewriting, so data consisting only of a start code such as ">:" is refused
    // here as well.
    if (data.isEmpty()) {
        m.error = QStringLiteral("no data");
        return m;
    }
    const int rc =
        ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<int>(data.size()));
    // Return codes below ZINT_ERROR are warnings, and the symbol they produce is still used.
    if (rc >= ZINT_ERROR) {
        m.error = QString::fromLatin1(s->errtxt);
        return m;
    }
    m.columns = s->width;
    m.rows = s->rows;
    m.dark.resize(static_cast<size_t>(m.rows) * static_cast<size_t>(m.columns));
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.columns; ++c) {
            // The library packs each row eight modules per byte, lowest bit first: column 10 is
            // bit 2 (10 & 7) of byte 1 (10 >> 3).
            const bool set = ((s->encoded_data[r][c >> 3] >> (c & 7)) & 1) != 0;
            m.dark[static_cast<size_t>(r) * static_cast<size_t>(m.columns) +
                   static_cast<size_t>(c)] = set ? 1 : 0;
        }
    }
    // The encoder's human-readable line, which includes any check digit it added.
    m.text = QString::fromUtf8(reinterpret_cast<const char*>(s->text));
    return m;
}

}  // namespace platform::zpl
