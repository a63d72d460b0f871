#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The settings dialog: its fields are the program's only store of the mail settings.
class TConfigen : public QDialog {
    Q_OBJECT
public:
    explicit TConfigen(QWidget* parent = nullptr);

    QLineEdit* NomExpediteur = nullptr;
    QLineEdit* AdrExpediteur = nullptr;
    QLineEdit* AdrSMTP = nullptr;
    QComboBox* AccessSMTP = nullptr;  // 0 free, 1 SMTP authentication, 2 POP3 log-in first
    QLineEdit* UserIDSMTP = nullptr;
    QLineEdit* PassSMTP = nullptr;
    QLineEdit* AdrPOP3 = nullptr;
    QLineEdit* UserIDPOP3 = nullptr;
    QLineEdit* PassPOP3 = nullptr;
    QCheckBox* confirmer = nullptr;
    QComboBox* cCharset = nullptr;
    look::TitleStrip* PanelTitreBas = nullptr;
    look::FlatButton* btAide = nullptr;        // "Help"
    look::FlatButton* SpeedButton1 = nullptr;  // "Cancel"
    look::FlatButton* btQuitter = nullptr;     // "Validate"

    void SpeedButton1Click();  // Cancel
    void btQuitterClick();     // Validate
    void btAideClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString rememberedSender_;
    QString rememberedSmtpServer_;
};

extern TConfigen* Configen;
