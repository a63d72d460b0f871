#include <QCheckBox>
#include <QLabel>
#include <QTreeWidget>

#include "tests/composer/ComposerWindows.h"
#include "tests/sending/SendScripts.h"
#include "tests/support/ScriptedServer.h"

using namespace sendscripts;

namespace {

const QString kUnknown = QStringLiteral("550 5.1.1 User unknown");

// One report row as the user reads it: "address | result | server's reply".
QStringList rowsOf(const QTreeWidget* table) {
    QStringList rows;
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = table->topLevelItem(i);
        rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
    }
    return rows;
}

}  // namespace

// A list send against a scripted server that refuses some recipients: the question through the
// platform's confirmation box, then the report window with its rows, and the refused entries
// taken off the recipients list and put back.
class RecipientsReport : public ComposerWindows {
protected:
    void SetUp() override {
        ComposerWindows::SetUp();
        form->setTransportFactory([] { return makeSocketTransport(2'000); });
        control<QLineEdit>(form, "velkinText")->setText(QStringLiteral("hello"));
        // The one question is the server's refusal.
        control<QCheckBox>(settingsDialog(), "confirmBox")->setChecked(false);
        switchTo(control<QRadioButton>(form, "manyRecipientsButton"));
    }

    QListWidget* list() const { return control<QListWidget>(form, "recipientsList"); }
    QString sender() const {
        return control<QLineEdit>(settingsDialog(), "senderAddressField")->text();
    }

    // The list send against a server giving each envelope recipient its reply, then Quit.
    void sendToListAnswering(const QStringList& envelope, const QStringList& replies) {
        ScriptedServer smtp(refusingRecipients(sender(), envelope, replies));
        control<QLineEdit>(settingsDialog(), "smtpServerField")->setText(smtp.address());
        QTest::mouseClick(control<QPushButton>(form, "sendToListButton"), Qt::LeftButton);
        ASSERT_TRUE(smtp.waitFinished());
        EXPECT_EQ(smtp.failure(), QString());
    }
};

TEST_F(RecipientsReport, TheRefusedEntriesComeOffTheListAndBackAsTheUserChooses) {
    // Sorted as the list shows them; a named entry and a repeated one among them.
    list()->addItems({QStringLiteral("carol@velkin.test"), QStringLiteral("dave@velkin.test"),
                      QStringLiteral("dave@velkin.test"),
                      QStringLiteral("erin E <erin@velkin.test>")});
    const QStringList before = entries(list());
    const QStringList envelope = {
        QStringLiteral("carol@velkin.test"), QStringLiteral("dave@velkin.test"),
        QStringLiteral("dave@velkin.test"), QStringLiteral("erin@velkin.test")};
    QStringList seen;
    fake.confirmAnswers = {false};
    fake.onModal = [&](QDialog* report) {
        seen << control<QLabel>(report, "reportHeading")->text();
        seen << rowsOf(control<QTreeWidget>(report, "recipientsTable"));
        auto* takeOff = control<QPushButton>(report, "takeOffButton");
        EXPECT_TRUE(takeOff->isEnabled());
        QTest::mouseClick(takeOff, Qt::LeftButton);
        seen << "off: " + entries(list()).join(", ") + " | " + takeOff->text();
        QTest::mouseClick(takeOff, Qt::LeftButton);
        seen << "back: " + entries(list()).join(", ") + " | " + takeOff->text();
        QTest::mouseClick(takeOff, Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(report, "closeButton"), Qt::LeftButton);
        return report->result();
    };

    sendToListAnswering(envelope, {"250 ok", kUnknown, kUnknown, "250 ok"});

    EXPECT_EQ(fake.confirmations, QStringList{"The server refused 2 of the 4 recipients:\n"
                                              "dave@velkin.test: 550 5.1.1 User unknown\n"
                                              "dave@velkin.test: 550 5.1.1 User unknown\n\n"
                                              "Send to the 2 others?"});
    EXPECT_EQ(seen,
              QStringList({"The server refused 2 of the 4 recipients; nothing was sent.",
                           "carol@velkin.test | accepted | 250 ok",
                           "dave@velkin.test | refused | 550 5.1.1 User unknown",
                           "dave@velkin.test | refused | 550 5.1.1 User unknown",
                           "erin@velkin.test | accepted | 250 ok",
                           "off: carol@velkin.test, erin E <erin@velkin.test> | "
                           "&Put them back on the list",
                           "back: " + before.join(", ") + " | &Take the refused off the list"}));
    ASSERT_EQ(fake.modalDialogs.size(), 1);
    // Taken off a third time and closed: the list keeps the others alone.
    EXPECT_EQ(entries(list()), QStringList({QStringLiteral("carol@velkin.test"),
                                            QStringLiteral("erin E <erin@velkin.test>")}));
    EXPECT_TRUE(fake.errors.isEmpty()) << fake.errors.join('\n').toStdString();
    EXPECT_TRUE(fake.messages.isEmpty());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(control<QPushButton>(form, "resetButton")->isEnabled());
}

// With hidden recipients the sender's own address leads the envelope: when only it is refused,
// nothing of the list can be taken off.
TEST_F(RecipientsReport, NothingToTakeOffWhenOnlyTheSendersOwnAddressIsRefused) {
    control<QCheckBox>(form, "hideRecipientsBox")->setChecked(true);
    list()->addItems({QStringLiteral("carol@velkin.test")});
    bool removable = true;
    fake.confirmAnswers = {false};
    fake.onModal = [&removable](QDialog* report) {
        removable = control<QPushButton>(report, "takeOffButton")->isEnabled();
        return int(QDialog::Accepted);
    };

    sendToListAnswering({sender(), QStringLiteral("carol@velkin.test")},
                        {"554 5.7.1 Relay access denied", "250 ok"});

    EXPECT_EQ(fake.confirmations.size(), 1);
    EXPECT_EQ(fake.modalDialogs.size(), 1);
    EXPECT_FALSE(removable);
    EXPECT_EQ(entries(list()), QStringList{QStringLiteral("carol@velkin.test")});
}
