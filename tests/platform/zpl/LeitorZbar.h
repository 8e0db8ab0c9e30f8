#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <zbar.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

// Reads the barcodes of a picture back with zbar, as a scanner would read the printed label.
struct CodigoLido {
    QString tipo;   // zbar's symbology name ("CODE-128", "QR-Code", ...)
    QString dados;  // decoded text (UTF-8)
};

inline std::vector<CodigoLido> lerCodigos(const QImage& imagem) {
    using namespace zbar;  // the C interface, declared inside the namespace for C++
    // A margin of white paper gives symbols printed at the label's edge their quiet zone.
    const int margem = 40;
    QImage cinza(imagem.width() + 2 * margem, imagem.height() + 2 * margem,
                 QImage::Format_Grayscale8);
    cinza.fill(255);
    const QImage fonte = imagem.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < fonte.height(); ++y) {
        memcpy(cinza.scanLine(y + margem) + margem, fonte.constScanLine(y),
               static_cast<size_t>(fonte.width()));
    }
    std::vector<unsigned char> dados(static_cast<size_t>(cinza.width() * cinza.height()));
    for (int y = 0; y < cinza.height(); ++y) {
        memcpy(dados.data() + static_cast<size_t>(y * cinza.width()), cinza.constScanLine(y),
               static_cast<size_t>(cinza.width()));
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, static_cast<unsigned>(cinza.width()),
                        static_cast<unsigned>(cinza.height()));
    zbar_image_set_data(img, dados.data(), dados.size(), nullptr);
    zbar_scan_image(scanner, img);
    std::vector<CodigoLido> lidos;
    for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s != nullptr;
         s = zbar_symbol_next(s)) {
        lidos.push_back({QString::fromLatin1(zbar_get_symbol_name(zbar_symbol_get_type(s))),
                         QString::fromUtf8(zbar_symbol_get_data(s))});
    }
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return lidos;
}

// The smallest rectangle holding every dark pixel within `area` (the whole picture when
// empty); an empty rectangle when there is none.
inline QRect tinta(const QImage& imagem, QRect area = QRect()) {
    if (area.isEmpty()) {
        area = imagem.rect();
    }
    area &= imagem.rect();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* linha = reinterpret_cast<const QRgb*>(imagem.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(linha[x]) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    }
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

inline bool escuro(const QImage& imagem, int x, int y) {
    return qGray(imagem.pixel(x, y)) < 128;
}
