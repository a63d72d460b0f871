/*
 * Builds the report dialog from a heading and one row per recipient. It leaves the recipients list
 * itself alone: the take-off button just flips a flag, its caption and a signal, and the receiver
 * edits the list. The caller decides with setRemovable whether that button can be pressed.
 */
#include "composer/RecipientsReportDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "ui/Look.h"

namespace {

const QString kTakeOff = QStringLiteral("&Take the refused off the list");
const QString kPutBack = QStringLiteral("&Put them back on the list");

look::FlatButton* reportButton(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new look::FlatButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default, so a focused one would answer Enter; with that
    // turned off, Enter goes to the button set as default, which is Close.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

RecipientsReportDialog::RecipientsReportDialog(const QString& heading,
                                               const QList<RecipientReply>& recipients,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("recipientsReport"));
    setWindowTitle(QStringLiteral("Recipients"));
    look::applyWindowLook(this);
    look::setHelpContext(this, 19);

    heading_ = new QLabel(heading, this);
    heading_->setObjectName(QStringLiteral("reportHeading"));
    heading_->setWordWrap(true);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("recipientsTable"));
    table_->setAccessibleName(QStringLiteral("Recipients"));
    table_->setRootIsDecorated(false);
    table_->setHeaderLabels(
        {QStringLiteral("Address"), QStringLiteral("Result"), QStringLiteral("Server's reply")});
    look::applyFieldLook(table_);
    // Each item is created with the table as its parent, which appends and owns it, so rows keep
    // the order of the replies.
    for (const RecipientReply& recipient : recipients)
        new QTreeWidgetItem(
            table_, {recipient.address,
                     recipient.accepted ? QStringLiteral("accepted") : QStringLiteral("refused"),
                     recipient.reply});
    table_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    takeOffButton_ = reportButton(kTakeOff, "takeOffButton", this);
    closeButton_ = reportButton(QStringLiteral("&Close"), "closeButton", this);
    closeButton_->setDefault(true);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 10, 10, 10);
    body->addWidget(heading_);
    body->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(takeOffButton_);
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    body->addLayout(buttons);
    look::stripRow(this)->addLayout(body, 1);
    resize(620, 320);

    connect(takeOffButton_, &QPushButton::clicked, this, &RecipientsReportDialog::toggleRefused);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
}

// The button starts out enabled, so the caller has to pass false before showing a report with
// nothing to take off.
void RecipientsReportDialog::setRemovable(bool removable) {
    takeOffButton_->setEnabled(removable);
}

// The flag flips first because caption and signal both follow it: the first press emits true and
// offers the put-back, the second emits false and restores the first caption.
void RecipientsReportDialog::toggleRefused() {
    refusedOff_ = !refusedOff_;
    takeOffButton_->setText(refusedOff_ ? kPutBack : kTakeOff);
    emit refusedOffTheList(refusedOff_);
}
