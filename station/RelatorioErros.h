#pragma once

#include "dialogs/report/ReportDefinition.h"

#include <QImage>

namespace platform::db {
class Query;
}

// The error reference report ppRListError: the station's error codes with their descriptions
// and sample controller texts, on letter paper, one bordered row per row of the opened
// statement Q_ListError (columns CODIGO, DESCRICAO, LABEL1, LABEL2). `logotipo` is shown in the
// header when not null. The statement's cursor is left on its first row.
dialogs::report::ReportDefinition definicaoRelatorioErros(platform::db::Query& listaErros,
                                                          const QImage& logotipo);

// The maker's caption of the report footer, a setting of the installation.
QString legendaFabricante();
