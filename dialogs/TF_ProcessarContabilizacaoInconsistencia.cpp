/*
 * Implements the accounting-inconsistencies screen. The constructor adds a print button to the
 * inherited tool bar, a read-only row-selecting grid over InconsistenciaModel and a total label,
 * then reads the company's name and today's server date through the database routines.
 * abrirInconsistencias reruns Q_Inconsistencia and reloads the model; Relatorio builds a fresh A4
 * report from the model's current rows each time it is called, and both print paths print that
 * report, throwing std::runtime_error when printing fails.
 */
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"

#include "platform/system/Boundary.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using dialogs::report::Column;
using dialogs::report::Report;
using dialogs::report::ReportDefinition;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(
    const RotinasDialogos& rotinas, QWidget* parent)
    : TF_Single_Form5(parent), Q_Inconsistencia(QStringLiteral("Data_Base")) {
    setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
    resize(900, 520);
    Q_Inconsistencia.setSql(kSqlInconsistencia);

    B_Imprime = adicionarBotao(QStringLiteral("B_Imprime"));
    // B_ImprimeClick throws std::runtime_error on missing printers and failed prints, so the
    // button calls it through platform::system::atBoundary.
    connect(B_Imprime, &QToolButton::clicked, this,
            [this] { platform::system::atBoundary([this] { B_ImprimeClick(); }); });

    modelo = new InconsistenciaModel(this);
    cxGrid1 = new QTableView(areaConteudo());
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(modelo);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setAlternatingRowColors(true);
    cxGrid1->verticalHeader()->hide();
    // The last column takes whatever width the fixed columns leave.
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    cxGrid1->setColumnWidth(InconsistenciaModel::Empresa, 70);
    cxGrid1->setColumnWidth(InconsistenciaModel::Data, 90);
    cxGrid1->setColumnWidth(InconsistenciaModel::Chave, 140);
    cxGrid1->setColumnWidth(InconsistenciaModel::Especie, 90);
    cxGrid1->setColumnWidth(InconsistenciaModel::Documento, 110);
    layoutConteudo()->addWidget(cxGrid1, 1);

    lblTotal = new QLabel(areaConteudo());
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    layoutConteudo()->addWidget(lblTotal);

    // traduzir uses modelo and lblTotal, so it must run after both are created.
    traduzir();
    FormCreate(rotinas);
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate(const RotinasDialogos& rotinas) {
    // Each routine is tested before use; if any one is empty the constructor throws
    // std::logic_error and the screen is never built.
    if (!rotinas.EmpresaAtual || !rotinas.NomeEmpresa || !rotinas.DataHoraServidor) {
        throw std::logic_error(
            "TF_ProcessarContabilizacaoInconsistencia: database routines "
            "are not wired");
    }
    sEmpresaContabil = rotinas.NomeEmpresa(rotinas.EmpresaAtual());
    const QString hoje = rotinas.DataHoraServidor().date().toString(QStringLiteral("dd/MM/yyyy"));
    // Both ends of the period are the server's current date, so the text reads the same day twice.
    sPeriodoContabil = tr("%1 a %2").arg(hoje, hoje);
}

void TF_ProcessarContabilizacaoInconsistencia::traduzir() {
    setWindowTitle(tr("Inconsistências Contábeis"));
    B_Imprime->setText(tr("&Imprime"));
    B_Imprime->setToolTip(tr("Imprimir o relatório"));
    // Retranslates the grid's column titles and the total text with the new language.
    modelo->retraduzir();
    atualizarTotal();
}

void TF_ProcessarContabilizacaoInconsistencia::changeEvent(QEvent* event) {
    TF_Single_Form5::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        traduzir();
    }
}

void TF_ProcessarContabilizacaoInconsistencia::abrirInconsistencias() {
    // Closing first makes open run the query again, so rows added since the last call are shown.
    Q_Inconsistencia.close();
    // The model is emptied before the reopen, so a failing open leaves an empty grid rather than
    // old rows.
    modelo->limpar();
    Q_Inconsistencia.open();
    modelo->carregar(Q_Inconsistencia);
    atualizarTotal();
}

bool TF_ProcessarContabilizacaoInconsistencia::temInconsistencias() const {
    return modelo->rowCount() > 0;
}

void TF_ProcessarContabilizacaoInconsistencia::atualizarTotal() {
    // QLocale formats the count with the current locale's digit grouping, for example 1,234 in an
    // English locale.
    lblTotal->setText(tr("Total: %1").arg(QLocale().toString(modelo->rowCount())));
}

std::shared_ptr<Report> TF_ProcessarContabilizacaoInconsistencia::Relatorio() const {
    ReportDefinition definition;
    definition.pageSize = QPageSize(QPageSize::A4);
    definition.title = tr("Relação Inconsistências Contabilização");
    // RelatorioBeforePrint: the company and the period of the list.
    definition.headerFields = {{tr("Empresa:"), sEmpresaContabil},
                               {tr("Período:"), sPeriodoContabil}};
    // The six columns follow the model's column order; their widths, 8, 10, 14, 10, 12 and 46, add
    // up to 100.
    definition.columns = {
        Column{InconsistenciaModel::titulo(InconsistenciaModel::Empresa), 8,
               Qt::AlignRight | Qt::AlignVCenter},
        Column{InconsistenciaModel::titulo(InconsistenciaModel::Data), 10},
        Column{InconsistenciaModel::titulo(InconsistenciaModel::Chave), 14},
        Column{InconsistenciaModel::titulo(InconsistenciaModel::Especie), 10},
        Column{InconsistenciaModel::titulo(InconsistenciaModel::Documento), 12},
        Column{InconsistenciaModel::titulo(InconsistenciaModel::Descricao), 46,
               Qt::AlignLeft | Qt::AlignTop},
    };
    for (const InconsistenciaModel::Linha& linha : modelo->linhas()) {
        // Each row's cells are pushed in the same order as the columns above.
        definition.rows.push_back({linha.codigoEmpresa, linha.data, linha.chave, linha.especie,
                                   linha.documento, linha.descricaoErro});
    }
    definition.footer.caption = QStringLiteral("Korva - Sistemas Corporativos - RB");
    definition.footer.printedLabel = tr("Emissão:");
    definition.footer.printedFormat = QStringLiteral("dd/MM/yyyy");
    definition.footer.pageLabel = tr("Pag.:");
    // The page label prints without the total page count.
    definition.footer.showPageCount = false;
    return std::make_shared<Report>(std::move(definition));
}

void TF_ProcessarContabilizacaoInconsistencia::imprimir(QPrinter& printer) const {
    // Prints on `printer` as given; unlike B_ImprimeClick, this path does not call preparePrinter.
    if (!Relatorio()->print(printer)) {
        throw std::runtime_error(tr("Não foi possível imprimir o relatório.").toStdString());
    }
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
    // Without a default printer the click stops with an error before any report is built.
    if (QPrinterInfo::defaultPrinter().isNull()) {
        throw std::runtime_error(tr("Nenhuma impressora instalada.").toStdString());
    }
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    const std::shared_ptr<Report> relatorio = Relatorio();
    // The report sets up the printer's page before printing, and no print dialog is shown.
    relatorio->preparePrinter(printer);
    if (!relatorio->print(printer)) {
        throw std::runtime_error(tr("Não foi possível imprimir o relatório.").toStdString());
    }
}
