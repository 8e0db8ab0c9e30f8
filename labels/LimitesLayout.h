#pragma once

#include <QString>

namespace platform::db {
class Query;
}

// The bounds of one label job's layout, so that a badly written layout cannot hold the line or
// change data: the rows of its statement (the labels of one box), the characters of one
// composed label (or of an export layout's print text) and the time of its statement. They come
// from the host's settings (labels/max_rows, labels/max_label_chars,
// labels/statement_timeout_ms), with defaults far above what any real layout needs.
struct TLimitesLayout {
    int linhas = 100;
    int caracteres = 4000000;
    int tempoMs = 30000;
};

// The bounds in force: those set by DefinirLimitesLayout, else the settings read now.
TLimitesLayout LimitesLayout();
// Fixes the bounds for the process (tests, tools); returns the previous ones. Any bound of 0 or
// less lets the settings decide again.
TLimitesLayout DefinirLimitesLayout(const TLimitesLayout& limites);

// Opens a layout's statement read-only, within the time and row bounds. A bound passed raises
// platform::db::DbError with a message that names the layout `idLayout`; any other failure
// raises the server's error as it is.
void AbrirConsultaLayout(platform::db::Query& consulta, double idLayout);

// The message for a composed label (or print text) beyond the size bound.
QString TextoEtiquetaGrandeDemais(double idLayout, int limite);
