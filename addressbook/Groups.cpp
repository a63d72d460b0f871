/*
 * Builds the groups tree and its two buttons for the composer, and handles editing, deleting,
 * picking, loading and saving groups. Both buttons run one handler, which fills the shared dialog
 * NomGrpen, runs it, puts the result into the tree and writes the file. A cancel comes back
 * through the form's AnnulGroupe flag. The tree holds the groups, and each save writes it out
 * whole, so buildGroupsPanel must run before the handlers.
 */
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "addressbook/DataFileError.h"
#include "addressbook/GroupLines.h"
#include "addressbook/GroupName.h"
#include "addressbook/GroupTree.h"
#include "addressbook/GroupsPanel.h"
#include "addressbook/Unit2en.h"
#include "app/AppInfo.h"
#include "app/Look.h"
#include "app/Paths.h"
#include "app/Platform.h"
#include "app/SafeFile.h"
#include "composer/Unit1en.h"

namespace {

// The cast is unchecked and holds because buildGroupsPanel stores a GroupTree in lbGroupes;
// another kind of tree there would be undefined behaviour.
GroupTree* groupTree(QTreeWidget* tree) {
    return static_cast<GroupTree*>(tree);
}

QTreeWidgetItem* selectedNode(const QTreeWidget* tree) {
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.constFirst();
}

}  // namespace

// The returned layout has no parent yet, so the caller must add it to one. The form keeps plain
// pointers to the tree and the buttons for its handlers.
QLayout* buildGroupsPanel(TForm1en* form, QWidget* parent) {
    auto* tree = new GroupTree(parent);
    tree->setObjectName(QStringLiteral("lbGroupes"));
    look::setFieldBackground(tree, look::kMaroon);
    look::setHelpContext(tree, 24);
    tree->onKeyDown = [form](int key) { form->lbGroupesKeyDown(key); };
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, form, &TForm1en::lbGroupesDblClick);
    form->lbGroupes = tree;

    form->sbAjoutGroupe = new look::FlatButton(QStringLiteral("Add..."), parent);
    form->sbAjoutGroupe->setObjectName(QStringLiteral("sbAjoutGroupe"));
    look::setHelpContext(form->sbAjoutGroupe, 25);
    form->SpeedButton2 = new look::FlatButton(QStringLiteral("Updt..."), parent);
    form->SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    look::setHelpContext(form->SpeedButton2, 26);
    for (QPushButton* button : {form->sbAjoutGroupe, form->SpeedButton2}) {
        button->setStyleSheet(button->styleSheet() +
                              QStringLiteral("QPushButton { padding: 1px 2px; }"));
        // The button is passed along because the shared handler tells the two apart by object
        // name.
        QObject::connect(button, &QPushButton::clicked, form,
                         [form, button] { form->sbAjoutGroupeClick(button); });
    }

    auto* heading = new QHBoxLayout;
    heading->setSpacing(0);
    heading->addWidget(look::label(QStringLiteral("Groups"), parent, tree));
    heading->addStretch(1);
    heading->addWidget(form->sbAjoutGroupe);
    heading->addWidget(form->SpeedButton2);

    auto* panel = new QVBoxLayout;
    panel->addLayout(heading);
    panel->addWidget(tree, 1);
    return panel;
}

void TForm1en::sbAjoutGroupeClick(QObject* sender) {
    // Any sender not named sbAjoutGroupe counts as an update, so renaming that button would change
    // what it does.
    const bool updating = sender->objectName() != QLatin1String("sbAjoutGroupe");
    NomGrpen->mAdresses->clear();
    // An empty name also resets the length limit: after a 130-character name had raised it to 130,
    // max(100, 0) brings it back to 100.
    setGroupName(NomGrpen->NomGroupe, QString());
    QTreeWidgetItem* selected = selectedNode(lbGroupes);
    if (updating) {
        if (!selected) return;
        setGroupName(NomGrpen->NomGroupe, selected->text(0));
        for (int i = 0; i < selected->childCount(); ++i)
            NomGrpen->mAdresses->appendPlainText(selected->child(i)->text(0));
    }

    // Cancelling only ever raises the flag, so one left over from an earlier showing would discard
    // this edit.
    AnnulGroupe = false;
    platform().execModal(NomGrpen);
    if (AnnulGroupe) return;

    // Waits until the dialog has not been cancelled, so a cancelled update keeps the old group.
    // The pointer dates from before the dialog; the node must still exist.
    if (updating) delete selected;
    // The file gets the new group last, as typed; the tree sorts it into place afterwards.
    groupTree(lbGroupes)->setSorted(false);
    groupTree(lbGroupes)->appendNodes(
        {groupFromEditor(NomGrpen->NomGroupe->text(), NomGrpen->mAdresses->toPlainText())});
    const QString path = paths::dataFilePath(CheminIni, appinfo::kGroupsFileName);
    // A file that could not be read at start, nor kept aside, is never overwritten.
    bool saved = !dataFilesNotToOverwrite_.contains(path);
    try {
        if (saved) saveGroups(path);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) platform().message(this, QStringLiteral("Warning : groups couldn't be saved !"));
    // Sorting returns only after the save has read the tree, and whether or not that save worked.
    groupTree(lbGroupes)->setSorted(true);
}

void TForm1en::lbGroupesKeyDown(int key) {
    if (key != Qt::Key_Delete) return;
    QTreeWidgetItem* selected = selectedNode(lbGroupes);
    // The user is asked only when a node is selected. The deletion changes the tree alone; a later
    // saveGroups writes the tree without it.
    if (selected && platform().confirm(this, QStringLiteral("Delete this group ?")))
        delete selected;
}

// Does nothing unless chxMultiples is checked. The addresses go in through addItem directly, so
// repeats are kept.
void TForm1en::lbGroupesDblClick() {
    const QTreeWidgetItem* selected = selectedNode(lbGroupes);
    if (!selected || !chxMultiples->isChecked()) return;
    for (int i = 0; i < selected->childCount(); ++i) {
        lbDestin->addItem(selected->child(i)->text(0));
        updateResetButton();
    }
}

void TForm1en::loadGroups(const QString& path) {
    auto* tree = groupTree(lbGroupes);
    tree->clear();
    // Keeps the nodes in file order; sorting is still off when this returns.
    tree->setSorted(false);
    QFile file(path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) throw fileError(path, file.errorString());
    const TreeTextResult read = readTreeText(file.readAll());
    tree->appendNodes(read.roots);
    // Checked before the parse error, since a read cut short can itself make the text unparsable.
    // By then the nodes that were read are already in the tree.
    if (file.error() != QFileDevice::NoError) throw fileError(path, file.errorString());
    if (!read.error.isEmpty()) throw fileError(path, read.error);
}

void TForm1en::saveGroups(const QString& path) {
    // An empty string means success; otherwise it is the reason that goes into the exception.
    const QString failure = writeFileSafely(path, writeTreeText(groupTree(lbGroupes)->nodes()));
    if (!failure.isEmpty()) throw fileError(path, failure);
}
