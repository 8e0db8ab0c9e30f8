#include "station/ModeloProducao.h"

#include "platform/db/Query.h"
#include "platform/system/NumberFormat.h"

#include <QCoreApplication>

#include <cmath>

using platform::db::Value;

namespace {

struct DefinicaoColuna {
    const char* titulo;
    const char* campo;
    bool peso;    // shown in the weight format
    bool numero;  // aligned to the right
};

// Captions and fields of the grid, in screen order.
const DefinicaoColuna kColunas[ModeloProducao::QuantidadeColunas] = {
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Registro"), "data_criacao", false, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Serial"), "id_pre_etiqueta", false, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Produto"), "codigo_produto", false, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Descrição"), "descproduto", false, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Peso Bruto"), "peso", true, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Tara"), "tara", true, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Peso Liquido"), "peso_liquido", true, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Qtd"), "qtd_pecas", false, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "OP"), "op", false, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Número"), "numero_caixa", false, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Mensagem"), "mensagem", false, false},
};

QString agrupar(const QString& inteiros, QChar separador) {
    QString resultado;
    const qsizetype n = inteiros.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            resultado += separador;
        }
        resultado += inteiros.at(i);
    }
    return resultado;
}

}  // namespace

QString formatarPeso(double valor) {
    const QChar decimal = platform::system::decimalSeparator();
    const QChar grupo = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    // Thousandths, rounded half away from zero on the value's 15 significant digits, so that a
    // weight stored as 1.0005 shows 1,001 as it was typed and not as its binary neighbour.
    const double milesimos =
        std::round(QString::number(std::fabs(valor) * 1000.0, 'g', 15).toDouble());
    const QString digitos = QString::number(milesimos, 'f', 0).rightJustified(4, QLatin1Char('0'));
    const QString inteiros = digitos.left(digitos.size() - 3);
    const QString decimais = digitos.right(3);
    // A value that rounds to zero takes the first section, without a sign.
    const bool negativo = valor < 0 && milesimos > 0;
    return (negativo ? QStringLiteral("-") : QString()) + agrupar(inteiros, grupo) + decimal +
           decimais;
}

ModeloProducao::ModeloProducao(QObject* parent) : QAbstractTableModel(parent) {}

QString ModeloProducao::campo(int coluna) {
    if (coluna < 0 || coluna >= QuantidadeColunas) {
        return QString();
    }
    return QString::fromLatin1(kColunas[coluna].campo);
}

void ModeloProducao::carregar(platform::db::Query& consulta) {
    std::vector<int> indices;
    for (int c = 0; c < QuantidadeColunas; ++c) {
        indices.push_back(consulta.fieldIndex(campo(c)));
    }
    std::vector<std::vector<Value>> linhas;
    const int posicao = consulta.recNo();
    linhas.reserve(static_cast<size_t>(consulta.recordCount()));
    for (consulta.first(); !consulta.eof(); consulta.next()) {
        std::vector<Value> linha;
        linha.reserve(indices.size());
        for (int indice : indices) {
            linha.push_back(indice >= 0 ? consulta.field(indice) : Value());
        }
        linhas.push_back(std::move(linha));
    }
    if (posicao > 0) {
        consulta.moveTo(posicao);
    }
    beginResetModel();
    linhas_ = std::move(linhas);
    endResetModel();
}

void ModeloProducao::limpar() {
    beginResetModel();
    linhas_.clear();
    endResetModel();
}

Value ModeloProducao::valor(int linha, int coluna) const {
    if (linha < 0 || linha >= rowCount() || coluna < 0 || coluna >= QuantidadeColunas) {
        return Value();
    }
    return linhas_[static_cast<size_t>(linha)][static_cast<size_t>(coluna)];
}

QString ModeloProducao::texto(int linha, int coluna) const {
    const Value v = valor(linha, coluna);
    if (v.isNull()) {
        return QString();
    }
    if (kColunas[coluna].peso) {
        return formatarPeso(v.asFloat());
    }
    return v.asString();
}

int ModeloProducao::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(linhas_.size());
}

int ModeloProducao::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : QuantidadeColunas;
}

QVariant ModeloProducao::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return QVariant();
    }
    switch (role) {
        case Qt::DisplayRole:
            return texto(index.row(), index.column());
        case Qt::TextAlignmentRole:
            return kColunas[index.column()].numero ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QVariant();
    }
}

QVariant ModeloProducao::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= QuantidadeColunas ||
        role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    return QCoreApplication::translate("TF_ProducaoAutomatizada", kColunas[section].titulo);
}

Qt::ItemFlags ModeloProducao::flags(const QModelIndex& index) const {
    // Shown only: no editing and no selection of cells.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ModeloProducao::retraduzir() {
    emit headerDataChanged(Qt::Horizontal, 0, QuantidadeColunas - 1);
}
