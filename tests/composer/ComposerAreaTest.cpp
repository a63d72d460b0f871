/*
 * Drives the composer window with simulated keys, clicks and drops, then reads the outcome back
 * from its widgets. The fixture supplies the window as `form` and a `fake` that counts beeps,
 * records questions and answers them from a queue the test fills beforehand. Much of it concerns
 * one rule: the text, the address, the settings and the mode decide which buttons are enabled.
 * That rule runs on typing and on a mode switch but not on a settings change, so the order of
 * steps matters.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/composer/ComposerWindows.h"
#include "ui/Look.h"

namespace {

// The members stand in the order of the five digits in each row of the case table, so {1, 1, 1, 0,
// 0} means send, list and book enabled, sendToList and reset disabled. Reordering them changes the
// meaning of the rows without a compile error.
struct ButtonStates {
    bool send, list, book, sendToList, reset;
    bool operator==(const ButtonStates&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ButtonStates; without it a failed comparison prints raw bytes instead of named states.
std::ostream& operator<<(std::ostream& out, const ButtonStates& s) {
    return out << "send " << s.send << " list " << s.list << " book " << s.book << " sendToList "
               << s.sendToList << " reset " << s.reset;
}

}  // namespace

using ComposerArea = ComposerWindows;

// The send, list and book buttons start disabled because the fields are empty, and the recipients
// list because the window opens in the mode for one recipient.
TEST_F(ComposerArea, ControlsStartWithTheirCaptionsHelpAndStates) {
    struct Control {
        const char* name;
        QString caption;
        int help;
        bool enabled;
    };
    const Control controls[] = {
        {"velkinText", "", 11, true},
        {"urgentBox", "Urgent", 12, true},
        {"hideRecipientsBox", "Hide Recipients (BCC)", 13, true},
        {"hideSignatureBox", "Hide sig", 0, true},
        {"uniqueRecipientButton", "Unique Recipient", 14, true},
        {"addressField", "", 15, true},
        {"sendButton", "> &Send", 19, false},
        {"addToListButton", "> &List", 20, false},
        {"addToBookButton", "> &Book", 21, false},
        {"manyRecipientsButton", "Many Recipients", 16, true},
        {"recipientsList", "", 17, false},
        {"sendToListButton", "> Send to lis&t", 19, false},
        {"resetButton", "&Reset", 22, false},
    };
    for (const Control& c : controls) {
        auto* widget = form->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        // The cast gives null for the fields and the list, so their empty caption is not compared.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), c.caption) << c.name;
        }
        EXPECT_EQ(look::helpContext(widget), c.help) << c.name;
        EXPECT_EQ(widget->isEnabled(), c.enabled) << c.name;
    }
    EXPECT_TRUE(control<QRadioButton>(form, "uniqueRecipientButton")->isChecked());
    EXPECT_FALSE(control<QRadioButton>(form, "manyRecipientsButton")->isChecked());
    for (QCheckBox* option :
         {control<QCheckBox>(form, "urgentBox"), control<QCheckBox>(form, "hideRecipientsBox"),
          control<QCheckBox>(form, "hideSignatureBox")})
        EXPECT_FALSE(option->isChecked());
    EXPECT_TRUE(control<QListWidget>(form, "recipientsList")->isSortingEnabled());
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->accessibleName(),
              QStringLiteral("Velkin text ( = email subject )"));
}

// Walks Qt's focus chain instead of pressing Tab, so stops that are disabled at the start, such as
// the recipients list and the send button, are covered as well.
TEST_F(ComposerArea, FocusStartsInTheTextAndTabReachesTheFrameButtonsLast) {
    form->show();
    ASSERT_EQ(form->focusWidget(), control<QLineEdit>(form, "velkinText"));

    // Every tab stop of the window once, from the velkin text round to it again.
    const QStringList expected = {
        "velkinText",        "addressField",          "recipientsList",       "bookList",
        "groupsTree",        "uniqueRecipientButton", "manyRecipientsButton", "urgentBox",
        "hideRecipientsBox", "hideSignatureBox",      "sendButton",           "addToListButton",
        "addToBookButton",   "sendToListButton",      "resetButton",          "settingsButton",
        "helpButton",        "aboutButton",           "quitButton",           "getVelkinsButton",
        "addGroupButton",    "updateGroupButton"};
    QStringList order;
    QWidget* widget = form->focusWidget();
    // The chain is a ring, so the walk ends on meeting its first widget again. The size bound ends
    // it at 23 names against the 22 expected, and the surplus name then fails the comparison.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form->focusWidget() && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
}

// The enabling rule and the mode switch, state by state.
TEST_F(ComposerArea, ButtonsFollowTheTextTheAddressTheSettingsAndTheMode) {
    struct Case {
        const char* name;
        QString sender, smtp, text, address;
        bool many;
        int listed;
        ButtonStates expected;
    };
    const QString me = "alice@velkin.test";
    const QString smtp = "127.0.0.1";
    // The first at sign decides, and something must follow it: "bob@" fails, "bob@velkin@" passes
    // because text follows the first one, and "@velkin" passes because nothing is asked of the
    // part before it. A sender of one blank counts as filled in. With many recipients, sending is
    // enabled even for an empty list, while reset needs an entry but neither sender nor server.
    const Case cases[] = {
        {"all there", me, smtp, "hi", "bob@velkin.test", false, 0, {1, 1, 1, 0, 0}},
        {"no text", me, smtp, "", "bob@velkin.test", false, 0, {0, 1, 1, 0, 0}},
        {"at sign last", me, smtp, "hi", "bob@", false, 0, {0, 0, 0, 0, 0}},
        {"no at sign", me, smtp, "hi", "bob", false, 0, {0, 0, 0, 0, 0}},
        {"at sign first", me, smtp, "hi", "@velkin", false, 0, {1, 1, 1, 0, 0}},
        {"second at sign last", me, smtp, "hi", "bob@velkin@", false, 0, {1, 1, 1, 0, 0}},
        {"blank sender", " ", smtp, "hi", "bob@velkin.test", false, 0, {1, 1, 1, 0, 0}},
        {"no sender", "", smtp, "hi", "bob@velkin.test", false, 0, {0, 0, 0, 0, 0}},
        {"no SMTP server", me, "", "hi", "bob@velkin.test", false, 0, {0, 0, 0, 0, 0}},
        {"many, empty list", me, smtp, "hi", "bob@velkin.test", true, 0, {0, 0, 0, 1, 0}},
        {"many, listed", me, smtp, "hi", "bob@velkin.test", true, 2, {0, 0, 0, 1, 1}},
        {"many, no server", me, "", "hi", "bob@velkin.test", true, 2, {0, 0, 0, 0, 1}},
        {"many, no sender", "", smtp, "", "", true, 1, {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one window, so each starts in the mode for one recipient, whatever the
        // row before it left.
        switchTo(control<QRadioButton>(form, "uniqueRecipientButton"));
        control<QListWidget>(form, "recipientsList")->clear();
        for (int i = 0; i < c.listed; ++i)
            control<QListWidget>(form, "recipientsList")->addItem(QString("r%1@x.test").arg(i));
        setSettings(c.sender, c.smtp);
        control<QLineEdit>(form, "velkinText")->setText(c.text);
        control<QLineEdit>(form, "addressField")->setText(c.address);
        form->applyEnablingRule();  // settings changes alone re-run nothing
        // The switch to many comes last, so the expected states are those the switch itself must
        // produce from the text, address and settings already in place.
        if (c.many) switchTo(control<QRadioButton>(form, "manyRecipientsButton"));

        // The outer parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments.
        EXPECT_EQ((ButtonStates{control<QPushButton>(form, "sendButton")->isEnabled(),
                                control<QPushButton>(form, "addToListButton")->isEnabled(),
                                control<QPushButton>(form, "addToBookButton")->isEnabled(),
                                control<QPushButton>(form, "sendToListButton")->isEnabled(),
                                control<QPushButton>(form, "resetButton")->isEnabled()}),
                  c.expected);
        EXPECT_EQ(control<QLineEdit>(form, "addressField")->isEnabled(), !c.many);
        EXPECT_EQ(control<QListWidget>(form, "recipientsList")->isEnabled(), c.many);
        // The switch keeps the address and the list as they were.
        EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), c.address);
        EXPECT_EQ(control<QListWidget>(form, "recipientsList")->count(), c.listed);
    }
}

TEST_F(ComposerArea, TypingRunsTheRuleAndSettingsChangesWaitForTheNextSwitch) {
    QTest::keyClicks(control<QLineEdit>(form, "velkinText"), "hi");
    QTest::keyClicks(control<QLineEdit>(form, "addressField"), "bob@");
    EXPECT_FALSE(control<QPushButton>(form, "sendButton")->isEnabled());
    // One more character turns "bob@" into "bob@x", which has text after the at sign, and the
    // keystroke alone enables the button.
    QTest::keyClicks(control<QLineEdit>(form, "addressField"), "x");
    EXPECT_TRUE(control<QPushButton>(form, "sendButton")->isEnabled());

    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    EXPECT_TRUE(control<QPushButton>(form, "sendToListButton")->isEnabled());
    // Without a server the rule would disable the button, yet it stays enabled until the mode
    // changes, because editing the settings does not run the rule.
    control<QLineEdit>(settingsDialog(), "smtpServerField")->clear();
    EXPECT_TRUE(control<QPushButton>(form, "sendToListButton")->isEnabled());
    switchTo(control<QRadioButton>(form, "uniqueRecipientButton"));
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    EXPECT_FALSE(control<QPushButton>(form, "sendToListButton")->isEnabled());
}

TEST_F(ComposerArea, ModeSwitchPaintsTheEnabledFieldCreamAndTheOtherMaroon) {
    const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    // Before the first switch the address field is tan, not cream; it turns cream only on coming
    // back from the mode for many.
    EXPECT_EQ(base(control<QLineEdit>(form, "addressField")), look::kTan);
    EXPECT_EQ(base(control<QListWidget>(form, "recipientsList")), look::kMaroon);
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    EXPECT_EQ(base(control<QLineEdit>(form, "addressField")), look::kMaroon);
    EXPECT_EQ(base(control<QListWidget>(form, "recipientsList")), look::kCream);
    switchTo(control<QRadioButton>(form, "uniqueRecipientButton"));
    EXPECT_EQ(base(control<QLineEdit>(form, "addressField")), look::kCream);
    EXPECT_EQ(base(control<QListWidget>(form, "recipientsList")), look::kMaroon);
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->palette().color(QPalette::Text),
              look::kMaroon);
    EXPECT_TRUE(control<QLineEdit>(form, "velkinText")->font().bold());
}

// The limit is 100 characters for what the user types or pastes, while setText from the program
// goes past it. A plain maxLength on the field would also cut the program's text.
TEST_F(ComposerArea, VelkinTextLimitAppliesToTypingOnly) {
    const QString ninetyEight(98, QLatin1Char('a'));
    // 98 characters leave room for two, so "bc" goes in and "def" is dropped.
    QTest::keyClicks(control<QLineEdit>(form, "velkinText"), ninetyEight + "bcdef");
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->text(), ninetyEight + "bc");

    // A paste keeps what fits.
    control<QLineEdit>(form, "velkinText")->setText(ninetyEight);
    control<QLineEdit>(form, "velkinText")->end(false);
    QApplication::clipboard()->setText(QStringLiteral("xyz"));
    control<QLineEdit>(form, "velkinText")->paste();
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->text(), ninetyEight + "xy");

    // A paste over a selection of a full text keeps what fits of it in the selection's place.
    const QString full = QString(40, u'a') + QString(20, u'b') + QString(40, u'c');
    control<QLineEdit>(form, "velkinText")->setText(full);
    // Selects the 20 b's. Replacing them leaves 80 characters, so 20 of the 30 on the clipboard
    // fit and the text is back at 100.
    control<QLineEdit>(form, "velkinText")->setSelection(40, 20);
    QApplication::clipboard()->setText(QStringLiteral("0123456789abcdefghijKLMNOPQRST"));
    control<QLineEdit>(form, "velkinText")->paste();
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->text(),
              QString(40, u'a') + "0123456789abcdefghij" + QString(40, u'c'));

    // The program's text is never cut; the user can shorten it but not lengthen it.
    const QString reply = QStringLiteral("Re: ") + QString(140, QLatin1Char('r'));
    control<QLineEdit>(form, "velkinText")->clear();
    control<QLineEdit>(form, "velkinText")->setText(reply);
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->text(), reply);
    QTest::keyClicks(control<QLineEdit>(form, "velkinText"), "z");
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->text(), reply);
    // Deleting works above the limit: 144 characters become 143, still more than 100.
    QTest::keyClick(control<QLineEdit>(form, "velkinText"), Qt::Key_Backspace);
    EXPECT_EQ(control<QLineEdit>(form, "velkinText")->text(), reply.chopped(1));
}

TEST_F(ComposerArea, ListButtonAddsWithoutDuplicatesAndAlwaysEmptiesTheField) {
    struct Step {
        QString typed;
        int beepsAfter;
    };
    // Addresses are compared exactly: the capital in "Bob" and the leading blank make new entries,
    // and only the fourth step repeats an earlier one. The beep counts are running totals, so the
    // last step still expects 1.
    const Step steps[] = {
        {"bob@velkin.test", 0}, {"Bob@velkin.test", 0},   {" bob@velkin.test", 0},
        {"bob@velkin.test", 1}, {"alice@velkin.test", 1},
    };
    control<QLineEdit>(form, "velkinText")->setText("hi");
    for (const Step& step : steps) {
        control<QLineEdit>(form, "addressField")->setText(step.typed);
        QTest::mouseClick(control<QPushButton>(form, "addToListButton"), Qt::LeftButton);
        EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), QString())
            << step.typed.toStdString();
        EXPECT_EQ(fake.beeps, step.beepsAfter) << step.typed.toStdString();
    }
    QStringList expected = {"bob@velkin.test", "Bob@velkin.test", " bob@velkin.test",
                            "alice@velkin.test"};
    QStringList listed = entries(control<QListWidget>(form, "recipientsList"));
    EXPECT_EQ(listed.size(), expected.size());
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    // Emptying the field leaves "> &List" disabled again.
    EXPECT_FALSE(control<QPushButton>(form, "addToListButton")->isEnabled());
}

TEST_F(ComposerArea, ResetAsksAndKeepsTheListOnNo) {
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    QTest::mouseClick(control<QPushButton>(form, "resetButton"),
                      Qt::LeftButton);  // disabled: nothing
    form->resetRecipients();            // empty list: no question
    EXPECT_TRUE(fake.confirmations.isEmpty());

    // A drop also runs the code that enables the reset button. It takes the current row of the
    // source list, hence the loop over the rows.
    QListWidget entriesToDrop;
    entriesToDrop.addItems({"a@x.test", "b@x.test"});
    for (int row : {0, 1}) {
        entriesToDrop.setCurrentRow(row);
        form->dropOnRecipients(&entriesToDrop);
    }
    fake.confirmAnswers = {false, true};
    QTest::mouseClick(control<QPushButton>(form, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(control<QListWidget>(form, "recipientsList")->count(), 2);
    EXPECT_TRUE(control<QPushButton>(form, "resetButton")->isEnabled());
    QTest::mouseClick(control<QPushButton>(form, "resetButton"), Qt::LeftButton);
    EXPECT_EQ(control<QListWidget>(form, "recipientsList")->count(), 0);
    EXPECT_FALSE(control<QPushButton>(form, "resetButton")->isEnabled());
    EXPECT_EQ(fake.confirmations, QStringList({"Clear all list ?", "Clear all list ?"}));
}

TEST_F(ComposerArea, DeleteKeyRemovesTheCurrentEntryAfterAsking) {
    for (QListWidget* list :
         {control<QListWidget>(form, "recipientsList"), control<QListWidget>(form, "bookList")}) {
        SCOPED_TRACE(list->objectName().toStdString());
        // The recipients list starts disabled, and a disabled widget does not handle keys.
        list->setEnabled(true);
        list->addItems({"a@x.test", "b@x.test", "c@x.test"});
        list->setCurrentRow(1);
        fake.confirmAnswers = {false, true};
        // `fake` serves both passes of the loop, so the questions of the first list are dropped
        // before counting those of the second.
        fake.confirmations.clear();
        // The key is sent as a release with no press before it: the lists act on the release.
        QTest::keyRelease(list, Qt::Key_Delete);
        EXPECT_EQ(entries(list), QStringList({"a@x.test", "b@x.test", "c@x.test"}));
        // Shift held down makes no difference, and the yes removes row 1, the current one, leaving
        // a and c.
        QTest::keyRelease(list, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(entries(list), QStringList({"a@x.test", "c@x.test"}));
        EXPECT_EQ(fake.confirmations, QStringList({"Delete ?", "Delete ?"}));

        list->setCurrentRow(-1);
        QTest::keyRelease(list, Qt::Key_Delete);
        EXPECT_EQ(fake.confirmations.size(), 2) << "no current entry, no question";
        // Clear makes row 0 current while taking away the selection. Being current is not enough:
        // the entry must be selected too before the question is asked.
        list->setCurrentRow(0, QItemSelectionModel::Clear);
        QTest::keyRelease(list, Qt::Key_Delete);
        EXPECT_EQ(fake.confirmations.size(), 2) << "a current entry nothing selects stays";
        EXPECT_EQ(list->count(), 2);
    }
}

TEST_F(ComposerArea, DropsTakeTheBookEntryOrTheGroup) {
    auto* book = control<QListWidget>(form, "bookList");
    book->addItems({"bob@velkin.test", "carol@velkin.test"});
    auto* other = new QListWidget(form);
    other->addItem("other@velkin.test");
    other->setCurrentRow(0);

    // What may be dropped where.
    EXPECT_TRUE(form->takesDropOnAddress(book));
    // A list other than the book is accepted as a source, yet dropping it on the address field
    // below changes nothing.
    EXPECT_TRUE(form->takesDropOnAddress(other));
    EXPECT_FALSE(form->takesDropOnAddress(control<GroupTree>(form, "groupsTree")));
    EXPECT_FALSE(form->takesDropOnAddress(control<QLineEdit>(form, "addressField")));
    EXPECT_FALSE(form->takesDropOnAddress(nullptr));

    // On the address field only the book counts.
    book->setCurrentRow(-1);
    form->dropOnAddress(book);
    EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), QString());
    book->setCurrentRow(0);
    form->dropOnAddress(other);
    EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), QString());
    // The text is set first so that the address is the last thing missing: the drop must fill it
    // and also run the rule that enables the send button.
    control<QLineEdit>(form, "velkinText")->setText("hi");
    form->dropOnAddress(book);
    EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), QStringLiteral("bob@velkin.test"));
    EXPECT_TRUE(control<QPushButton>(form, "sendButton")->isEnabled());

    // On the recipients list: the book's entry once, then a beep.
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    form->dropOnRecipients(book);
    EXPECT_TRUE(control<QPushButton>(form, "resetButton")->isEnabled());
    form->dropOnRecipients(book);
    EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")),
              QStringList({"bob@velkin.test"}));
    EXPECT_EQ(fake.beeps, 1);
    // Unlike the address field, the recipients list takes the current entry of a list that is not
    // the book.
    form->dropOnRecipients(other);
    EXPECT_EQ(control<QListWidget>(form, "recipientsList")->count(), 2);
}

// A group stands for its members: the two addresses under it are added and the name "friends" is
// not.
TEST_F(ComposerArea, DropFromTheGroupsTreeExpandsTheSelectedGroup) {
    auto* group =
        new QTreeWidgetItem(control<GroupTree>(form, "groupsTree"), {QStringLiteral("friends")});
    new QTreeWidgetItem(group, {QStringLiteral("bob@velkin.test")});
    new QTreeWidgetItem(group, {QStringLiteral("carol@velkin.test")});
    control<GroupTree>(form, "groupsTree")->setCurrentItem(group);
    group->setSelected(true);
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));

    form->dropOnRecipients(control<GroupTree>(form, "groupsTree"));

    EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")),
              QStringList({"bob@velkin.test", "carol@velkin.test"}));
    EXPECT_TRUE(control<QPushButton>(form, "resetButton")->isEnabled());
}

// Guards against work for each key that grows with the recipients list, as the rule runs while the
// two fields are typed in.
TEST_F(ComposerArea, TypingStaysInstantWithTenThousandRecipients) {
    QStringList many;
    for (int i = 0; i < 10'000; ++i) many << QStringLiteral("user%1@velkin.test").arg(i);
    control<QListWidget>(form, "recipientsList")->addItems(many);
    form->show();
    // Lets the first layout and painting finish before the clock starts.
    QApplication::processEvents();
    setSettings(QStringLiteral("alice@velkin.test"), QStringLiteral("127.0.0.1"));

    const QString typed = QStringLiteral("someone.with.a.long.name@velkin.test");
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(control<QLineEdit>(form, "addressField"), typed);
    QTest::keyClicks(control<QLineEdit>(form, "velkinText"), typed);
    QApplication::processEvents();
    // The 36 characters go into two fields, which makes 72 keys; the bound of 5 ms each allows 360
    // ms for the whole.
    const double perKeyMs = double(clock.elapsed()) / (2 * typed.size());
    EXPECT_LT(perKeyMs, 5.0);
    EXPECT_TRUE(control<QPushButton>(form, "sendButton")->isEnabled());
}

// A reply while a send keeps the composer disabled: the mode still changes, and the buttons
// follow the mode once the send is over.
TEST_F(ComposerArea, ReplyDuringASendSwitchesToOneRecipient) {
    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    // Disabling the form stands in for the running send. Clicks on its radio buttons would have no
    // effect now, so startReply() has to change the mode without them.
    form->setEnabled(false);
    form->startReply(QStringLiteral("bob@velkin.test"), QStringLiteral("Re: hi"));
    EXPECT_TRUE(control<QRadioButton>(form, "uniqueRecipientButton")->isChecked());
    // Enabling the form gives back only the children that were not disabled on their own account,
    // so these checks show whether the reply set their states while the form was disabled.
    form->setEnabled(true);
    EXPECT_TRUE(control<QLineEdit>(form, "addressField")->isEnabled());
    EXPECT_FALSE(control<QListWidget>(form, "recipientsList")->isEnabled());
    for (const char* button : {"sendButton", "addToListButton", "addToBookButton"})
        EXPECT_TRUE(control<QPushButton>(form, button)->isEnabled()) << button;
    EXPECT_EQ(control<QLineEdit>(form, "addressField")->palette().color(QPalette::Base),
              look::kCream);
}

// Below the last entry of the book or the groups, a double-click takes the current entry.
TEST_F(ComposerArea, DoubleClickOnTheBlankAreaTakesTheCurrentEntry) {
    form->show();  // the book and the tree get their sizes from their panel's layout
    auto* book = control<QListWidget>(form, "bookList");
    book->addItems({"bob@velkin.test", "carol@velkin.test"});
    book->setCurrentRow(1);
    // The point lies 4 pixels from the left and bottom edges of the viewport; the assertion
    // confirms that no entry is there to be hit instead.
    const QPoint belowBook(4, book->viewport()->height() - 4);
    ASSERT_EQ(book->itemAt(belowBook), nullptr);
    QTest::mouseDClick(book->viewport(), Qt::LeftButton, {}, belowBook);
    EXPECT_EQ(control<QLineEdit>(form, "addressField")->text(), "carol@velkin.test");

    switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    auto* tree = control<GroupTree>(form, "groupsTree");
    auto* group = new QTreeWidgetItem(tree, {QStringLiteral("friends")});
    new QTreeWidgetItem(group, {QStringLiteral("dave@velkin.test")});
    tree->setCurrentItem(group);
    const QPoint belowTree(4, tree->viewport()->height() - 4);
    ASSERT_EQ(tree->itemAt(belowTree), nullptr);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, belowTree);
    EXPECT_EQ(entries(control<QListWidget>(form, "recipientsList")),
              QStringList({"dave@velkin.test"}));
}
