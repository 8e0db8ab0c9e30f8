#pragma once

#include "dialogs/TF_Global_Form5.h"

class QAction;
class QMenu;
class QToolButton;

// A base screen with a "Sair" button and window menu, on which Enter moves from field to field
// as operators fill forms, instead of closing or submitting the screen.
class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT

public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);
    ~TF_Single_Form5() override;

    QToolButton* B_Sair = nullptr;
    QMenu* PopupMenu3 = nullptr;
    QAction* Sair1 = nullptr;

    void B_SairClick();
    void Sair1Click();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter pressed on `focused`, a control of this screen; returns true when it was handled.
    bool FormKeyPress(QWidget* focused);

private:
    void traduzir();
};
