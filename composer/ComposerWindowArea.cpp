/*
 * Lays out the composer area at fixed positions and wires its controls to the handlers that fill
 * the recipients and decide which buttons can be used. The Many Recipients radio button holds the
 * mode, and the button rules are worked out afresh from it, the texts, the list's count and the
 * mail settings. Clicks, drops, book and group choices, replies and mailto links all end in the
 * same address field and recipients list. Text changes and mode toggles update the buttons through
 * signals, while code that changes the list has to call updateResetButton() itself.
 */
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTreeWidget>
#include <iterator>

#include "addressbook/AddressBookPanel.h"
#include "composer/ComposerWindow.h"
#include "core/Platform.h"
#include "sending/SendingRules.h"
#include "ui/DropTarget.h"
#include "ui/EventHook.h"
#include "ui/ItemLists.h"
#include "ui/Look.h"
#include "ui/OneLineField.h"
#include "ui/TypingLimit.h"

namespace {

QCheckBox* checkBox(const QString& caption, const char* name, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The caption's ampersand marks the shortcut letter, so letters must stay distinct among the
// window's buttons; the parent owns the button.
look::FlatButton* flatButton(const QString& caption, const char* name, int helpContext,
                             QWidget* parent) {
    auto* button = new look::FlatButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    look::setHelpContext(button, helpContext);
    return button;
}

QLineEdit* textField(const char* name, int helpContext, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    keepOnOneLine(field);
    look::applyFieldLook(field, true);
    look::setHelpContext(field, helpContext);
    return field;
}

}  // namespace

// Has to run before the rest of buildFrame(), which continues the tab order from resetButton_ and
// gives velkinText_ the focus. The controls are children of the area and are placed by hand, with
// no layout, so a changed size means checking its neighbours' numbers.
void ComposerWindow::buildComposerArea(QWidget* area) {
    // Top to bottom: the text, the options, the single recipient, then the list beside the book.
    // The top right corner stays free for "Get Velkins...".
    velkinText_ = textField("velkinText", 11, area);
    new TypingLimit(kVelkinTextLimit, velkinText_);
    look::label(QStringLiteral("Velkin text ( = email subject ) "), area, velkinText_)
        ->setGeometry(8, 8, 300, 18);
    velkinText_->setGeometry(8, 36, 489, 24);

    urgentBox_ = checkBox(QStringLiteral("Urgent"), "urgentBox", area);
    look::setHelpContext(urgentBox_, 12);
    urgentBox_->setGeometry(8, 66, 80, 20);
    hideSignatureBox_ = checkBox(QStringLiteral("Hide sig"), "hideSignatureBox", area);
    hideSignatureBox_->setGeometry(96, 66, 80, 20);
    hideRecipientsBox_ =
        checkBox(QStringLiteral("Hide Recipients (BCC)"), "hideRecipientsBox", area);
    look::setHelpContext(hideRecipientsBox_, 13);
    hideRecipientsBox_->setGeometry(184, 66, 200, 20);
    // Called only here because it connects to velkinText_ and hideSignatureBox_ and reads both at
    // once, so the two must already exist.
    buildTextAids(area);

    uniqueRecipientButton_ = new QRadioButton(QStringLiteral("Unique Recipient"), area);
    uniqueRecipientButton_->setObjectName(QStringLiteral("uniqueRecipientButton"));
    look::setHelpContext(uniqueRecipientButton_, 14);
    // Set before the toggled connections are made, so switchRecipientMode() does not run for it.
    // The starting state of that mode is therefore set by hand below: list disabled and maroon,
    // buttons disabled.
    uniqueRecipientButton_->setChecked(true);
    uniqueRecipientButton_->setGeometry(8, 92, 200, 20);

    addressField_ = textField("addressField", 15, area);
    addressField_->setAccessibleName(QStringLiteral("Recipient address"));
    addressField_->setGeometry(8, 116, 252, 24);
    sendButton_ = flatButton(QStringLiteral("> &Send"), "sendButton", 19, area);
    sendButton_->setGeometry(266, 116, 76, 24);
    addToListButton_ = flatButton(QStringLiteral("> &List"), "addToListButton", 20, area);
    addToListButton_->setGeometry(344, 116, 76, 24);
    addToBookButton_ = flatButton(QStringLiteral("> &Book"), "addToBookButton", 21, area);
    addToBookButton_->setGeometry(422, 116, 76, 24);

    manyRecipientsButton_ = new QRadioButton(QStringLiteral("Many Recipients"), area);
    manyRecipientsButton_->setObjectName(QStringLiteral("manyRecipientsButton"));
    look::setHelpContext(manyRecipientsButton_, 16);
    manyRecipientsButton_->setGeometry(8, 148, 200, 20);
    auto* modes = new QButtonGroup(area);
    modes->addButton(uniqueRecipientButton_);
    modes->addButton(manyRecipientsButton_);

    recipientsList_ = new QListWidget(area);
    recipientsList_->setObjectName(QStringLiteral("recipientsList"));
    recipientsList_->setAccessibleName(QStringLiteral("Recipients list"));
    look::setHelpContext(recipientsList_, 17);
    // New entries land in sorted position, so the order in which addresses are added is not kept.
    recipientsList_->setSortingEnabled(true);
    look::applyFieldLook(recipientsList_);
    look::setFieldBackground(recipientsList_, look::kMaroon);
    recipientsList_->setEnabled(false);
    recipientsList_->setGeometry(8, 172, 240, 164);
    sendToListButton_ = flatButton(QStringLiteral("> Send to lis&t"), "sendToListButton", 19, area);
    sendToListButton_->setGeometry(8, 342, 120, 26);
    resetButton_ = flatButton(QStringLiteral("&Reset"), "resetButton", 22, area);
    resetButton_->setGeometry(172, 342, 76, 26);
    for (QWidget* button :
         {sendButton_, addToListButton_, addToBookButton_, sendToListButton_, resetButton_})
        button->setEnabled(false);

    addressBook_ = new AddressBookPanel(area);
    // The edges line up with the other controls: 257 + 240 = 497 is the right end of the text
    // field (8 + 489), and 172 + 196 = 368 is the bottom of the buttons under the list (342 + 26).
    addressBook_->setGeometry(257, 172, 240, 196);
    connect(addressBook_, &AddressBookPanel::bookEntryChosen, this, &ComposerWindow::takeBookEntry);
    connect(addressBook_, &AddressBookPanel::groupChosen, this, &ComposerWindow::expandGroup);

    // Keyboard order differs from the layout: the text and the places for recipients come first,
    // then the modes and options, then the buttons. resetButton_ must stay last, because
    // buildFrame() starts the frame buttons' order from it.
    QWidget* order[] = {velkinText_,
                        addressField_,
                        recipientsList_,
                        addressBook_->bookList(),
                        addressBook_->groupsTree(),
                        uniqueRecipientButton_,
                        manyRecipientsButton_,
                        urgentBox_,
                        hideRecipientsBox_,
                        hideSignatureBox_,
                        sendButton_,
                        addToListButton_,
                        addToBookButton_,
                        sendToListButton_,
                        resetButton_};
    // Each call links one neighbouring pair, so the pairs must be made from first to last to form
    // a single chain.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(velkinText_, &QLineEdit::textChanged, this, &ComposerWindow::applyEnablingRule);
    connect(addressField_, &QLineEdit::textChanged, this, &ComposerWindow::applyEnablingRule);
    for (QRadioButton* mode : {uniqueRecipientButton_, manyRecipientsButton_})
        connect(mode, &QRadioButton::toggled, this, [this](bool checked) {
            // A switch toggles both radio buttons, one off and one on; reacting only to the one
            // turned on runs the handler once.
            if (checked) switchRecipientMode();
        });
    connect(sendButton_, &QPushButton::clicked, this, &ComposerWindow::sendToAddress);
    connect(addToListButton_, &QPushButton::clicked, this, &ComposerWindow::addAddressToList);
    connect(addToBookButton_, &QPushButton::clicked, this, &ComposerWindow::addAddressToBook);
    connect(sendToListButton_, &QPushButton::clicked, this, &ComposerWindow::sendToList);
    connect(resetButton_, &QPushButton::clicked, this, &ComposerWindow::resetRecipients);

    // Acts on the release of Delete and skips the releases that auto-repeat produces, so holding
    // the key down counts once. Returning false lets the list go on to handle the event itself.
    new EventHook(recipientsList_, [this](QEvent* event) {
        if (event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat())
            deleteCurrentEntry(recipientsList_, this);
        return false;
    });

    // Item views take their drags on the viewport.
    takeDrops(
        recipientsList_->viewport(),
        [this](QObject* source) { return takesDropOnRecipients(source); },
        [this](QObject* source) { dropOnRecipients(source); });
    takeDrops(
        addressField_, [this](QObject* source) { return takesDropOnAddress(source); },
        [this](QObject* source) { dropOnAddress(source); });
}

bool ComposerWindow::manyRecipients() const {
    return manyRecipientsButton_->isChecked();
}

// Text changes and mode switches lead here by themselves. A change in the mail settings does not,
// so whoever changes them must call this. The list's own two buttons are not touched.
void ComposerWindow::applyEnablingRule() {
    const SendButtonStates states = enablingRule(
        velkinText_->text(), addressField_->text(),
        manyRecipients() ? RecipientMode::Many : RecipientMode::Unique, mailSettings_().complete());
    sendButton_->setEnabled(states.send);
    addToListButton_->setEnabled(states.listAndBook);
    addToBookButton_->setEnabled(states.listAndBook);
}

// The address field and the list are enabled in opposition, one for each mode. The list's buttons
// are set here from modeSwitchRule(), the other three through applyEnablingRule().
void ComposerWindow::switchRecipientMode() {
    const RecipientMode mode = manyRecipients() ? RecipientMode::Many : RecipientMode::Unique;
    addressField_->setEnabled(mode == RecipientMode::Unique);
    recipientsList_->setEnabled(mode == RecipientMode::Many);
    const ListButtonStates states =
        modeSwitchRule(mode, mailSettings_().complete(), recipientsList_->count());
    sendToListButton_->setEnabled(states.sendToList);
    resetButton_->setEnabled(states.reset);
    applyEnablingRule();
    // By the mode, not by isEnabled(): a composer disabled during a send disables them all.
    look::setFieldBackground(addressField_,
                             mode == RecipientMode::Unique ? look::kCream : look::kMaroon);
    look::setFieldBackground(recipientsList_,
                             mode == RecipientMode::Many ? look::kCream : look::kMaroon);
}

// Applies only the reset part of the rule and leaves sendToListButton_ as it is. Call it after the
// list has changed, since the count is read at that moment.
void ComposerWindow::updateResetButton() {
    resetButton_->setEnabled(
        modeSwitchRule(manyRecipients() ? RecipientMode::Many : RecipientMode::Unique,
                       mailSettings_().complete(), recipientsList_->count())
            .reset);
}

void ComposerWindow::addAddressToList() {
    addWithoutDuplicate(recipientsList_, addressField_->text());
    // Clearing emits textChanged, which reruns applyEnablingRule() for the now empty field. The
    // field is cleared even when the address was already in the list.
    addressField_->clear();
}

void ComposerWindow::addAddressToBook() {
    addressBook_->addToBook(addressField_->text());
}

void ComposerWindow::resetRecipients() {
    // An empty list returns before the question, so the user is never asked to confirm clearing
    // nothing.
    if (recipientsList_->count() == 0) return;
    if (platform().confirm(this, QStringLiteral("Clear all list ?"))) recipientsList_->clear();
    updateResetButton();
}

bool ComposerWindow::takesDropOnAddress(const QObject* source) const {
    return qobject_cast<const QListWidget*>(source) != nullptr;
}

bool ComposerWindow::takesDropOnRecipients(const QObject* source) const {
    return takesDropOnAddress(source) || addressBook_->isGroupsTree(source);
}

// A list gives its current item, or nothing when it has none. A group goes through expandGroup(),
// so it is ignored in the unique mode and its addresses are not checked for duplicates.
void ComposerWindow::dropOnRecipients(QObject* source) {
    if (auto* list = qobject_cast<QListWidget*>(source)) {
        if (const QListWidgetItem* current = list->currentItem())
            addWithoutDuplicate(recipientsList_, current->text());
    } else if (addressBook_->isGroupsTree(source)) {
        expandGroup(addressBook_->selectedGroupAddresses());
    }
    updateResetButton();
}

void ComposerWindow::dropOnAddress(QObject* source) {
    // Narrower than takesDropOnAddress(), which accepts the drag from any list widget: a drop from
    // a list other than the book ends here without effect.
    if (!addressBook_->isBook(source)) return;
    const QString entry = addressBook_->currentBookEntry();
    // A null entry leaves the address already typed in place instead of wiping it.
    if (!entry.isNull()) addressField_->setText(entry);
}

// A double-click in the book: the entry joins the list or fills the address, by mode.
void ComposerWindow::takeBookEntry(const QString& address) {
    if (manyRecipients()) {
        addWithoutDuplicate(recipientsList_, address);
        updateResetButton();
    } else {
        addressField_->setText(address);
    }
}

// A group's addresses join the list as they stand, only in the many-recipients mode.
void ComposerWindow::expandGroup(const QStringList& addresses) {
    if (!manyRecipients()) return;
    for (const QString& address : addresses) {
        // Added directly, without the duplicate check used for single entries: a group of three
        // with one address already listed still adds three rows.
        recipientsList_->addItem(address);
        updateResetButton();
    }
}

// Setting the two texts emits textChanged, so the send buttons and the subject preview follow
// without further calls, even when the early return is taken.
void ComposerWindow::startReply(const QString& address, const QString& subject) {
    // Not by a click: a composer disabled during a send ignores clicks. The mode handler runs
    // on the toggle all the same.
    uniqueRecipientButton_->setChecked(true);
    addressField_->setText(address);
    // The received subject goes in whole: the composer limits typing, not the field.
    velkinText_->setText(subject);
    // A composer busy sending cannot take the focus: the fields are filled all the same.
    if (!isEnabled()) return;
    velkinText_->setFocus();
    velkinText_->selectAll();
    raise();
    activateWindow();
}

void ComposerWindow::openMailtoLink(const MailtoLink& link) {
    if (link.recipients.size() == 1) {
        uniqueRecipientButton_->setChecked(true);
        addressField_->setText(link.recipients.first());
    } else if (link.recipients.size() > 1) {
        manyRecipientsButton_->setChecked(true);
        // The link's recipients replace the list, and unlike resetRecipients() this asks no
        // confirmation. Repeated addresses within the link are then filtered one by one.
        recipientsList_->clear();
        for (const QString& address : link.recipients)
            addWithoutDuplicate(recipientsList_, address);
        updateResetButton();
    }
    if (!link.subject.isEmpty()) {
        // A link is text from elsewhere, held to the limit of typing; a cut never splits a
        // character written as two code units.
        QString text = link.subject.left(kVelkinTextLimit);
        // The size comparison limits the check to a subject that was really cut. With a limit of
        // 5, four letters and an emoji take six units; the cut leaves half the emoji, and chop(1)
        // leaves the four letters.
        if (text.size() < link.subject.size() && text.back().isHighSurrogate()) text.chop(1);
        velkinText_->setText(text);
    }
    show();
    // Clears only the minimized bit, so the window's other states are kept.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    // During a send the composer is disabled and still comes to the front, but the focus is left
    // alone.
    if (isEnabled()) velkinText_->setFocus();
}

// Relies on addressBook_, which the constructor has already built by the time this can be called.
void ComposerWindow::setGroupEditor(GroupEditor* editor) {
    addressBook_->setGroupEditor(editor);
}
