#pragma once

#include <QDate>
#include <QDateEdit>

// A date editor that may also be empty. Empty shows no text; Delete or Backspace over the whole
// selected text empties it, and choosing or typing a date fills it again. `valorAlterado` tells
// of every change, to a date or to empty.
class EditorData : public QDateEdit {
    Q_OBJECT

public:
    explicit EditorData(QWidget* parent = nullptr);

    bool vazio() const;
    void limpar();
    // The date shown; a null QDate while empty.
    QDate data() const;
    void definirData(const QDate& data);
    // The text shown, empty while empty.
    QString texto() const;

signals:
    void valorAlterado();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The date that stands for "no date"; it shows as an empty text.
    static QDate dataVazia();
};
