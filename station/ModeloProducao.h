#pragma once

#include "platform/db/Value.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace platform::db {
class Query;
}

// A number in the grid's weight format ",0.000;-,0.000": three decimals, the group separator
// every three digits, a leading "-" for a value below zero. The decimal separator is the one in
// force in the process (the comma by default), the group separator the other of "," and ".".
QString formatarPeso(double valor);

// The rows of the station's grid: the day's automatic production rows of an opened statement,
// newest first (by id_producao_automatica). Read-only for the views.
//
// A row keeps only what the grid shows, in a compact form (numbers as numbers, texts that
// recur from row to row shared), so that a long day's rows cost little; the statement's own
// buffer is not kept.
class ModeloProducao : public QAbstractTableModel {
    Q_OBJECT

public:
    // The grid's columns, in order.
    enum Coluna {
        Registro,
        Serial,
        Produto,
        Descricao,
        PesoBruto,
        Tara,
        PesoLiquido,
        Qtd,
        OP,
        Numero,
        Mensagem,
        QuantidadeColunas
    };

    explicit ModeloProducao(QObject* parent = nullptr);

    // Replaces the rows with those of `consulta`, which must be open; its cursor is left on the
    // row it stood on.
    void carregar(platform::db::Query& consulta);
    // Adds the rows of `consulta` (open, with the grid's columns) that the grid lacks at their
    // place in the order, and replaces the rows whose shown values changed; the other rows stay
    // as they are, so that the views keep their place. Returns the number of rows added.
    int mesclar(platform::db::Query& consulta);
    void limpar();

    // The field of the statement that a column shows (lower case, as the grid's definition).
    static QString campo(int coluna);
    // The stored value of a cell.
    platform::db::Value valor(int linha, int coluna) const;
    // The text a cell shows.
    QString texto(int linha, int coluna) const;
    // The row's outcome message (column "Mensagem"); null when the row has none.
    platform::db::Value mensagem(int linha) const { return valor(linha, Mensagem); }
    // The row's id_producao_automatica; -1 outside the rows.
    std::int64_t idLinha(int linha) const;
    // The row that shows `id`, or -1.
    int linhaDoId(std::int64_t id) const;
    // The greatest id of the rows; 0 without rows.
    std::int64_t maiorId() const;
    // The number of rows created at `dia` (a day count) or later.
    int contarDesde(double dia) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Tells the views that the column captions changed language.
    void retraduzir();

    // One shown row: the numeric cells (the date as a day count) and the text cells each in
    // their own slot, a null cell with its bit set in `nulos`.
    static constexpr int kNumericas = 6;
    static constexpr int kTextos = 5;
    struct Linha {
        std::int64_t id = 0;
        std::array<double, kNumericas> numeros{};
        std::array<QString, kTextos> textos{};
        std::uint16_t nulos = 0;
        bool operator==(const Linha&) const = default;
    };

private:
    struct Leitura;  // the column positions of an opened statement

    Linha lerLinha(const platform::db::Query& consulta, const Leitura& leitura);
    QString compartilhado(const QString& texto);
    const Linha& linhaExibida(int linha) const;
    // Position in `linhas_` of the first row whose id is not below `id`.
    std::size_t posicaoDoId(std::int64_t id) const;

    // Oldest first, so that the newest rows of a day are added at the end; the views see them
    // in the reverse order.
    std::vector<Linha> linhas_;
    // The texts that recur from row to row (descriptions, product codes, messages), one copy
    // each, shared by the rows that show them.
    QHash<QString, QString> textosComuns_;
};
