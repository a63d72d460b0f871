#include <utility>

#include "receiving/ArrivalEntries.h"
#include "receiving/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/ReceptionDesk.h"

// A retrieval started by the button is watched while the desk stays the active window; one
// started by the timer never is, the desk being usually hidden or behind other windows.
void ReceptionDesk::retrieveByHand() {
    retrieve();
    reportArrivals(false);
}

void ReceptionDesk::retrieveOnTimer() {
    retrieve();
    reportArrivals(true);
}

void ReceptionDesk::reportArrivals(bool timed) {
    // A request refused while a retrieval runs: that one reports when it ends.
    if (retrieving_) return;
    const QStringList arrived = std::exchange(arrivals_, {});
    if (arrived.isEmpty() || (!timed && isActiveWindow())) return;
    emit velkinsArrivedUnwatched(arrivedVelkins(arrived));
}

int ReceptionDesk::unseenCount() const {
    return int(newEntries(receivedList_->list()->texts()).size());
}

void ReceptionDesk::watchUnseenCount() {
    const ReceivedListModel* list = receivedList_->list();
    const auto tell = [this] { emit unseenCountChanged(unseenCount()); };
    connect(list, &QAbstractItemModel::rowsInserted, this, tell);
    connect(list, &QAbstractItemModel::rowsRemoved, this, tell);
    connect(list, &QAbstractItemModel::modelReset, this, tell);
    connect(list, &QAbstractItemModel::dataChanged, this, tell);
}
