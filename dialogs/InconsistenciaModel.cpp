/*
 * Holds the accounting inconsistency rows as a copy of the query's text columns, so the grid and
 * the report keep them after the statement moves on. carregar and limpar reset the whole model.
 * The column captions come from tr on every header request, so retraduzir only has to tell the
 * views to ask again.
 */
#include "dialogs/InconsistenciaModel.h"

#include "platform/db/Query.h"

#include <QCoreApplication>

namespace {

// A null column becomes an empty string rather than the text of a null value.
QString textOf(const platform::db::Query& query, const char* column) {
    const platform::db::Value value = query.field(QString::fromLatin1(column));
    return value.isNull() ? QString() : value.asString();
}

}  // namespace

InconsistenciaModel::InconsistenciaModel(QObject* parent) : QAbstractTableModel(parent) {}

// The reset brackets the whole reload, so the views drop their old indexes before the vector
// changes. The query is left at its end.
void InconsistenciaModel::carregar(platform::db::Query& query) {
    beginResetModel();
    linhas_.clear();
    for (query.first(); !query.eof(); query.next()) {
        linhas_.push_back({textOf(query, "CODIGO_EMPRESA"), textOf(query, "DATA"),
                           textOf(query, "CHAVE"), textOf(query, "ESPECIE"),
                           textOf(query, "DOCUMENTO"), textOf(query, "DESCRICAO"),
                           textOf(query, "DESCRICAO_ERRO")});
    }
    endResetModel();
}

void InconsistenciaModel::limpar() {
    beginResetModel();
    linhas_.clear();
    endResetModel();
}

// All six captions are announced together. headerData then calls titulo, whose tr lookups give the
// new language.
void InconsistenciaModel::retraduzir() {
    emit headerDataChanged(Qt::Horizontal, 0, NumeroColunas - 1);
}

int InconsistenciaModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int InconsistenciaModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : NumeroColunas;
}

QVariant InconsistenciaModel::data(const QModelIndex& index, int role) const {
    // Guards against indexes that are still held by a view after a reset shortened the list.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Linha& linha = linhas_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
            case Empresa:
                return linha.codigoEmpresa;
            case Data:
                return linha.data;
            case Chave:
                return linha.chave;
            case Especie:
                return linha.especie;
            case Documento:
                return linha.documento;
            case Descricao:
                // The grid cell shows the shortened description, while its tooltip shows the whole
                // error text.
                return role == Qt::ToolTipRole ? linha.descricaoErro : linha.descricao;
            default:
                return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == Empresa) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant InconsistenciaModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return titulo(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

QString InconsistenciaModel::titulo(int coluna) {
    switch (coluna) {
        case Empresa:
            return tr("Empresa");
        case Data:
            return tr("Data");
        case Chave:
            return tr("Chave");
        case Especie:
            return tr("Espécie");
        case Documento:
            return tr("Documento");
        case Descricao:
            return tr("Descrição");
        default:
            return {};
    }
}
