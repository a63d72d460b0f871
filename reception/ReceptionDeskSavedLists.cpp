/*
 * Moves the received list between the model and files, in two ways. The list's own file is loaded
 * and saved against a remembered baseline, with errors left to the caller, while lists the user
 * names go through dialogs and show their errors in a box.
 */
#include "core/Platform.h"
#include "core/SafeFile.h"
#include "receiving/ReceivedListFile.h"
#include "receiving/ReceivedListModel.h"
#include "receiving/SharedReceivedList.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"

namespace {

const QString kFilter = QStringLiteral("Korbos|*.kbo");

}  // namespace

void ReceptionDesk::loadReceivedList(const QString& path) {
    // The file is read before the model changes, so an exception leaves both the list and the
    // baseline untouched.
    receivedList_->list()->setRows(readReceivedListFile(path));
    receivedLoaded_ = receivedList_->list()->rows();
}

void ReceptionDesk::saveReceivedList(const QString& path) {
    const QList<ReceivedRow> rows = receivedList_->list()->rows();
    saveReceivedListFile(path, receivedLoaded_, rows);
    // The baseline advances only after a successful save; if saving throws, the same changes are
    // still pending for the next attempt.
    receivedLoaded_ = rows;
}

void ReceptionDesk::saveList() {
    const QString name =
        platform().saveFileName(this, {QStringLiteral("Sauvegarde les korbos..."), kFilter,
                                       QStringLiteral("kbo"), lastSavedName_});
    if (name.isEmpty()) return;
    lastSavedName_ = name;
    // Must come before texts(), since the seen mark is part of each entry's text.
    markAllSeen();
    if (const QString failure =
            writeFileSafely(name, writeSavedList(receivedList_->list()->texts()));
        !failure.isEmpty())
        platform().showError(this, failure);
}

void ReceptionDesk::loadList() {
    if (receivedList_->list()->rowCount() > 0 &&
        !platform().confirm(this, QStringLiteral("Warning: Current list will be deleted\n"
                                                 "Do you really want to load a file?")))
        return;
    const QString name = platform().openFileName(
        this, {QStringLiteral("Charge les korbos..."), kFilter, QString(), lastLoadedName_});
    if (name.isEmpty()) return;
    lastLoadedName_ = name;
    try {
        // Reading finishes before setTexts runs, so an unreadable file leaves the current list in
        // place.
        receivedList_->list()->setTexts(readSavedListFile(name));
    } catch (const DataFileError& error) {
        platform().showError(this, error.text());
    }
}
