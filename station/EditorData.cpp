#include "station/EditorData.h"

#include <QKeyEvent>
#include <QLineEdit>

EditorData::EditorData(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(dataVazia());
    // The special value text replaces the minimum date in the display; a single blank, because
    // an empty special text would show the date itself.
    setSpecialValueText(QStringLiteral(" "));
    setDate(dataVazia());
    connect(this, &QDateEdit::dateChanged, this, [this] { emit valorAlterado(); });
}

QDate EditorData::dataVazia() {
    return QDate(1752, 9, 14);
}

bool EditorData::vazio() const {
    return date() == dataVazia();
}

void EditorData::limpar() {
    setDate(dataVazia());
}

QDate EditorData::data() const {
    return vazio() ? QDate() : date();
}

void EditorData::definirData(const QDate& data) {
    setDate(data.isValid() && data > dataVazia() ? data : dataVazia());
}

QString EditorData::texto() const {
    return vazio() ? QString() : text();
}

void EditorData::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
        limpar();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}
