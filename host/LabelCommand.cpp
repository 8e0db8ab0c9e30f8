/*
 * Implements the label command in two forms. runLabelCommand checks the command line and then
 * either reads a printer file whole, refusing one above 16 MB, or calls composeAndDraw for the
 * database form. composeAndDraw opens the embedded server on the data folder, prepares a
 * connection as the station's data module does, composes the box's label and joins its texts into
 * one ZPL stream. Both forms end in draw, which writes the pictures and lists each path and each
 * refused item on `out`. A command line that is not understood returns 2 with the usage text; any
 * other failure returns 1.
 */
#include "host/LabelCommand.h"

#include "host/Arguments.h"
#include "host/ServerSession.h"
#include "labels/EtiquetaRecomposta.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/zpl/ZplFiles.h"
#include "platform/zpl/ZplRenderer.h"
#include "server/ErpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>

namespace host {

namespace {

// The host's exit code for a command line that is not understood.
constexpr int kUsageError = 2;

const char* const kLabelUsage =
    "usage: erp-host label FILE.prn [--dpi N] [-o FILE.png]\n"
    "       erp-host label --data DIR --layout ID --box NUMBER [--station NAME] [--company N]\n"
    "                      [--dpi N] [-o FILE.png]\n"
    "\n"
    "  Draws ZPL labels as PNG pictures, one per label (FILE.png, FILE-2.png, ...), and lists\n"
    "  what could not be drawn (also in FILE.txt). The first form draws a printer file at N\n"
    "  dots per inch (203, 300 or 600; default 203). The second composes the label of the\n"
    "  booked box NUMBER with the ZPL layout ID from the database in DIR as the station NAME\n"
    "  would (its printer's resolution chooses the template and the picture's dots per inch,\n"
    "  unless --dpi is given), without printing it.\n";

// Puts the problem first and the whole usage text after it, and returns 2 so that callers can
// return its result directly.
int usage(QTextStream& err, const QString& problem) {
    err << "erp-host label: " << problem << '\n' << kLabelUsage;
    err.flush();
    return kUsageError;
}

// Lists every written picture first, then every item that could not be drawn. The exit code
// depends only on saved.error, so refused items alone still give 0.
int draw(const QByteArray& zpl, int dpi, const QString& png, QTextStream& out, QTextStream& err) {
    const auto saved = platform::zpl::savePictures(zpl, dpi, png);
    for (const QString& path : saved.paths) {
        out << path << '\n';
    }
    for (const QString& r : saved.refused) {
        out << "not drawn: " << r << '\n';
    }
    out.flush();
    if (!saved.error.isEmpty()) {
        err << "erp-host label: " << saved.error << '\n';
        err.flush();
        return 1;
    }
    return 0;
}

// Composes the box's label on the embedded server, as the station's connection would.
int composeAndDraw(const Arguments& p, int dpiAsked, QTextStream& out, QTextStream& err) {
    // The layout is read as a double, so "12" passes and "abc" fails. The company defaults to "1"
    // when --company is absent, and an explicit 0 or a negative number is refused.
    bool okLayout = false;
    const double layout = p.value(QStringLiteral("layout")).toDouble(&okLayout);
    const QString box = p.value(QStringLiteral("box")).trimmed();
    bool okCompany = false;
    const int company = p.value(QStringLiteral("company"), QStringLiteral("1")).toInt(&okCompany);
    if (!okLayout || box.isEmpty() || !okCompany || company <= 0) {
        return usage(err, QStringLiteral("--layout needs a number, --box a box number and "
                                         "--company a positive number"));
    }
    // The station name goes into the process environment variable ClientName before the server
    // opens. Without --station the variable stays as the process inherited it.
    if (p.has(QStringLiteral("station"))) {
        qputenv("ClientName", p.value(QStringLiteral("station")).toUtf8());
    }
    // A relative folder is resolved against the current directory.
    const QString folder = QFileInfo(p.value(QStringLiteral("data"))).absoluteFilePath();
    auto opened = server::ErpServer::open(serverOptions(folder, defaultUser()));
    if (!opened.ok()) {
        err << "erp-host label: " << opened.error() << '\n';
        err.flush();
        return 1;
    }
    // Starts as an empty label so that it can be assigned inside the block below.
    platform::Result<TEtiquetaComposta> composed = TEtiquetaComposta{};
    {
        // The connection lives only in this block, so it is released before the result is
        // examined. ComporEtiquetaCaixa takes no connection argument, and it is called while this
        // attached connection still exists.
        platform::db::Connection connection(QStringLiteral("Data_Base"));
        connection.attach(opened.value()->handle());
        try {
            // As the station's data module sets up its connection: the ERP's number formats
            // and the company in force.
            platform::db::Query setup(connection);
            setup.setSql(QStringLiteral("BEGIN KORVA.SET_NLS_PARAMETERS; END;"));
            setup.execute();
            setup.setSql(QStringLiteral("BEGIN KORVA.PKG_KORVA.SET_EMPRESA(:empresa); END;"));
            setup.setInteger(QStringLiteral("empresa"), company);
            setup.execute();
        } catch (const std::exception& e) {
            err << "erp-host label: " << QString::fromUtf8(e.what()) << '\n';
            err.flush();
            return 1;
        }
        composed = ComporEtiquetaCaixa(layout, box);
    }
    if (!composed.ok()) {
        err << "erp-host label: " << composed.error() << '\n';
        err.flush();
        return 1;
    }
    // A successful composition with no texts means the layout's statement found no row for the
    // box, and that counts as a failure.
    if (composed->textos.isEmpty()) {
        err << "erp-host label: the layout's statement gave no row for box " << box << '\n';
        err.flush();
        return 1;
    }
    // An explicit --dpi wins. Otherwise the printer resolution code of the composed label chooses
    // the dots per inch.
    const int dpi =
        dpiAsked > 0 ? dpiAsked : platform::zpl::dpiForResolutionCode(composed->resolucao);
    // Without -o, box 123 is drawn as label-123.png in the current directory.
    const QString png = p.value(QStringLiteral("o"), QStringLiteral("label-%1.png").arg(box));
    // The label's texts are concatenated with no separator and encoded as UTF-8 before drawing.
    return draw(composed->textos.join(QString()).toUtf8(), dpi, png, out, err);
}

}  // namespace

// Looks only at the first word of the command line.
bool isLabelCommand(const QStringList& args) {
    return !args.isEmpty() && args.first() == QStringLiteral("label");
}

int runLabelCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    // Help is checked before parsing, so --help works even beside arguments that would otherwise
    // be refused.
    if (asksForHelp(args)) {
        out << kLabelUsage;
        out.flush();
        return 0;
    }
    const Arguments p =
        parseArguments(args, {QStringLiteral("dpi"), QStringLiteral("o"), QStringLiteral("data"),
                              QStringLiteral("layout"), QStringLiteral("box"),
                              QStringLiteral("station"), QStringLiteral("company")});
    if (!p.error.isEmpty()) {
        return usage(err, p.error);
    }
    // 0 means no --dpi was given. A value that is not a number also converts to 0 and is then
    // refused by the check below, so "--dpi abc" gives the usage error.
    int dpi = 0;
    if (p.has(QStringLiteral("dpi"))) {
        dpi = p.value(QStringLiteral("dpi")).toInt();
        if (dpi != 203 && dpi != 300 && dpi != 600) {
            return usage(err, QStringLiteral("--dpi must be 203, 300 or 600"));
        }
    }
    // Either --layout or --box chooses the database form. It then needs both of them plus --data,
    // and it takes no file.
    const bool fromDatabase = p.has(QStringLiteral("layout")) || p.has(QStringLiteral("box"));
    if (fromDatabase) {
        if (!p.positional.isEmpty()) {
            return usage(err, QStringLiteral("a file and --layout/--box exclude each other"));
        }
        if (!p.has(QStringLiteral("data")) || !p.has(QStringLiteral("layout")) ||
            !p.has(QStringLiteral("box"))) {
            return usage(err,
                         QStringLiteral("--data DIR, --layout ID and --box NUMBER go together"));
        }
        return composeAndDraw(p, dpi, out, err);
    }
    // The file form takes exactly one positional argument.
    if (p.positional.size() != 1) {
        return usage(err, QStringLiteral("give one label file"));
    }
    const QString file = p.positional.first();
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        err << "erp-host label: " << file << ": " << in.errorString() << '\n';
        err.flush();
        return 1;
    }
    // A label file is a few kilobytes; more than this is no label file.
    constexpr qint64 kMaxFile = 16 * 1024 * 1024;
    // The size is checked after a successful open and before anything is read.
    if (in.size() > kMaxFile) {
        err << "erp-host label: " << file << " is larger than 16 MB\n";
        err.flush();
        return 1;
    }
    const QByteArray zpl = in.readAll();
    QString png = p.value(QStringLiteral("o"));
    // completeBaseName drops only the last suffix, so /tmp/a.b.prn defaults to /tmp/a.b.png.
    if (png.isEmpty()) {
        const QFileInfo info(file);
        png = info.dir().filePath(info.completeBaseName() + QStringLiteral(".png"));
    }
    // Without --dpi the file is drawn at 203 dots per inch.
    return draw(zpl, dpi > 0 ? dpi : 203, png, out, err);
}

}  // namespace host
