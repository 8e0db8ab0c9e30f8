#pragma once

#include "platform/db/Value.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <optional>

// The colours of the grid's outcome classes, shown also in the legend.
inline const QColor kCorErrosGerais(255, 117, 117);       // pnERROR_9999, "Erros gerais"
inline const QColor kCorCaixaJaUtilizada(255, 255, 128);  // pnERROR_0005, "Caixa já utilizada"

// The error code of a stored outcome message: when the message, trimmed, contains "ERROR", the
// number in its characters 7 to 10 (0 when they are not a number); 0 for a null message or one
// without "ERROR".
int codigoErroMensagem(const platform::db::Value& mensagem);

// The background of a grid row by its outcome message: the colour of the general errors for
// codes 1 to 4 and 6 to 9999, that of a reused box for code 5, none otherwise (a registered box
// or a message without a code keeps the grid's own colours).
std::optional<QColor> corMensagem(const platform::db::Value& mensagem);

// Paints the cells of the station's grid (cxGrid1DBTableView1CustomDrawCell): every cell of a
// row takes the background of the row's outcome message, read from the model's column
// "Mensagem" (ModeloProducao).
class DelegateProducao : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The background the cell at `index` gets, when any.
    static std::optional<QColor> fundoCelula(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
