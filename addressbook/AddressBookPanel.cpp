/*
 * Shows a sorted address list beside a tree of groups, turns double-clicks into signals and keeps
 * both in two files. Each load fills a widget and stores what was read as a baseline; each save
 * passes that baseline with the widget's present content to the file code, then moves the baseline
 * forward. Edits made in the panel save through saveOrWarn, which turns exceptions into a message,
 * while the public load and save methods let them reach the caller. setGroupEditor must be called
 * before a group is added or updated, since editGroup goes straight to that dialog.
 */
#include "addressbook/AddressBookPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "addressbook/BookList.h"
#include "addressbook/GroupEditor.h"
#include "addressbook/GroupTree.h"
#include "core/BookFile.h"
#include "core/GroupLines.h"
#include "core/GroupsFile.h"
#include "core/Platform.h"
#include "ui/EventHook.h"
#include "ui/ItemLists.h"
#include "ui/Look.h"

namespace {

// Null when nothing is selected. The tree allows a single selection, so the first item is the only
// one; it may be a node at any level.
QTreeWidgetItem* selectedNode(const QTreeWidget* tree) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

QStringList childTexts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i) texts << node->child(i)->text(0);
    return texts;
}

look::FlatButton* groupButton(const QString& caption, const char* name, int helpContext,
                              QWidget* parent) {
    auto* button = new look::FlatButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    look::setHelpContext(button, helpContext);
    // setStyleSheet replaces the whole sheet, so the padding is appended to the button's own rules
    // to keep them.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton { padding: 1px 2px; }"));
    return button;
}

}  // namespace

AddressBookPanel::AddressBookPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("addressBookPanel"));

    bookList_ = new BookList(this);
    bookList_->setObjectName(QStringLiteral("bookList"));
    look::setFieldBackground(bookList_, look::kMaroon);
    look::setHelpContext(bookList_, 23);
    // On the viewport, so that a double-click on the blank area below the entries counts too.
    new EventHook(bookList_->viewport(), [this](QEvent* event) {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        // Takes the current entry rather than the one under the mouse; with no current entry
        // nothing is emitted.
        if (const QListWidgetItem* entry = bookList_->currentItem())
            emit bookEntryChosen(entry->text());
        return false;
    });
    new EventHook(bookList_, [this](QEvent* event) {
        if (event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Holding a key down can send repeated releases; only the real one counts, so one press
        // deletes at most once.
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat())
            deleteCurrentEntry(bookList_, window());
        return false;
    });

    groupsTree_ = new GroupTree(this);
    groupsTree_->setObjectName(QStringLiteral("groupsTree"));
    look::setFieldBackground(groupsTree_, look::kMaroon);
    look::setHelpContext(groupsTree_, 24);
    groupsTree_->onKeyDown = [this](int key) {
        if (key == Qt::Key_Delete) deleteSelectedGroup();
    };
    // GroupTree keeps its selection on a press below the nodes, so a double-click there still
    // chooses the selected group. A group without addresses is emitted as an empty list.
    new EventHook(groupsTree_->viewport(), [this](QEvent* event) {
        if (event->type() != QEvent::MouseButtonDblClick) return false;
        if (selectedNode(groupsTree_)) emit groupChosen(selectedGroupAddresses());
        return false;
    });

    addGroupButton_ = groupButton(QStringLiteral("Add..."), "addGroupButton", 25, this);
    updateGroupButton_ = groupButton(QStringLiteral("Updt..."), "updateGroupButton", 26, this);
    connect(addGroupButton_, &QPushButton::clicked, this, [this] { editGroup(false); });
    connect(updateGroupButton_, &QPushButton::clicked, this, [this] { editGroup(true); });

    // No buddy, so the "&" shows as typed instead of marking an access key.
    QLabel* title = look::label(QStringLiteral("Adresses Book & groups"), this, nullptr, true);

    auto* book = new QVBoxLayout;
    book->addWidget(look::label(QStringLiteral("Book"), this, bookList_));
    book->addWidget(bookList_, 1);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(look::label(QStringLiteral("Groups"), this, groupsTree_));
    heading->addStretch(1);
    heading->addWidget(addGroupButton_);
    heading->addWidget(updateGroupButton_);
    auto* groups = new QVBoxLayout;
    groups->addLayout(heading);
    groups->addWidget(groupsTree_, 1);

    auto* lists = new QHBoxLayout;
    lists->addLayout(book, 1);
    lists->addLayout(groups, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addLayout(lists, 1);
}

void AddressBookPanel::setEditFiles(const QString& bookPath, const QString& groupsPath) {
    bookPath_ = bookPath;
    groupsPath_ = groupsPath;
}

QListWidget* AddressBookPanel::bookList() const {
    return bookList_;
}

QWidget* AddressBookPanel::groupsTree() const {
    return groupsTree_;
}

// A drag out of an item view names the view as its source, not the viewport, so the comparison is
// with the list widget itself.
bool AddressBookPanel::isBook(const QObject* source) const {
    return source == bookList_;
}

bool AddressBookPanel::isGroupsTree(const QObject* source) const {
    return source == groupsTree_;
}

QString AddressBookPanel::currentBookEntry() const {
    const QListWidgetItem* current = bookList_->currentItem();
    return current ? current->text() : QString();
}

// An empty result means either no selection or a selected node without children.
QStringList AddressBookPanel::selectedGroupAddresses() const {
    const QTreeWidgetItem* selected = selectedNode(groupsTree_);
    return selected ? childTexts(selected) : QStringList();
}

// The save runs even when the address was a repeat, and the list is changed before it.
void AddressBookPanel::addToBook(const QString& address) {
    addWithoutDuplicate(bookList_, address);
    saveOrWarn(&AddressBookPanel::saveBook, bookPath_,
               QStringLiteral("Warning : Adress book\ncouldn't be saved !"));
}

// A change is written at once; when it cannot be, the user is told and the change stays shown.
void AddressBookPanel::saveOrWarn(void (AddressBookPanel::*save)(const QString&),
                                  const QString& path, const QString& warning) {
    // An empty path skips the save but still ends in the warning, so the user learns that the
    // change is only on screen.
    bool saved = !path.isEmpty();
    try {
        if (saved) (this->*save)(path);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) platform().message(window(), warning);
}

void AddressBookPanel::loadBook(const QString& path) {
    bookList_->clear();
    const DataFileRead<QStringList> read = readBookFile(path);
    // The entries read stay; the file is not fully read and must not be overwritten.
    bookList_->addItems(read.content);
    // Set before the throw, so that after a partial read the baseline still matches the entries
    // shown.
    bookLoaded_ = read.content;
    if (read.unread) throw *read.unread;
}

void AddressBookPanel::saveBook(const QString& path) {
    QStringList entries;
    for (int i = 0; i < bookList_->count(); ++i) entries << bookList_->item(i)->text();
    saveBookFile(path, bookLoaded_, entries);
    // Reached only when the save did not throw. After a failure the old baseline stays: with a and
    // b loaded and c added, a failed save keeps {a, b}, so c still counts as a change at the next
    // save.
    bookLoaded_ = entries;
}

void AddressBookPanel::loadGroups(const QString& path) {
    groupsTree_->clear();
    // Sorting is off while the nodes are appended, so they keep the file's order. It stays off on
    // return; editGroup switches it on.
    groupsTree_->setSorted(false);
    const DataFileRead<QList<TextNode>> read = readGroupsFile(path);
    groupsTree_->appendNodes(read.content);
    groupsLoaded_ = read.content;
    if (read.unread) throw *read.unread;
}

void AddressBookPanel::saveGroups(const QString& path) {
    const QList<TextNode> groups = groupsTree_->nodes();
    saveGroupsFile(path, groupsLoaded_, groups);
    // As in saveBook, the baseline moves only after a successful save.
    groupsLoaded_ = groups;
}

// "Add..." and "Updt...": the editor opens empty or on the selected group; unless cancelled, the
// edited group replaces the selected one, joins the file last, and the tree sorts it into place.
void AddressBookPanel::editGroup(bool updating) {
    QTreeWidgetItem* selected = selectedNode(groupsTree_);
    // The editor is shared by both buttons, so the last group's text is cleared first. "Updt..."
    // without a selection then returns without opening it.
    editor_->setGroup(QString(), {});
    if (updating) {
        if (!selected) return;
        editor_->setGroup(selected->text(0), childTexts(selected));
    }

    // The node found above is used again after the dialog, so nothing may remove it from the tree
    // while the dialog is open.
    platform().execModal(editor_);
    if (editor_->cancelled()) return;

    // Deleted only after the cancel check, so cancelling leaves the group as it was. Deleting the
    // item also takes it out of the tree, with its addresses.
    if (updating) delete selected;
    // With sorting on, the new group would move into place before the save. Off, adding B to A and
    // C hands A, C, B to the save; the tree shows A, B, C once sorting returns.
    groupsTree_->setSorted(false);
    groupsTree_->appendNodes({groupFromEditor(editor_->groupName(), editor_->addressText())});
    saveOrWarn(&AddressBookPanel::saveGroups, groupsPath_,
               QStringLiteral("Warning : groups couldn't be saved !"));
    // Also reached after a failed save, since saveOrWarn catches the exception.
    groupsTree_->setSorted(true);
}

// The question is asked only when a node is selected. Only the tree changes here; no file is
// written.
void AddressBookPanel::deleteSelectedGroup() {
    QTreeWidgetItem* selected = selectedNode(groupsTree_);
    if (selected && platform().confirm(window(), QStringLiteral("Delete this group ?")))
        delete selected;
}
