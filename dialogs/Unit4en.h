#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The about box: three lines about the program, a mail link and the product page.
class TAProposen : public QDialog {
    Q_OBJECT
public:
    explicit TAProposen(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    look::FlatButton* courriel = nullptr;
    look::FlatButton* ouaibe = nullptr;
    look::FlatButton* btQuitter = nullptr;
    look::TitleStrip* PanelTitreBas = nullptr;

    void courrielClick();
    void ouaibeClick();
    void btQuitterClick();
};

extern TAProposen* AProposen;
