#pragma once

#include <QString>

class TGeraEtiquetaTesteira;

namespace platform::db {
class Query;
}

// Prints an export layout (one whose NOVO_LAYOUT is not 1): the layout's records and fields
// become one select list over its statement, each record one line of a print file, and the
// file goes to the job's port or the print queue; a layout with a Unicode field is sent
// straight to the port instead. `layout` stands on the layout's row. Failures are shown to the
// operator through the generator; returns whether the label was printed.
bool ImprimirLayoutExportacao(TGeraEtiquetaTesteira& gerador, const platform::db::Query& layout);

// The field query builder: appends the select item of one field definition (the current row of
// `definicao`) to `lista`, learning the type of a column field from the opened data statement
// `dados`. A field of type "U" sets `direto` (the layout is sent straight to the port). A
// column that `dados` lacks raises.
void MontaSelectCampos(const platform::db::Query& definicao, const platform::db::Query& dados,
                       QString& lista, bool& direto);

// The print file's name for a box: "etiqueta_" + number in `pasta`, or with the time
// ("DDMMYY_HH_NN_SS") when that file exists; empty when no free name is found. Characters that
// would lead out of the folder are replaced by "_".
QString NomeArquivoImpressao(const QString& pasta, const QString& numeroCaixa);
