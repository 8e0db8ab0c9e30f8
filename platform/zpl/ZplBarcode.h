#pragma once

#include "platform/zpl/ZplLabel.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace platform::zpl {

// The modules of one encoded symbol: `rows` rows of `columns` modules, dark or light. A
// linear symbol has one row. An empty matrix carries the encoder's reason in `error`.
struct ModuleMatrix {
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> dark;  // rows * columns, row by row
    QString text;                    // the human-readable line, check digits included
    QString error;

    bool at(int row, int column) const {
        return dark[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                    static_cast<size_t>(column)] != 0;
    }
    bool empty() const { return columns == 0 || rows == 0; }
};

// Encodes a barcode element's data with libzint as the printer would print it.
ModuleMatrix encodeBarcode(const Element& e);

}  // namespace platform::zpl
