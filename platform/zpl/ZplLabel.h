#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The drawing model of ZPL labels: what the parser makes of the bytes sent to a printer and
// the renderer draws. Coordinates are printer dots, already shifted by the label home (^LH).
namespace platform::zpl {

// Field orientation: normal, rotated 90 degrees clockwise, inverted 180, read bottom-up (270).
enum class Rotation { N, R, I, B };

enum class ElementKind { Text, Box, Circle, Ellipse, Diagonal, Barcode };

enum class Symbology { Code128, Ean13, Interleaved2of5, Code39, QrCode, DataMatrix };

// A font as a field asks for it: its name ('0' the scalable font, 'A'..'V' the bitmap ones)
// and the character height and width in dots (0 means the font's own size).
struct FontRequest {
    char name = '0';
    int height = 9;
    int width = 0;
};

// The text block of ^FB: words wrap within `width`, at most `lines` lines, `spacing` extra
// dots between lines, justified 'L', 'C', 'R' or 'J'.
struct TextBlock {
    bool active = false;
    int width = 0;
    int lines = 1;
    int spacing = 0;
    char justify = 'L';
};

struct Element {
    ElementKind kind = ElementKind::Text;
    int x = 0;
    int y = 0;
    bool typeset = false;  // ^FT: (x, y) is the baseline start (text) or bottom-left corner
    Rotation rotation = Rotation::N;
    bool reverse = false;  // ^FR / ^LR: drawn as the inverse of what lies beneath

    // Text fields.
    QString text;
    FontRequest font;
    TextBlock block;

    // Graphics: box, circle, ellipse, diagonal line.
    int width = 0;
    int height = 0;
    int thickness = 1;
    bool black = true;
    int rounding = 0;
    bool leftLeaning = false;  // ^GD: '\' instead of '/'

    // Barcodes.
    Symbology symbology = Symbology::Code128;
    QByteArray data;  // the field data as bytes for the encoder (Latin-1 or UTF-8)
    QString humanText;
    int moduleWidth = 2;
    double ratio = 3.0;
    int barHeight = 10;
    bool interpretation = false;
    bool interpretationAbove = false;
    bool checkDigit = false;
    bool gs1 = false;
    int magnification = 2;
    int errorLevel = 2;  // QR: 1 L, 2 M, 3 Q, 4 H
};

// One label, from ^XA to ^XZ.
struct Label {
    int widthDots = 0;       // ^PW; 0 when not given
    int lengthDots = 0;      // ^LL; 0 when not given
    bool inverted = false;   // ^POI
    int copies = 1;          // ^PQ
    bool terminated = true;  // ended by ^XZ
    std::vector<Element> elements;
    // What was refused or only partly drawn, one line each ("^XY ...: reason").
    QStringList refused;
};

// What one stream of printer bytes holds.
struct Document {
    std::vector<Label> labels;
    QStringList refused;  // refusals outside any label
};

// Bounds that keep hostile input from costing more than a label is worth.
inline constexpr int kMaxDots = 32000;            // the printer language's own coordinate limit
inline constexpr int kMaxFieldBytes = 3072;       // longest field data a printer accepts
inline constexpr int kMaxElements = 4000;         // fields per label
inline constexpr int kMaxStreamElements = 20000;  // fields per stream, all labels together
inline constexpr int kMaxLabels = 200;            // labels per stream
inline constexpr int kMaxRefusals = 60;           // refusal lines kept per label

}  // namespace platform::zpl
