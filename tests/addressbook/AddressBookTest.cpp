/*
 * Drives the composer window's address book through its controls and compares the list's entries,
 * the book file's bytes and the beeps and messages the fake platform recorded. A test seeds the
 * list or the file, then calls the load, save, add or drop method or double-clicks an entry. The
 * cases of a table share one window, so the loops set up again whatever a case depends on.
 * Together the tests pin down that a book is shown sorted, written in the order shown, and
 * compared exactly when an address is added.
 */
#include <QListWidget>
#include <QPushButton>

#include "tests/addressbook/ComposerFixture.h"
#include "tests/core/TextNodePrinter.h"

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
    // A final break adds no entry, so "b@x\na@x" and the same text with a break at the end give
    // the same list. In the LF CR case LF ends b@x and CR then ends an empty line, hence the entry
    // "" that sorts first and is written as a bare CR LF. The NUL case passes a length because a
    // QByteArray built from a char pointer alone would stop at the NUL and lose the c@x behind it.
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
        // An entry that is in no file shows that loading replaces the list, also when the load
        // ends in an exception.
        control<QListWidget>(form, "bookList")->addItem("left from before@x");
        writeFile(bookPath(), c.file);
        if (c.fullyRead)
            EXPECT_NO_THROW(form->addressBook()->loadBook(bookPath())) << c.what;
        else
            EXPECT_THROW(form->addressBook()->loadBook(bookPath()), std::runtime_error) << c.what;
        // Checked after a throwing load too: the entries before the NUL must be in the list by
        // then.
        EXPECT_EQ(entries(control<QListWidget>(form, "bookList")), c.shown) << c.what;
        // Saving takes the entries from the list, so the file gets the shown order and CR LF
        // whatever breaks it was read with.
        form->addressBook()->saveBook(bookPath());
        EXPECT_EQ(readFile(bookPath()), c.written) << c.what;
    }
}

TEST_F(AddressBookTest, AMissingFileIsAnEmptyBookAnUnreadableOneThrowsNamingIt) {
    control<QListWidget>(form, "bookList")->addItem("a@x");
    EXPECT_NO_THROW(form->addressBook()->loadBook(bookPath()));
    // The a@x put in above must be gone: a missing file still empties the list.
    EXPECT_EQ(control<QListWidget>(form, "bookList")->count(), 0);

    // A folder with the book's name exists but cannot be read as a file, which tells "unreadable"
    // apart from "missing".
    ASSERT_TRUE(QDir(dataDir.path()).mkdir(appinfo::kAddressBookFileName));
    try {
        form->addressBook()->loadBook(bookPath());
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
    // Addresses are compared character by character: "A@x" and " a@x" both count as new beside
    // "a@x" and sort before it. An exact repeat adds nothing and beeps once.
    const QList<Case> cases = {
        {"new address", "b@x", {"a@x", "b@x"}, 0},
        {"already there", "a@x", {"a@x"}, 1},
        {"differs by case", "A@x", {"A@x", "a@x"}, 0},
        {"differs by a leading blank", " a@x", {" a@x", "a@x"}, 0},
    };
    for (const Case& c : cases) {
        fake.beeps = 0;
        control<QListWidget>(form, "bookList")->clear();
        control<QListWidget>(form, "bookList")->addItem("a@x");
        // With the old file gone, the bytes read below can come only from this call, even for the
        // repeated address that leaves the list as it was.
        QFile::remove(bookPath());
        control<QLineEdit>(form, "addressField")->setText(c.typed);
        form->addAddressToBook();

        EXPECT_EQ(entries(control<QListWidget>(form, "bookList")), c.shown) << c.what;
        EXPECT_EQ(fake.beeps, c.beeps) << c.what;
        // The expected bytes follow the shown list: "a@x" and "b@x" give "a@x\r\nb@x\r\n", with a
        // break after the last entry too.
        EXPECT_EQ(readFile(bookPath()), c.shown.join("\r\n") + "\r\n") << c.what;
        EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), c.typed) << c.what;
        EXPECT_TRUE(fake.messages.isEmpty()) << c.what;
    }
}

TEST_F(AddressBookTest, AFailedWriteWarnsAndKeepsTheEntry) {
    makeDataFilesUnwritable();
    control<QLineEdit>(form, "addressField")->setText("a@x");
    form->addAddressToBook();

    EXPECT_EQ(fake.messages, QStringList{"Warning : Adress book\ncouldn't be saved !"});
    // The failed write does not take back the new entry, so a later save can still write it.
    EXPECT_EQ(entries(control<QListWidget>(form, "bookList")), QStringList{"a@x"});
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
        // Checking a radio button that is already checked emits no toggled signal. Starting from
        // the unique mode makes the switch further down a real change for the cases with many
        // recipients, made when the lists are already filled.
        setManyRecipients(false);
        control<QLineEdit>(form, "addressField")->setText("typed@x");
        control<QListWidget>(form, "recipientsList")->clear();
        control<QListWidget>(form, "recipientsList")->addItems(c.recipientsBefore);
        control<QListWidget>(form, "bookList")->clear();
        control<QListWidget>(form, "bookList")->addItems({"a@x", "b@x", "c@x"});
        setManyRecipients(c.many);
        QListWidgetItem* entry = control<QListWidget>(form, "bookList")->item(1);
        control<QListWidget>(form, "bookList")->setCurrentItem(entry);
        auto* book = control<QListWidget>(form, "bookList");
        // Item views get their mouse events through the viewport, and visualItemRect gives its
        // rectangle in the viewport's coordinates, so the click lands on b@x.
        QTest::mouseDClick(book->viewport(), Qt::LeftButton, {},
                           book->visualItemRect(entry).center());

        EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), c.address) << c.what;
        // In the last case b@x is already a recipient: the list keeps its single b@x and one beep
        // reports the refusal.
        EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")), c.recipients) << c.what;
        EXPECT_EQ(fake.beeps, c.beeps) << c.what;
        // Equals the mode here because both cases with many recipients end with at least one in
        // the list; an empty list leaves the button disabled, as the next test shows.
        EXPECT_EQ(control<QPushButton>(form, "resetButton")->isEnabled(), c.many) << c.what;
    }
}

TEST_F(AddressBookTest, DoubleClickOnAnEmptyBookDoesNothing) {
    setManyRecipients(true);
    // Without a position the click goes to the middle of the viewport, where an empty book has no
    // entry.
    QTest::mouseDClick(control<QListWidget>(form, "bookList")->viewport(), Qt::LeftButton);
    EXPECT_EQ(control<QListWidget>(form, "recipientsList")->count(), 0);
    EXPECT_FALSE(control<QPushButton>(form, "resetButton")->isEnabled());
}

TEST_F(AddressBookTest, DropsOfTheCurrentEntry) {
    control<QListWidget>(form, "bookList")->addItems({"a@x", "b@x"});
    control<QListWidget>(form, "bookList")->setCurrentRow(1);

    // The drop handlers are called directly with the source widget and take its current entry,
    // here row 1, b@x.
    form->dropOnAddress(control<QListWidget>(form, "bookList"));
    EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), "b@x");

    setManyRecipients(true);
    form->dropOnRecipients(control<QListWidget>(form, "bookList"));
    // The second drop of the same entry adds nothing and makes the single beep counted below; the
    // first one and the drop on the address field are silent.
    form->dropOnRecipients(control<QListWidget>(form, "bookList"));
    EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")), QStringList{"b@x"});
    EXPECT_EQ(fake.beeps, 1);
    EXPECT_TRUE(control<QPushButton>(form, "resetButton")->isEnabled());
}

// A drop that accepted a move would make the view delete what was dragged out of it.
TEST_F(AddressBookTest, BookAndGroupsOnlyLetCopiesBeDraggedOut) {
    EXPECT_EQ(control<QListWidget>(form, "bookList")->model()->supportedDragActions(),
              Qt::CopyAction);
    EXPECT_EQ(control<GroupTree>(form, "groupsTree")->model()->supportedDragActions(),
              Qt::CopyAction);
    EXPECT_TRUE(control<QListWidget>(form, "bookList")->dragEnabled());
    EXPECT_TRUE(control<GroupTree>(form, "groupsTree")->dragEnabled());
    // Drops on an item view arrive at its viewport, so that is the widget asked.
    EXPECT_FALSE(control<QListWidget>(form, "bookList")->viewport()->acceptDrops());
}

}  // namespace
