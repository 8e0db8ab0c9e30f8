#pragma once

#include <QStringList>
#include <QTextStream>

namespace host {

// erp-host label FILE.prn [--dpi N] [-o FILE.png]
// erp-host label --data DIR --layout ID --box NUMBER [--station NAME] [--company N] [--dpi N]
//                [-o FILE.png]
// Draws labels as pictures. The first form draws the labels of a printer file (203 dpi unless
// --dpi says 300 or 600), by default beside it as FILE.png. The second composes the label of a
// booked box from its ZPL layout in the embedded server's folder DIR, as the station would
// (the template of the station printer's resolution, the station's values) but neither prints
// it nor stamps the layout, and draws it (by default as label-NUMBER.png). Each picture
// written is one line on `out`, each thing not drawn a line "not drawn: ...". Needs a
// QGuiApplication.
int runLabelCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// Whether the command line runs the label command (which needs a QGuiApplication).
bool isLabelCommand(const QStringList& args);

}  // namespace host
