/*
 * Carries out the desk's commands on list entries: reply, check all or none, delete, toggle and
 * help. Each works directly on the model behind the list view, which holds the check marks; the
 * selected row comes from the view.
 */
#include "core/Platform.h"
#include "receiving/ReceivedEntry.h"
#include "receiving/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"

namespace {
constexpr int kHelpTopic = 9;
}

void ReceptionDesk::reply() {
    const ReceivedListModel& list = *receivedList_->list();
    // Exactly one check mark is required, and the loop below relies on it: with none it would run
    // past the last row.
    if (list.checkedCount() != 1) return;
    int row = 0;
    while (!list.isChecked(row)) ++row;
    const QString entry = list.text(row);
    emit replyRequested(entryField(entry, 1), QStringLiteral("Re: ") + entryField(entry, 3));
}

void ReceptionDesk::checkAll() {
    receivedList_->list()->setAllChecked(true);
}

void ReceptionDesk::checkNone() {
    receivedList_->list()->setAllChecked(false);
}

void ReceptionDesk::deleteChecked() {
    const int selected = receivedList_->selectedRow();
    // The model takes the old selection and returns the row to select after the removal.
    receivedList_->selectRow(receivedList_->list()->removeChecked(selected));
}

void ReceptionDesk::toggleSelected() {
    if (const int row = receivedList_->selectedRow(); row >= 0)
        receivedList_->list()->toggleChecked(row);
}

void ReceptionDesk::showHelp() {
    platform().showHelp(kHelpTopic);
}
