#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The group editor: names a group and lists its addresses, one per line.
class TNomGrpen : public QDialog {
    Q_OBJECT
public:
    explicit TNomGrpen(QWidget* parent = nullptr);

    QLineEdit* NomGroupe = nullptr;
    QPlainTextEdit* mAdresses = nullptr;
    QCheckBox* AutorDoublons = nullptr;
    look::TitleStrip* PanelTitreBas = nullptr;
    look::FlatButton* btAide = nullptr;
    look::FlatButton* SpeedButton1 = nullptr;  // "Cancel"
    look::FlatButton* btQuitter = nullptr;     // "Validate"
    QString NomGroupeInitial;

    void SpeedButton1Click();
    void btQuitterClick();
    void btAideClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TNomGrpen* NomGrpen;
