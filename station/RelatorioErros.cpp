/*
 * Builds the error reference report from an opened statement: a letter page with title and logo,
 * three columns filled row by row from the statement, and a footer with the installation's maker
 * caption, the print time and the page count. Each statement row gives one bordered report row
 * whose third cell joins LABEL1 and LABEL2, and the cursor is moved back to the first row at the
 * end.
 */
#include "station/RelatorioErros.h"

#include "platform/db/Query.h"
#include "platform/system/Settings.h"

#include <QCoreApplication>

using dialogs::report::Column;
using dialogs::report::ReportDefinition;

namespace {

// Translates in the screen's context, so the report's texts follow the station screen's
// translations.
QString tr(const char* texto) {
    return QCoreApplication::translate("TF_ProducaoAutomatizada", texto);
}

}  // namespace

QString legendaFabricante() {
    return platform::system::settingValue(QStringLiteral("report/maker_caption"),
                                          QStringLiteral("Korva - Sistemas Corporativos - RB"));
}

ReportDefinition definicaoRelatorioErros(platform::db::Query& listaErros, const QImage& logotipo) {
    ReportDefinition definicao;
    definicao.pageSize = QPageSize(QPageSize::Letter);
    definicao.title = tr("Tabela de Erros do PLC / ERP");
    definicao.titlePoints = 18;
    definicao.logo = logotipo;
    definicao.columnTitlePoints = 8;
    // The second title spans the description and its sample texts.
    definicao.columns = {
        Column{tr("Código DataMatrix"), 16, Qt::AlignCenter, 10},
        Column{tr("Descrição do Erro"), 42, Qt::AlignLeft | Qt::AlignVCenter, 9},
        Column{QString(), 42, Qt::AlignLeft | Qt::AlignVCenter, 7},
    };
    definicao.borderedRows = true;
    // An empty statement gives a report with headers and footer but no rows.
    for (listaErros.first(); !listaErros.eof(); listaErros.next()) {
        const QString label1 = listaErros.field(QStringLiteral("LABEL1")).asString();
        const QString label2 = listaErros.field(QStringLiteral("LABEL2")).asString();
        // LABEL2 goes on its own line only when present: "A" and "B" give "A\nB", while "A" and ""
        // give "A".
        QString amostras = label1;
        if (!label2.isEmpty()) {
            amostras += QLatin1Char('\n') + label2;
        }
        definicao.rows.push_back({listaErros.field(QStringLiteral("CODIGO")).asString(),
                                  listaErros.field(QStringLiteral("DESCRICAO")).asString(),
                                  amostras});
    }
    // The loop leaves the cursor past the end; rewinding keeps the statement usable by the caller.
    listaErros.first();
    definicao.footer.caption = legendaFabricante();
    definicao.footer.printedLabel = tr("Emissão:");
    definicao.footer.printedFormat = QStringLiteral("dd/MM/yyyy hh:mm:ss");
    definicao.footer.pageLabel = tr("Pag.:");
    definicao.footer.showPageCount = true;
    definicao.footer.fontPoints = 8;
    return definicao;
}
