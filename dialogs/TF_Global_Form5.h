#pragma once

#include <QDialog>

class QFrame;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The base of the module's list and report screens: a white tool bar at the top, whose buttons
// the derived screens add, above the screen's own content.
class TF_Global_Form5 : public QDialog {
    Q_OBJECT

public:
    explicit TF_Global_Form5(QWidget* parent = nullptr);

    QFrame* Panel_ToolBar = nullptr;
    QFrame* Bevel_Panel = nullptr;
    QWidget* Panel_TopToolBar = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QFrame* Panel_Separator_1 = nullptr;

    // Adds a 70 x 26 text button to the tool bar, before the separator.
    QToolButton* adicionarBotao(const QString& objectName);
    // The area below the tool bar where a derived screen places its controls.
    QWidget* areaConteudo() const { return content_; }
    QVBoxLayout* layoutConteudo() const { return contentLayout_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void traduzir();

    QWidget* content_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    bool centred_ = false;
};
