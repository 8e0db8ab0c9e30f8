/*
 * Renders a ZPL stream and saves each resulting label as a grey-scale PNG, gathering the
 * renderer's refusal lines on the way. When the stream holds more than one label, each refusal is
 * prefixed with its label's one-based number. Each image is then written with its resolution
 * recorded. A write failure stops the loop at once and returns the paths written so far together
 * with the error. When refusals were gathered, they also go to a text file beside the first
 * picture.
 */
#include "platform/zpl/ZplFiles.h"

#include "platform/zpl/ZplRenderer.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

namespace platform::zpl {

SavedPictures savePictures(const QByteArray& zpl, int dpi, const QString& pngPath) {
    SavedPictures out;
    // Drawing needs a QGuiApplication; under a plain core application, or with no application at
    // all, only the error is returned.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        out.error = QStringLiteral("drawing labels needs a Qt Gui application");
        return out;
    }
    QString base = pngPath;
    if (base.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        // "out.PNG" and "out" both give the base "out", from which every picture and the text file
        // are named.
        base.chop(4);
    }
    const auto labels = renderZpl(zpl, dpi);
    for (size_t i = 0; i < labels.size(); ++i) {
        const RenderedLabel& l = labels[i];
        const QString prefix = labels.size() > 1 ? QStringLiteral("%1: ").arg(i + 1) : QString();
        for (const QString& r : l.refused) {
            out.refused << prefix + r;
        }
        // A label with no image gets no file, but its refusals still count; file numbering follows
        // the label index, so later files keep their numbers.
        if (l.image.isNull()) {
            continue;
        }
        const QString path = i == 0 ? base + QStringLiteral(".png")
                                    : QStringLiteral("%1-%2.png").arg(base).arg(i + 1);
        QImage grey = l.image.convertToFormat(QImage::Format_Grayscale8);
        if (!l.refused.isEmpty()) {
            grey.setText(QStringLiteral("Refused"), l.refused.join(u'\n'));
        }
        // Example: 203 dpi divided by 0.0254 metres per inch is 7992.1 dots per metre, which the
        // +0.5 rounds to 7992.
        grey.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
        grey.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
        QImageWriter writer(path, "png");
        if (!writer.write(grey)) {
            out.error = QStringLiteral("%1: %2").arg(path, writer.errorString());
            return out;
        }
        out.paths << path;
    }
    if (!out.refused.isEmpty()) {
        QFile list(base + QStringLiteral(".txt"));
        if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            list.write(out.refused.join(u'\n').toUtf8() + '\n');
        }
    }
    return out;
}

}  // namespace platform::zpl
