#include <QLineEdit>
#include <QRadioButton>

#include "app/Platform.h"
#include "composer/Unit1en.h"
#include "dialogs/Unit3en.h"
#include "reception/ReceivedEntry.h"
#include "reception/ReceivedListModel.h"
#include "reception/ReceivedListView.h"
#include "reception/Unit6en.h"

namespace {
constexpr int kHelpTopic = 9;
}

void TReceptionen::btRepondreClick() {
    const ReceivedListModel& list = *SelectionC->list();
    if (list.checkedCount() != 1) return;
    int row = 0;
    while (!list.isChecked(row)) ++row;
    const QString entry = list.text(row);

    // As a user's click would, so the composer's mode handler runs.
    if (!Form1en->chxUnique->isChecked()) Form1en->chxUnique->click();
    Form1en->AdrVelkin->setText(ExtraitChamp(entry, 1));
    // The received subject goes in whole: the composer limits typing, not the field.
    QLineEdit* text = Form1en->LibVelkin;
    text->setText(QStringLiteral("Re: ") + ExtraitChamp(entry, 3));
    // A composer busy sending cannot take the focus: the fields are filled all the same.
    if (!Form1en->isEnabled()) return;
    text->setFocus();
    text->selectAll();
    Form1en->raise();
    Form1en->activateWindow();
}

void TReceptionen::btToutClick() {
    SelectionC->list()->setAllChecked(true);
}

void TReceptionen::btRienClick() {
    SelectionC->list()->setAllChecked(false);
}

void TReceptionen::btSupprClick() {
    const int selected = SelectionC->selectedRow();
    SelectionC->selectRow(SelectionC->list()->removeChecked(selected));
}

void TReceptionen::SelectionCDblClick() {
    if (const int row = SelectionC->selectedRow(); row >= 0) SelectionC->list()->toggleChecked(row);
}

void TReceptionen::btFermetClick() {
    hide();
}

void TReceptionen::btQuitterClick() {
    Form1en->btQuitterClick();
}

void TReceptionen::SpeedButton1Click() {
    platform().execModal(Configen);
}

void TReceptionen::btAideClick() {
    platform().showHelp(kHelpTopic);
}
