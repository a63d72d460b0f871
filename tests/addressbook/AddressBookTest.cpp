#include <QListWidget>
#include <QPushButton>

#include "tests/addressbook/ComposerFixture.h"
#include "tests/addressbook/QtPrinters.h"

namespace {

using AddressBookTest = ComposerFixture;

TEST_F(AddressBookTest, ReadsAnyLineEndsShowsSortedAndWritesTheShownOrderWithCrLf) {
    struct Case {
        const char* what;
        QByteArray file;
        QStringList shown;
        QByteArray written;
        bool fullyRead = true;  // else the load shows what it read, then throws
    };
    const QList<Case> cases = {
        {"zero bytes", "", {}, ""},
        {"CR LF", "b@x\r\na@x\r\n", {"a@x", "b@x"}, "a@x\r\nb@x\r\n"},
        {"LF, no final break", "b@x\na@x", {"a@x", "b@x"}, "a@x\r\nb@x\r\n"},
        {"CR only", "b@x\ra@x\r", {"a@x", "b@x"}, "a@x\r\nb@x\r\n"},
        {"LF CR is two breaks", "b@x\n\ra@x\n", {"", "a@x", "b@x"}, "\r\na@x\r\nb@x\r\n"},
        {"blank line and duplicates shown as they are",
         "c@x\r\n\r\nc@x\r\n",
         {"", "c@x", "c@x"},
         "\r\nc@x\r\nc@x\r\n"},
        {"NUL ends the text",
         QByteArray("a@x\r\nb@x\0c@x\r\n", 15),
         {"a@x", "b@x"},
         "a@x\r\nb@x\r\n",
         false},
    };
    for (const Case& c : cases) {
        form->lbCourriels->addItem("left from before@x");
        writeFile(bookPath(), c.file);
        if (c.fullyRead)
            EXPECT_NO_THROW(form->loadAddressBook(bookPath())) << c.what;
        else
            EXPECT_THROW(form->loadAddressBook(bookPath()), std::runtime_error) << c.what;
        EXPECT_EQ(entries(form->lbCourriels), c.shown) << c.what;
        form->saveAddressBook(bookPath());
        EXPECT_EQ(readFile(bookPath()), c.written) << c.what;
    }
}

TEST_F(AddressBookTest, AMissingFileIsAnEmptyBookAnUnreadableOneThrowsNamingIt) {
    form->lbCourriels->addItem("a@x");
    EXPECT_NO_THROW(form->loadAddressBook(bookPath()));
    EXPECT_EQ(form->lbCourriels->count(), 0);

    ASSERT_TRUE(QDir(folder.path()).mkdir(appinfo::kAddressBookFileName));
    try {
        form->loadAddressBook(bookPath());
        ADD_FAILURE() << "a folder read as a book";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromStdString(error.what()).startsWith(bookPath())) << error.what();
    }
}

TEST_F(AddressBookTest, BookButtonAddsOnceAndAlwaysWritesTheBook) {
    struct Case {
        const char* what;
        QString typed;
        QStringList shown;
        int beeps;
    };
    const QList<Case> cases = {
        {"new address", "b@x", {"a@x", "b@x"}, 0},
        {"already there", "a@x", {"a@x"}, 1},
        {"differs by case", "A@x", {"A@x", "a@x"}, 0},
        {"differs by a leading blank", " a@x", {" a@x", "a@x"}, 0},
    };
    for (const Case& c : cases) {
        fake.beeps = 0;
        form->lbCourriels->clear();
        form->lbCourriels->addItem("a@x");
        QFile::remove(bookPath());
        form->AdrVelkin->setText(c.typed);
        form->sbCarnetAdrClick();

        EXPECT_EQ(entries(form->lbCourriels), c.shown) << c.what;
        EXPECT_EQ(fake.beeps, c.beeps) << c.what;
        EXPECT_EQ(readFile(bookPath()), c.shown.join("\r\n") + "\r\n") << c.what;
        EXPECT_EQ(form->AdrVelkin->text(), c.typed) << c.what;
        EXPECT_TRUE(fake.messages.isEmpty()) << c.what;
    }
}

TEST_F(AddressBookTest, AFailedWriteWarnsAndKeepsTheEntry) {
    makeDataFilesUnwritable();
    form->AdrVelkin->setText("a@x");
    form->sbCarnetAdrClick();

    EXPECT_EQ(fake.messages, QStringList{"Warning : Adress book\ncouldn't be saved !"});
    EXPECT_EQ(entries(form->lbCourriels), QStringList{"a@x"});
}

TEST_F(AddressBookTest, DoubleClickHandsTheEntryToTheAddressFieldOrTheRecipients) {
    struct Case {
        const char* what;
        bool many;
        QStringList recipientsBefore;
        QString address;
        QStringList recipients;
        int beeps;
    };
    const QList<Case> cases = {
        {"unique: into the address field", false, {}, "b@x", {}, 0},
        {"many: into the recipients", true, {"a@x"}, "typed@x", {"a@x", "b@x"}, 0},
        {"many: already a recipient", true, {"b@x"}, "typed@x", {"b@x"}, 1},
    };
    for (const Case& c : cases) {
        fake.beeps = 0;
        setManyRecipients(false);
        form->AdrVelkin->setText("typed@x");
        form->lbDestin->clear();
        form->lbDestin->addItems(c.recipientsBefore);
        form->lbCourriels->clear();
        form->lbCourriels->addItems({"a@x", "b@x", "c@x"});
        setManyRecipients(c.many);
        QListWidgetItem* entry = form->lbCourriels->item(1);
        form->lbCourriels->setCurrentItem(entry);
        emit form->lbCourriels->itemDoubleClicked(entry);

        EXPECT_EQ(form->AdrVelkin->text(), c.address) << c.what;
        EXPECT_EQ(entries(form->lbDestin), c.recipients) << c.what;
        EXPECT_EQ(fake.beeps, c.beeps) << c.what;
        EXPECT_EQ(form->sbInitDestin->isEnabled(), c.many) << c.what;
    }
}

TEST_F(AddressBookTest, DoubleClickOnAnEmptyBookDoesNothing) {
    setManyRecipients(true);
    form->lbCourrielsDblClick();
    EXPECT_EQ(form->lbDestin->count(), 0);
    EXPECT_FALSE(form->sbInitDestin->isEnabled());
}

TEST_F(AddressBookTest, DropsOfTheCurrentEntry) {
    form->lbCourriels->addItems({"a@x", "b@x"});
    form->lbCourriels->setCurrentRow(1);

    form->AdrVelkinDragDrop(form->lbCourriels);
    EXPECT_EQ(form->AdrVelkin->text(), "b@x");

    setManyRecipients(true);
    form->lbDestinDragDrop(form->lbCourriels);
    form->lbDestinDragDrop(form->lbCourriels);
    EXPECT_EQ(entries(form->lbDestin), QStringList{"b@x"});
    EXPECT_EQ(fake.beeps, 1);
    EXPECT_TRUE(form->sbInitDestin->isEnabled());
}

// A drop that accepted a move would make the view delete what was dragged out of it.
TEST_F(AddressBookTest, BookAndGroupsOnlyLetCopiesBeDraggedOut) {
    EXPECT_EQ(form->lbCourriels->model()->supportedDragActions(), Qt::CopyAction);
    EXPECT_EQ(form->lbGroupes->model()->supportedDragActions(), Qt::CopyAction);
    EXPECT_TRUE(form->lbCourriels->dragEnabled());
    EXPECT_TRUE(form->lbGroupes->dragEnabled());
    EXPECT_FALSE(form->lbCourriels->viewport()->acceptDrops());
}

}  // namespace
