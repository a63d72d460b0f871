#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include "mail/RecipientReplies.h"

class QLabel;
class QTreeWidget;

namespace look {
class FlatButton;
}

// The report of a list send with refused recipients: what became of the velkin, one row per
// recipient (its address, accepted or refused, the server's line), and a button that takes the
// refused addresses off the recipients list and, pressed again, puts them back.
class RecipientsReportDialog : public QDialog {
    Q_OBJECT
public:
    RecipientsReportDialog(const QString& heading, const QList<RecipientReply>& recipients,
                           QWidget* parent = nullptr);

    // Whether the list holds refused entries to take off; without, the button stays disabled.
    void setRemovable(bool removable);

signals:
    // True: take the refused entries off the recipients list; false: put them back.
    void refusedOffTheList(bool off);

private:
    void toggleRefused();

    QLabel* heading_ = nullptr;
    QTreeWidget* table_ = nullptr;
    look::FlatButton* takeOffButton_ = nullptr;
    look::FlatButton* closeButton_ = nullptr;
    bool refusedOff_ = false;
};
