#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace look {
class FlatButton;
class TitleStrip;
}  // namespace look

// The group editor: names a group and lists its addresses, one per line.
class GroupEditor : public QDialog {
    Q_OBJECT
public:
    explicit GroupEditor(QWidget* parent = nullptr);

    // Fills the fields for a new group (empty) or for the group being updated.
    void setGroup(const QString& name, const QStringList& addresses);
    QString groupName() const;
    QString addressText() const;
    // "Cancel" ended the last showing.
    bool cancelled() const { return cancelled_; }
    void setStripCaption(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cancel();
    void validate();
    void showHelp();

    QLineEdit* nameField_ = nullptr;
    QPlainTextEdit* addressesText_ = nullptr;
    QCheckBox* allowDuplicatesBox_ = nullptr;
    look::TitleStrip* titleStrip_ = nullptr;
    look::FlatButton* helpButton_ = nullptr;
    look::FlatButton* cancelButton_ = nullptr;
    look::FlatButton* validateButton_ = nullptr;
    QString initialName_;  // restored by "Cancel"
    bool cancelled_ = false;
};
