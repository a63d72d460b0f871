#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "core/TreeText.h"

class GroupEditor;
class GroupTree;
class QListWidget;

namespace look {
class FlatButton;
}  // namespace look

// The address book and the groups beside the composer: the sorted book, the groups tree with
// "Add..." and "Updt...", their files, and drags out of both. What the user picks goes to the
// composer as a signal.
class AddressBookPanel : public QWidget {
    Q_OBJECT
public:
    explicit AddressBookPanel(QWidget* parent = nullptr);

    // The editor that "Add..." and "Updt..." open.
    void setGroupEditor(GroupEditor* editor) { editor_ = editor; }
    // Where "> &Book" and the group edits write; an empty path is never written (a file that
    // could not be read at start nor kept aside).
    void setEditFiles(const QString& bookPath, const QString& groupsPath);

    // Each throws on a file that cannot be read (or parsed) or written. A save writes the changes
    // made here since the last load or save on top of the file as it stands, so another Velkin
    // process's changes to it meanwhile stay.
    void loadBook(const QString& path);
    void saveBook(const QString& path);
    void loadGroups(const QString& path);
    void saveGroups(const QString& path);

    // "> &Book": the address joins the book (a repeat beeps), and the whole book is written.
    void addToBook(const QString& address);

    // For drops onto the composer.
    bool isBook(const QObject* source) const;
    bool isGroupsTree(const QObject* source) const;
    QString currentBookEntry() const;
    QStringList selectedGroupAddresses() const;

    QListWidget* bookList() const;  // first and second in the composer's tab order
    QWidget* groupsTree() const;

signals:
    void bookEntryChosen(const QString& address);    // a double-click in the book
    void groupChosen(const QStringList& addresses);  // a double-click on a group

private:
    void editGroup(bool updating);
    void deleteSelectedGroup();
    void saveOrWarn(void (AddressBookPanel::*save)(const QString&), const QString& path,
                    const QString& warning);

    QListWidget* bookList_ = nullptr;
    GroupTree* groupsTree_ = nullptr;
    look::FlatButton* addGroupButton_ = nullptr;
    look::FlatButton* updateGroupButton_ = nullptr;
    GroupEditor* editor_ = nullptr;
    QString bookPath_;
    QString groupsPath_;
    // The book and the groups as last loaded or saved: what this process's changes are made on.
    QStringList bookLoaded_;
    QList<TextNode> groupsLoaded_;
};
