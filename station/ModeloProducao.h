#pragma once

#include "platform/db/Value.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace platform::db {
class Query;
}

// A number in the grid's weight format ",0.000;-,0.000": three decimals, the group separator
// every three digits, a leading "-" for a value below zero. The decimal separator is the one in
// force in the process (the comma by default), the group separator the other of "," and ".".
QString formatarPeso(double valor);

// The rows of the station's grid: a copy of the day's automatic production rows of an opened
// statement, in the statement's order (newest first). Read-only.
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
    void limpar();

    // The field of the statement that a column shows (lower case, as the grid's definition).
    static QString campo(int coluna);
    // The stored value of a cell.
    platform::db::Value valor(int linha, int coluna) const;
    // The text a cell shows.
    QString texto(int linha, int coluna) const;
    // The row's outcome message (column "Mensagem"); null when the row has none.
    platform::db::Value mensagem(int linha) const { return valor(linha, Mensagem); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Tells the views that the column captions changed language.
    void retraduzir();

private:
    std::vector<std::vector<platform::db::Value>> linhas_;
};
