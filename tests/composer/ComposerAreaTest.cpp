#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/composer/ComposerWindows.h"
#include "ui/Look.h"

namespace {

struct ButtonStates {
    bool send, list, book, sendToList, reset;
    bool operator==(const ButtonStates&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ButtonStates& s) {
    return out << "send " << s.send << " list " << s.list << " book " << s.book << " sendToList "
               << s.sendToList << " reset " << s.reset;
}

}  // namespace

using ComposerArea = ComposerWindows;

TEST_F(ComposerArea, ControlsStartWithTheirCaptionsHelpAndStates) {
    struct Control {
        const char* name;
        QString caption;
        int help;
        bool enabled;
    };
    const Control controls[] = {
        {"LibVelkin", "", 11, true},
        {"Urgent", "Urgent", 12, true},
        {"cache", "Hide Recipients (BCC)", 13, true},
        {"VireSignature", "Hide sig", 0, true},
        {"chxUnique", "Unique Recipient", 14, true},
        {"AdrVelkin", "", 15, true},
        {"sbEnvoiAdr", "> &Send", 19, false},
        {"sbListeAdr", "> &List", 20, false},
        {"sbCarnetAdr", "> &Book", 21, false},
        {"chxMultiples", "Many Recipients", 16, true},
        {"lbDestin", "", 17, false},
        {"sbEnvoiListe", "> Send to lis&t", 19, false},
        {"sbInitDestin", "&Reset", 22, false},
    };
    for (const Control& c : controls) {
        auto* widget = form->findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), c.caption) << c.name;
        }
        EXPECT_EQ(look::helpContext(widget), c.help) << c.name;
        EXPECT_EQ(widget->isEnabled(), c.enabled) << c.name;
    }
    EXPECT_TRUE(form->chxUnique->isChecked());
    EXPECT_FALSE(form->chxMultiples->isChecked());
    for (QCheckBox* option : {form->Urgent, form->cache, form->VireSignature})
        EXPECT_FALSE(option->isChecked());
    EXPECT_TRUE(form->lbDestin->isSortingEnabled());
    EXPECT_EQ(form->LibVelkin->accessibleName(), QStringLiteral("Velkin text ( = email subject )"));
}

TEST_F(ComposerArea, FocusMovesInTheComposersOrder) {
    const QStringList expected = {"LibVelkin", "AdrVelkin",    "lbDestin",     "lbCourriels",
                                  "lbGroupes", "chxUnique",    "chxMultiples", "Urgent",
                                  "cache",     "VireSignature"};
    QStringList order;
    QWidget* widget = form->LibVelkin;
    do {
        if (expected.contains(widget->objectName())) order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != form->LibVelkin);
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
        switchTo(form->chxUnique);
        form->lbDestin->clear();
        for (int i = 0; i < c.listed; ++i) form->lbDestin->addItem(QString("r%1@x.test").arg(i));
        setSettings(c.sender, c.smtp);
        form->LibVelkin->setText(c.text);
        form->AdrVelkin->setText(c.address);
        form->AdrVelkinChange();  // settings changes alone re-run nothing
        if (c.many) switchTo(form->chxMultiples);

        EXPECT_EQ((ButtonStates{form->sbEnvoiAdr->isEnabled(), form->sbListeAdr->isEnabled(),
                                form->sbCarnetAdr->isEnabled(), form->sbEnvoiListe->isEnabled(),
                                form->sbInitDestin->isEnabled()}),
                  c.expected);
        EXPECT_EQ(form->AdrVelkin->isEnabled(), !c.many);
        EXPECT_EQ(form->lbDestin->isEnabled(), c.many);
        // The switch keeps the address and the list as they were.
        EXPECT_EQ(form->AdrVelkin->text(), c.address);
        EXPECT_EQ(form->lbDestin->count(), c.listed);
    }
}

TEST_F(ComposerArea, TypingRunsTheRuleAndSettingsChangesWaitForTheNextSwitch) {
    QTest::keyClicks(form->LibVelkin, "hi");
    QTest::keyClicks(form->AdrVelkin, "bob@");
    EXPECT_FALSE(form->sbEnvoiAdr->isEnabled());
    QTest::keyClicks(form->AdrVelkin, "x");
    EXPECT_TRUE(form->sbEnvoiAdr->isEnabled());

    switchTo(form->chxMultiples);
    EXPECT_TRUE(form->sbEnvoiListe->isEnabled());
    Configen->AdrSMTP->clear();
    EXPECT_TRUE(form->sbEnvoiListe->isEnabled());
    switchTo(form->chxUnique);
    switchTo(form->chxMultiples);
    EXPECT_FALSE(form->sbEnvoiListe->isEnabled());
}

TEST_F(ComposerArea, ModeSwitchPaintsTheEnabledFieldCreamAndTheOtherMaroon) {
    const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    EXPECT_EQ(base(form->AdrVelkin), look::kTan);
    EXPECT_EQ(base(form->lbDestin), look::kMaroon);
    switchTo(form->chxMultiples);
    EXPECT_EQ(base(form->AdrVelkin), look::kMaroon);
    EXPECT_EQ(base(form->lbDestin), look::kCream);
    switchTo(form->chxUnique);
    EXPECT_EQ(base(form->AdrVelkin), look::kCream);
    EXPECT_EQ(base(form->lbDestin), look::kMaroon);
    EXPECT_EQ(form->LibVelkin->palette().color(QPalette::Text), look::kMaroon);
    EXPECT_TRUE(form->LibVelkin->font().bold());
}

TEST_F(ComposerArea, VelkinTextLimitAppliesToTypingOnly) {
    const QString ninetyEight(98, QLatin1Char('a'));
    QTest::keyClicks(form->LibVelkin, ninetyEight + "bcdef");
    EXPECT_EQ(form->LibVelkin->text(), ninetyEight + "bc");

    // A paste keeps what fits.
    form->LibVelkin->setText(ninetyEight);
    form->LibVelkin->end(false);
    QApplication::clipboard()->setText(QStringLiteral("xyz"));
    form->LibVelkin->paste();
    EXPECT_EQ(form->LibVelkin->text(), ninetyEight + "xy");

    // The program's text is never cut; the user can shorten it but not lengthen it.
    const QString reply = QStringLiteral("Re: ") + QString(140, QLatin1Char('r'));
    form->LibVelkin->clear();
    form->LibVelkin->setText(reply);
    EXPECT_EQ(form->LibVelkin->text(), reply);
    QTest::keyClicks(form->LibVelkin, "z");
    EXPECT_EQ(form->LibVelkin->text(), reply);
    QTest::keyClick(form->LibVelkin, Qt::Key_Backspace);
    EXPECT_EQ(form->LibVelkin->text(), reply.chopped(1));
}

TEST_F(ComposerArea, ListButtonAddsWithoutDuplicatesAndAlwaysEmptiesTheField) {
    struct Step {
        QString typed;
        int beepsAfter;
    };
    const Step steps[] = {
        {"bob@velkin.test", 0}, {"Bob@velkin.test", 0},   {" bob@velkin.test", 0},
        {"bob@velkin.test", 1}, {"alice@velkin.test", 1},
    };
    form->LibVelkin->setText("hi");
    for (const Step& step : steps) {
        form->AdrVelkin->setText(step.typed);
        QTest::mouseClick(form->sbListeAdr, Qt::LeftButton);
        EXPECT_EQ(form->AdrVelkin->text(), QString()) << step.typed.toStdString();
        EXPECT_EQ(fake.beeps, step.beepsAfter) << step.typed.toStdString();
    }
    QStringList expected = {"bob@velkin.test", "Bob@velkin.test", " bob@velkin.test",
                            "alice@velkin.test"};
    QStringList listed = entries(form->lbDestin);
    EXPECT_EQ(listed.size(), expected.size());
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    // Emptying the field leaves "> &List" disabled again.
    EXPECT_FALSE(form->sbListeAdr->isEnabled());
}

TEST_F(ComposerArea, ResetAsksAndKeepsTheListOnNo) {
    switchTo(form->chxMultiples);
    QTest::mouseClick(form->sbInitDestin, Qt::LeftButton);  // disabled: nothing
    form->sbInitDestinClick();                              // empty list: no question
    EXPECT_TRUE(fake.confirmations.isEmpty());

    form->lbDestin->addItems({"a@x.test", "b@x.test"});
    form->updateResetButton();
    fake.confirmAnswers = {false, true};
    QTest::mouseClick(form->sbInitDestin, Qt::LeftButton);
    EXPECT_EQ(form->lbDestin->count(), 2);
    EXPECT_TRUE(form->sbInitDestin->isEnabled());
    QTest::mouseClick(form->sbInitDestin, Qt::LeftButton);
    EXPECT_EQ(form->lbDestin->count(), 0);
    EXPECT_FALSE(form->sbInitDestin->isEnabled());
    EXPECT_EQ(fake.confirmations, QStringList({"Clear all list ?", "Clear all list ?"}));
}

TEST_F(ComposerArea, DeleteKeyRemovesTheCurrentEntryAfterAsking) {
    for (QListWidget* list : {form->lbDestin, form->lbCourriels}) {
        SCOPED_TRACE(list->objectName().toStdString());
        list->setEnabled(true);
        list->addItems({"a@x.test", "b@x.test", "c@x.test"});
        list->setCurrentRow(1);
        fake.confirmAnswers = {false, true};
        fake.confirmations.clear();
        QTest::keyRelease(list, Qt::Key_Delete);
        EXPECT_EQ(entries(list), QStringList({"a@x.test", "b@x.test", "c@x.test"}));
        QTest::keyRelease(list, Qt::Key_Delete, Qt::ShiftModifier);
        EXPECT_EQ(entries(list), QStringList({"a@x.test", "c@x.test"}));
        EXPECT_EQ(fake.confirmations, QStringList({"Delete ?", "Delete ?"}));

        list->setCurrentRow(-1);
        QTest::keyRelease(list, Qt::Key_Delete);
        EXPECT_EQ(fake.confirmations.size(), 2) << "no current entry, no question";
    }
}

TEST_F(ComposerArea, DropsTakeTheBookEntryOrTheGroup) {
    auto* book = form->lbCourriels;
    book->addItems({"bob@velkin.test", "carol@velkin.test"});
    auto* other = new QListWidget(form);
    other->addItem("other@velkin.test");
    other->setCurrentRow(0);

    // What may be dropped where.
    EXPECT_TRUE(form->acceptsListDrop(book));
    EXPECT_TRUE(form->acceptsListDrop(other));
    EXPECT_FALSE(form->acceptsListDrop(form->lbGroupes));
    EXPECT_FALSE(form->acceptsListDrop(form->AdrVelkin));
    EXPECT_FALSE(form->acceptsListDrop(nullptr));

    // On the address field only the book counts.
    book->setCurrentRow(-1);
    form->AdrVelkinDragDrop(book);
    EXPECT_EQ(form->AdrVelkin->text(), QString());
    book->setCurrentRow(0);
    form->AdrVelkinDragDrop(other);
    EXPECT_EQ(form->AdrVelkin->text(), QString());
    form->LibVelkin->setText("hi");
    form->AdrVelkinDragDrop(book);
    EXPECT_EQ(form->AdrVelkin->text(), QStringLiteral("bob@velkin.test"));
    EXPECT_TRUE(form->sbEnvoiAdr->isEnabled());

    // On the recipients list: the book's entry once, then a beep.
    switchTo(form->chxMultiples);
    form->lbDestinDragDrop(book);
    EXPECT_TRUE(form->sbInitDestin->isEnabled());
    form->lbDestinDragDrop(book);
    EXPECT_EQ(entries(form->lbDestin), QStringList({"bob@velkin.test"}));
    EXPECT_EQ(fake.beeps, 1);
    form->lbDestinDragDrop(other);
    EXPECT_EQ(form->lbDestin->count(), 2);
}

TEST_F(ComposerArea, DropFromTheGroupsTreeExpandsTheSelectedGroup) {
    auto* group = new QTreeWidgetItem(form->lbGroupes, {QStringLiteral("friends")});
    new QTreeWidgetItem(group, {QStringLiteral("bob@velkin.test")});
    new QTreeWidgetItem(group, {QStringLiteral("carol@velkin.test")});
    form->lbGroupes->setCurrentItem(group);
    group->setSelected(true);
    switchTo(form->chxMultiples);

    form->lbDestinDragDrop(form->lbGroupes);

    EXPECT_EQ(entries(form->lbDestin), QStringList({"bob@velkin.test", "carol@velkin.test"}));
    EXPECT_TRUE(form->sbInitDestin->isEnabled());
}

TEST_F(ComposerArea, TypingStaysInstantWithTenThousandRecipients) {
    QStringList many;
    for (int i = 0; i < 10'000; ++i) many << QStringLiteral("user%1@velkin.test").arg(i);
    form->lbDestin->addItems(many);
    form->show();
    QApplication::processEvents();
    setSettings(QStringLiteral("alice@velkin.test"), QStringLiteral("127.0.0.1"));

    const QString typed = QStringLiteral("someone.with.a.long.name@velkin.test");
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(form->AdrVelkin, typed);
    QTest::keyClicks(form->LibVelkin, typed);
    QApplication::processEvents();
    const double perKeyMs = double(clock.elapsed()) / (2 * typed.size());
    EXPECT_LT(perKeyMs, 5.0);
    EXPECT_TRUE(form->sbEnvoiAdr->isEnabled());
}
