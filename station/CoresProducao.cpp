#include "station/CoresProducao.h"

#include "station/ModeloProducao.h"

#include <QPainter>

int codigoErroMensagem(const platform::db::Value& mensagem) {
    if (mensagem.isNull()) {
        return 0;
    }
    const QString texto = mensagem.asString();
    if (!texto.trimmed().contains(QLatin1String("ERROR"))) {
        return 0;
    }
    // Characters 7 to 10 of the message as stored hold the code's digits ("ERROR_0005: ...").
    // Leading blanks and a sign are accepted as an integer's text; anything else is no number.
    const QString trecho = texto.mid(6, 4);
    qsizetype i = 0;
    while (i < trecho.size() && trecho.at(i) == QLatin1Char(' ')) {
        ++i;
    }
    const QString numero = trecho.mid(i);
    bool ok = false;
    const int codigo = numero.toInt(&ok, 10);
    if (!ok || numero.contains(QLatin1Char(' '))) {
        return 0;
    }
    return codigo;
}

std::optional<QColor> corMensagem(const platform::db::Value& mensagem) {
    const int codigo = codigoErroMensagem(mensagem);
    if (codigo == 5) {
        return kCorCaixaJaUtilizada;
    }
    if ((codigo >= 1 && codigo <= 4) || (codigo >= 6 && codigo <= 9999)) {
        return kCorErrosGerais;
    }
    return std::nullopt;
}

std::optional<QColor> DelegateProducao::fundoCelula(const QModelIndex& index) {
    if (!index.isValid()) {
        return std::nullopt;
    }
    const auto* modelo = qobject_cast<const ModeloProducao*>(index.model());
    if (modelo == nullptr) {
        return std::nullopt;
    }
    return corMensagem(modelo->mensagem(index.row()));
}

void DelegateProducao::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opcao(option);
    initStyleOption(&opcao, index);
    if (const auto cor = fundoCelula(index)) {
        painter->fillRect(opcao.rect, *cor);
        // The row's colour is the cell's background; the text stays in the grid's own colour.
        opcao.backgroundBrush = QBrush(*cor);
    }
    QStyledItemDelegate::paint(painter, opcao, index);
}
