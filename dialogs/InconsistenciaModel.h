#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace platform::db {
class Query;
}

// The rows of the accounting inconsistency list, copied out of its statement for the grid and
// the report.
class InconsistenciaModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Coluna { Empresa, Data, Chave, Especie, Documento, Descricao, NumeroColunas };

    struct Linha {
        QString codigoEmpresa;
        QString data;
        QString chave;
        QString especie;
        QString documento;
        QString descricao;      // the first 250 characters, as the grid shows them
        QString descricaoErro;  // the whole text, for the report
    };

    explicit InconsistenciaModel(QObject* parent = nullptr);

    // Replaces the rows by those of the open statement, from its first row on.
    void carregar(platform::db::Query& query);
    void limpar();
    // Tells the views that the column captions changed language.
    void retraduzir();
    const std::vector<Linha>& linhas() const { return linhas_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The captions of the columns in the current language.
    static QString titulo(int coluna);

private:
    std::vector<Linha> linhas_;
};
