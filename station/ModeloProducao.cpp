/*
 * Holds the rows of the station's production grid as a compact table model. Each row keeps its id,
 * its dates and numbers in a fixed array of doubles, its texts in a fixed array of strings, and a
 * bit mask of its null cells; the column table decides which slot each field lands in. Rows are
 * stored oldest first, sorted by id, while the view shows them newest first, so every row index
 * going in or out is mirrored through linhaExibida. carregar replaces every row from a query,
 * mesclar adds or updates rows from another query with row-level model signals, and texts that
 * recur are shared through textosComuns_.
 */
#include "station/ModeloProducao.h"

#include "platform/db/Query.h"
#include "platform/system/NumberFormat.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

using platform::db::Value;

namespace {

enum class Tipo { Data, Numero, Texto };

struct DefinicaoColuna {
    const char* titulo;
    const char* campo;
    bool peso;    // shown in the weight format
    bool numero;  // aligned to the right
    Tipo tipo;
    // The slot numbering is separate for the number array and the text array: Registro uses number
    // slot 0, and Serial uses text slot 0.
    int posicao;      // the slot of the row that keeps the cell (numeric or text)
    bool recorrente;  // a text that recurs from row to row, kept once
};

// Captions and fields of the grid, in screen order.
const DefinicaoColuna kColunas[ModeloProducao::QuantidadeColunas] = {
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Registro"), "data_criacao", false, false,
     Tipo::Data, 0, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Serial"), "id_pre_etiqueta", false, false,
     Tipo::Texto, 0, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Produto"), "codigo_produto", false, false,
     Tipo::Texto, 1, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Descrição"), "descproduto", false, false,
     Tipo::Texto, 2, true},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Peso Bruto"), "peso", true, true, Tipo::Numero,
     1, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Tara"), "tara", true, true, Tipo::Numero, 2,
     false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Peso Liquido"), "peso_liquido", true, true,
     Tipo::Numero, 3, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Qtd"), "qtd_pecas", false, true, Tipo::Numero, 4,
     false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "OP"), "op", false, true, Tipo::Numero, 5, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Número"), "numero_caixa", false, false,
     Tipo::Texto, 3, false},
    {QT_TRANSLATE_NOOP("TF_ProducaoAutomatizada", "Mensagem"), "mensagem", false, false,
     Tipo::Texto, 4, true},
};

// The id field is read on its own and is not a grid column.
const char* const kCampoId = "id_producao_automatica";

// A separator is put before each group of three digits counted from the right: "1234567" becomes
// "1.234.567", and three digits or fewer get no separator.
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
    // Padding to four digits keeps at least one integer digit. For example, -1234.5 with ',' as
    // decimal gives 1234500 thousandths, integer part "1234", decimals "500", and the result
    // "-1.234,500"; 0.005 gives "0005" and "0,005".
    const QString digitos = QString::number(milesimos, 'f', 0).rightJustified(4, QLatin1Char('0'));
    const QString inteiros = digitos.left(digitos.size() - 3);
    const QString decimais = digitos.right(3);
    // A value that rounds to zero takes the first section, without a sign.
    const bool negativo = valor < 0 && milesimos > 0;
    return (negativo ? QStringLiteral("-") : QString()) + agrupar(inteiros, grupo) + decimal +
           decimais;
}

ModeloProducao::ModeloProducao(QObject* parent) : QAbstractTableModel(parent) {}

// Outside 0 to QuantidadeColunas - 1, the result is an empty name.
QString ModeloProducao::campo(int coluna) {
    if (coluna < 0 || coluna >= QuantidadeColunas) {
        return QString();
    }
    return QString::fromLatin1(kColunas[coluna].campo);
}

struct ModeloProducao::Leitura {
    int id = -1;
    std::array<int, QuantidadeColunas> colunas{};

    // Field indexes are resolved once per query; a field the query lacks stays -1, and its cells
    // are read as null.
    explicit Leitura(const platform::db::Query& consulta)
        : id(consulta.fieldIndex(QString::fromLatin1(kCampoId))) {
        for (int c = 0; c < QuantidadeColunas; ++c) {
            colunas[static_cast<size_t>(c)] = consulta.fieldIndex(campo(c));
        }
    }
};

// Equal texts return the stored copy, so Qt's implicit sharing keeps a single buffer for a text
// repeated across rows.
QString ModeloProducao::compartilhado(const QString& texto) {
    auto it = textosComuns_.constFind(texto);
    if (it != textosComuns_.constEnd()) {
        return it.value();
    }
    textosComuns_.insert(texto, texto);
    return texto;
}

ModeloProducao::Linha ModeloProducao::lerLinha(const platform::db::Query& consulta,
                                               const Leitura& leitura) {
    Linha linha;
    // A query without the id field gives id 0.
    linha.id = leitura.id >= 0 ? consulta.field(leitura.id).asInteger() : 0;
    for (int c = 0; c < QuantidadeColunas; ++c) {
        const DefinicaoColuna& definicao = kColunas[c];
        const int indice = leitura.colunas[static_cast<size_t>(c)];
        const Value v = indice >= 0 ? consulta.field(indice) : Value();
        if (v.isNull()) {
            // Bit c marks column c as null; the 16-bit mask covers the 11 columns, and no slot is
            // written for a null cell.
            linha.nulos |= static_cast<std::uint16_t>(1u << c);
            continue;
        }
        const auto slot = static_cast<size_t>(definicao.posicao);
        switch (definicao.tipo) {
            case Tipo::Data:
                linha.numeros[slot] = v.asDate().days;
                break;
            case Tipo::Numero:
                linha.numeros[slot] = v.asFloat();
                break;
            case Tipo::Texto:
                linha.textos[slot] =
                    definicao.recorrente ? compartilhado(v.asString()) : v.asString();
                break;
        }
    }
    return linha;
}

void ModeloProducao::carregar(platform::db::Query& consulta) {
    // Shared texts of the previous rows are dropped before the new ones are read.
    textosComuns_.clear();
    const Leitura leitura(consulta);
    std::vector<Linha> linhas;
    // The query's cursor is saved and restored after the read; a position of 0 or less is not
    // restored.
    const int posicao = consulta.recNo();
    linhas.reserve(static_cast<size_t>(consulta.recordCount()));
    for (consulta.first(); !consulta.eof(); consulta.next()) {
        linhas.push_back(lerLinha(consulta, leitura));
    }
    if (posicao > 0) {
        consulta.moveTo(posicao);
    }
    // The statement gives the newest first; the rows are kept oldest first.
    std::reverse(linhas.begin(), linhas.end());
    // The sort by id is what posicaoDoId's binary search and mesclar's insert positions depend on,
    // and what makes maiorId the last row.
    std::sort(linhas.begin(), linhas.end(),
              [](const Linha& a, const Linha& b) { return a.id < b.id; });
    beginResetModel();
    linhas_ = std::move(linhas);
    linhas_.shrink_to_fit();
    endResetModel();
}

// A row whose id is already stored replaces it only when some cell differs, with dataChanged on
// its shown row. An unknown id is inserted at its sorted place: with stored ids 3, 5 and 8, id 6
// goes to position 2 and is shown at row 1, below 8 and above 5.
int ModeloProducao::mesclar(platform::db::Query& consulta) {
    const Leitura leitura(consulta);
    std::vector<Linha> lidas;
    for (consulta.first(); !consulta.eof(); consulta.next()) {
        lidas.push_back(lerLinha(consulta, leitura));
    }
    std::sort(lidas.begin(), lidas.end(),
              [](const Linha& a, const Linha& b) { return a.id < b.id; });
    int adicionadas = 0;
    for (Linha& lida : lidas) {
        const size_t pos = posicaoDoId(lida.id);
        if (pos < linhas_.size() && linhas_[pos].id == lida.id) {
            if (!(linhas_[pos] == lida)) {
                linhas_[pos] = std::move(lida);
                const int exibida = static_cast<int>(linhas_.size() - 1 - pos);
                emit dataChanged(index(exibida, 0), index(exibida, QuantidadeColunas - 1));
            }
            continue;
        }
        // Shown newest first: the rows with a greater id stand above the new one.
        const int exibida = static_cast<int>(linhas_.size() - pos);
        beginInsertRows(QModelIndex(), exibida, exibida);
        linhas_.insert(linhas_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(lida));
        endInsertRows();
        ++adicionadas;
    }
    // Only inserted rows are counted; updated rows are not.
    return adicionadas;
}

void ModeloProducao::limpar() {
    beginResetModel();
    linhas_.clear();
    linhas_.shrink_to_fit();
    textosComuns_.clear();
    endResetModel();
}

// The first position whose id is not less than id; it equals the row count when every stored id is
// smaller.
std::size_t ModeloProducao::posicaoDoId(std::int64_t id) const {
    const auto it = std::lower_bound(linhas_.begin(), linhas_.end(), id,
                                     [](const Linha& l, std::int64_t v) { return l.id < v; });
    return static_cast<size_t>(it - linhas_.begin());
}

const ModeloProducao::Linha& ModeloProducao::linhaExibida(int linha) const {
    // No range check is made here; idLinha and valor check the row before calling it.
    return linhas_[linhas_.size() - 1 - static_cast<size_t>(linha)];
}

std::int64_t ModeloProducao::idLinha(int linha) const {
    if (linha < 0 || linha >= rowCount()) {
        return -1;
    }
    return linhaExibida(linha).id;
}

// -1 when no stored row has exactly this id.
int ModeloProducao::linhaDoId(std::int64_t id) const {
    const size_t pos = posicaoDoId(id);
    if (pos >= linhas_.size() || linhas_[pos].id != id) {
        return -1;
    }
    return static_cast<int>(linhas_.size() - 1 - pos);
}

// 0 when the table is empty; otherwise the largest id, since the rows are sorted.
std::int64_t ModeloProducao::maiorId() const {
    return linhas_.empty() ? 0 : linhas_.back().id;
}

// Counts rows whose Registro date, as a day count with its time fraction, is at least dia; rows
// without a date are not counted.
int ModeloProducao::contarDesde(double dia) const {
    const auto bit = static_cast<std::uint16_t>(1u << Registro);
    const auto slot = static_cast<size_t>(kColunas[Registro].posicao);
    return static_cast<int>(std::count_if(linhas_.begin(), linhas_.end(), [&](const Linha& l) {
        return (l.nulos & bit) == 0 && l.numeros[slot] >= dia;
    }));
}

Value ModeloProducao::valor(int linha, int coluna) const {
    if (linha < 0 || linha >= rowCount() || coluna < 0 || coluna >= QuantidadeColunas) {
        return Value();
    }
    const Linha& l = linhaExibida(linha);
    // A cell marked null comes back as a null Value whatever its slot holds.
    if (l.nulos & (1u << coluna)) {
        return Value();
    }
    const DefinicaoColuna& definicao = kColunas[coluna];
    const auto slot = static_cast<size_t>(definicao.posicao);
    switch (definicao.tipo) {
        case Tipo::Data:
            return Value::fromDate(platform::db::DayCount{l.numeros[slot]});
        case Tipo::Numero:
            return Value::fromFloat(l.numeros[slot]);
        case Tipo::Texto:
            return Value::fromString(l.textos[slot]);
    }
    return Value();
}

QString ModeloProducao::texto(int linha, int coluna) const {
    const Value v = valor(linha, coluna);
    if (v.isNull()) {
        return QString();
    }
    // Weight columns are shown with formatarPeso's three decimals, and every other column through
    // asString.
    if (kColunas[coluna].peso) {
        return formatarPeso(v.asFloat());
    }
    return v.asString();
}

int ModeloProducao::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no rows.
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
            // Columns flagged as numbers align right, and all others align left.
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
    // The caption is translated on each call, so the headerDataChanged signal sent by retraduzir
    // makes the views show the current language.
    return QCoreApplication::translate("TF_ProducaoAutomatizada", kColunas[section].titulo);
}

Qt::ItemFlags ModeloProducao::flags(const QModelIndex& index) const {
    // Shown only: no editing and no selection of cells.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void ModeloProducao::retraduzir() {
    // Asks every view to fetch all horizontal captions again.
    emit headerDataChanged(Qt::Horizontal, 0, QuantidadeColunas - 1);
}
