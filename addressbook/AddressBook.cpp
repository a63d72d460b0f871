/*
 * Builds the composer's address book area and keeps its list in step with a data file. Loading
 * replaces the list with the file's lines, a click adds the address in AdrVelkin and rewrites the
 * whole file, and a double-click hands an entry to AdrVelkin or lbDestin. Load and save throw on
 * failure; the click handler turns a failed save into a message. The list widget holds the book,
 * so the area must be built before anything else here runs.
 */
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "addressbook/BookList.h"
#include "addressbook/DataFileError.h"
#include "addressbook/GroupsPanel.h"
#include "addressbook/LineText.h"
#include "app/AppInfo.h"
#include "app/Look.h"
#include "app/Paths.h"
#include "app/Platform.h"
#include "app/SafeFile.h"
#include "composer/Unit1en.h"

void TForm1en::buildAddressBookArea(QWidget* area) {
    lbCourriels = new BookList(area);
    lbCourriels->setObjectName(QStringLiteral("lbCourriels"));
    look::setFieldBackground(lbCourriels, look::kMaroon);
    look::setHelpContext(lbCourriels, 23);
    connect(lbCourriels, &QListWidget::itemDoubleClicked, this, &TForm1en::lbCourrielsDblClick);

    // No buddy, so the "&" shows as typed instead of marking an access key.
    QLabel* title = look::label(QStringLiteral("Adresses Book & groups"), area, nullptr, true);

    auto* book = new QVBoxLayout;
    book->addWidget(look::label(QStringLiteral("Book"), area, lbCourriels));
    book->addWidget(lbCourriels, 1);

    auto* lists = new QHBoxLayout;
    lists->addLayout(book, 1);
    lists->addLayout(buildGroupsPanel(this, area), 1);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(title);
    layout->addLayout(lists, 1);
}

// The list changes before the save is tried, so a failed or barred save leaves the address on
// screen.
void TForm1en::sbCarnetAdrClick() {
    AjoutSansDoublon(lbCourriels, AdrVelkin->text());
    const QString path = paths::dataFilePath(CheminIni, appinfo::kAddressBookFileName);
    // A file that could not be read at start, nor kept aside, is never overwritten.
    bool saved = !dataFilesNotToOverwrite_.contains(path);
    try {
        if (saved) saveAddressBook(path);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved)
        platform().message(this, QStringLiteral("Warning : Adress book\ncouldn't be saved !"));
}

void TForm1en::lbCourrielsDblClick() {
    const QListWidgetItem* entry = lbCourriels->currentItem();
    if (!entry) return;
    // With chxMultiples checked the entry joins lbDestin; otherwise it replaces whatever AdrVelkin
    // holds.
    if (chxMultiples->isChecked()) {
        AjoutSansDoublon(lbDestin, entry->text());
        updateResetButton();
    } else {
        AdrVelkin->setText(entry->text());
    }
}

void TForm1en::loadAddressBook(const QString& path) {
    lbCourriels->clear();
    QFile file(path);
    // A missing file means an empty book, not a failure; the list is already cleared.
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) throw fileError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    lbCourriels->addItems(readLineText(bytes));
    // readAll() reports no failure itself, so the file's error state is checked after the entries
    // that did arrive are shown.
    if (file.error() != QFileDevice::NoError) throw fileError(path, file.errorString());
    // The entries read stay; the file is not fully read and must not be overwritten.
    if (const QString unread = unreadLineTextPart(bytes); !unread.isEmpty())
        throw fileError(path, unread);
}

void TForm1en::saveAddressBook(const QString& path) {
    QStringList entries;
    // BookList sorts itself, so the entries are written in sorted order, not in the order they
    // were added.
    for (int i = 0; i < lbCourriels->count(); ++i) entries << lbCourriels->item(i)->text();
    const QString failure = writeFileSafely(path, writeLineText(entries));
    if (!failure.isEmpty()) throw fileError(path, failure);
}
