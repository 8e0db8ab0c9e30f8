#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform::zpl {

struct SavedPictures {
    QStringList paths;    // the PNG files written, one per label
    QStringList refused;  // what was not drawn, each line prefixed with its label's number
    QString error;        // a file that could not be written
};

// Draws every label of `zpl` at `dpi` and writes it as a grey-scale PNG: the first at
// `pngPath`, the next ones beside it as NAME-2.png, NAME-3.png... When something was not
// drawn, the list goes into the PNG (text "Refused") and into NAME.txt beside the first.
SavedPictures savePictures(const QByteArray& zpl, int dpi, const QString& pngPath);

}  // namespace platform::zpl
