/*
 * Checks how one set of send values becomes an outgoing message, SMTP settings and, where due, a
 * POP3 log-in. The tests begin with the trimming helper, go on to recipients, subject, body and
 * sender, and end with the two log-in decisions. Apart from the trimming test, each takes a fresh
 * baseline, changes the fields it is about and compares the result with literal values. Where
 * several settings act together, a local table lists the combinations and one loop runs them.
 */
#include <gtest/gtest.h>

#include "core/AppInfo.h"
#include "sending/VelkinMessage.h"
#include "tests/support/QtPrinters.h"

namespace {

// Each call returns a new object, so a change made for one case can't reach the next. The single
// address and the list share no entry, which lets a test see which of the two a message was built
// from. Fields not set here keep the defaults of SendValues.
SendValues baseValues() {
    SendValues values;
    values.text = QStringLiteral("hello");
    values.address = QStringLiteral("bob@velkin.test");
    values.recipients = {QStringLiteral("a@x.test"), QStringLiteral("b@x.test"),
                         QStringLiteral("c@x.test")};
    values.senderAddress = QStringLiteral("alice@velkin.test");
    values.senderName = QStringLiteral("Alice");
    values.smtpServer = QStringLiteral("smtp.velkin.test");
    values.charset = QStringLiteral("ISO-8859-1");
    return values;
}

// Keeps the order but drops the display names, so a comparison made through this says nothing
// about names.
QStringList addresses(const QList<AddressItem>& items) {
    QStringList result;
    for (const AddressItem& item : items) result << item.address;
    return result;
}

}  // namespace

TEST(TrimControls, RemovesCodesUpToBlankAtBothEndsOnly) {
    // The codes 32, 9 and 1 go from the front and 32, 13 and 10 from the back. The 0x1f stays
    // because it stands between words.
    EXPECT_EQ(trimControls(QStringLiteral(" \t\x01word in\x1f the middle \r\n")),
              QStringLiteral("word in\x1f the middle"));
    // 0x7f is 127, above the blank's 32, so only the two blanks around it go.
    EXPECT_EQ(trimControls(QStringLiteral(" \x7f ")), QStringLiteral("\x7f"));
    // A no-break space is not a byte from 0 to 32: it stays.
    EXPECT_EQ(trimControls(QStringLiteral("\u00a0x\u00a0")), QStringLiteral("\u00a0x\u00a0"));
    // QString compares null and empty as equal, so this holds for either result.
    EXPECT_EQ(trimControls(QStringLiteral("   ")), QString());
}

TEST(VelkinMessage, RecipientArrangements) {
    struct Case {
        const char* name;
        SendKind kind;
        bool hideRecipients;
        QStringList to;
        QStringList bcc;
    };
    const QStringList list{"a@x.test", "b@x.test", "c@x.test"};
    // Hiding moves the real recipients to Bcc and puts the sender's own address in To. In the rows
    // for one address the values still hold the three list entries, and none of them may show up.
    const Case cases[] = {
        {"one, visible", SendKind::OneAddress, false, {"bob@velkin.test"}, {}},
        {"one, hidden", SendKind::OneAddress, true, {"alice@velkin.test"}, {"bob@velkin.test"}},
        {"list, visible", SendKind::List, false, list, {}},
        {"list, hidden", SendKind::List, true, {"alice@velkin.test"}, list},
    };
    for (const Case& c : cases) {
        SendValues values = baseValues();
        values.hideRecipients = c.hideRecipients;
        const OutgoingMessage message = velkinMessage(values, c.kind);
        EXPECT_EQ(addresses(message.to), c.to) << c.name;
        EXPECT_EQ(addresses(message.bcc), c.bcc) << c.name;
    }
}

TEST(VelkinMessage, RecipientsAreTrimmedThenReadAsNameAndAddress) {
    SendValues values = baseValues();
    values.senderAddress = QStringLiteral("  alice@velkin.test\t");
    // The two entries cover both ways to write a name: before an address in angle brackets, or
    // after it in parentheses. The outer blanks and the tab must not end up in either part.
    values.recipients = {QStringLiteral(" Bob <bob@velkin.test> "),
                         QStringLiteral("\tcarol@velkin.test (Carol)")};
    values.hideRecipients = true;
    const OutgoingMessage message = velkinMessage(values, SendKind::List);
    // To carries the bare sender address with an empty name, although the sender itself is
    // expected below with the name Alice.
    EXPECT_EQ(message.to, (QList<AddressItem>{{"", "alice@velkin.test"}}));
    EXPECT_EQ(message.bcc,
              (QList<AddressItem>{{"Bob", "bob@velkin.test"}, {"Carol", "carol@velkin.test"}}));
    EXPECT_EQ(message.sender, (AddressItem{"Alice", "alice@velkin.test"}));
}

TEST(VelkinMessage, SubjectBodyAndMailAgentFollowHideSig) {
    const QStringList body{
        QStringLiteral("The subject of this \"Velkin\" says everything there is to say !"),
        QStringLiteral("--> Message sent with Velkin: ") + appinfo::kProductPage};
    struct Case {
        SendKind kind;
        bool hideSig;
        QString subject;
        QStringList body;
        QString mailAgent;
    };
    // Hiding the signature drops the prefix and the body for both kinds, but the mail agent only
    // for one address: the list keeps it in both rows.
    const Case cases[] = {
        {SendKind::OneAddress, false, "[T] two words", body, appinfo::kTitle},
        {SendKind::OneAddress, true, "two words", {}, ""},
        {SendKind::List, false, "[T] two words", body, appinfo::kTitle},
        {SendKind::List, true, "two words", {}, appinfo::kTitle},
    };
    for (const Case& c : cases) {
        SendValues values = baseValues();
        // The text is trimmed before the prefix goes on, so the expected subject is "[T] two
        // words" without the extra blanks between them.
        values.text = QStringLiteral("  two words \t");
        values.hideSig = c.hideSig;
        const OutgoingMessage message = velkinMessage(values, c.kind);
        EXPECT_EQ(message.subject, c.subject);
        EXPECT_EQ(message.body, c.body);
        EXPECT_EQ(message.mailAgent, c.mailAgent);
    }
}

TEST(VelkinMessage, EmptyTextOnTheListGivesThePrefixAlone) {
    SendValues values = baseValues();
    values.text.clear();
    // The blank that ends the prefix survives, so trimming applies to the typed text and not to
    // the finished subject.
    EXPECT_EQ(velkinMessage(values, SendKind::List).subject, QStringLiteral("[T] "));
}

TEST(VelkinMessage, PriorityCharsetAndBlankSender) {
    SendValues values = baseValues();
    values.urgent = true;
    values.charset = QStringLiteral(" US-ASCII ");
    // Values made of blanks alone count as empty, which gives a sender with neither name nor
    // address.
    values.senderAddress = QStringLiteral("   ");
    values.senderName = QStringLiteral(" ");
    const OutgoingMessage message = velkinMessage(values, SendKind::OneAddress);
    EXPECT_EQ(message.priority, Priority::Urgent);
    EXPECT_EQ(message.charsetName, QStringLiteral("US-ASCII"));
    EXPECT_EQ(message.sender, (AddressItem{"", ""}));

    // The same values are used again with only these two fields changed. An empty charset stays
    // empty in the message; no default is filled in at this stage.
    values.urgent = false;
    values.charset.clear();
    EXPECT_EQ(velkinMessage(values, SendKind::OneAddress).priority, Priority::Normal);
    EXPECT_TRUE(velkinMessage(values, SendKind::OneAddress).charsetName.isEmpty());
}

TEST(VelkinSmtpSettings, LoginOnlyInModeOneWithBothCredentialsAsTyped) {
    struct Case {
        int mode;
        QString user;
        QString password;
        bool login;
    };
    // Only mode 1 with both fields filled turns the log-in on; one empty credential is enough to
    // turn it off.
    const Case cases[] = {
        {0, "u", "p", false}, {1, " u ", " p ", true}, {1, "u", "", false},
        {1, "", "p", false},  {2, "u", "p", false},
    };
    for (const Case& c : cases) {
        SendValues values = baseValues();
        values.smtpServer = QStringLiteral(" smtp.velkin.test:2525 ");
        values.accessMode = c.mode;
        values.smtpUser = c.user;
        values.smtpPassword = c.password;
        const SmtpSettings settings = velkinSmtpSettings(values);
        EXPECT_EQ(settings.server, QStringLiteral("smtp.velkin.test:2525"));
        EXPECT_EQ(settings.useLogin, c.login) << c.mode << c.user.toStdString();
        // The server is trimmed with its port left in the string, but the credentials are not: " u
        // " must arrive with its blanks. Rows without a log-in leave user and password unchecked.
        if (c.login) {
            EXPECT_EQ(settings.user, c.user);
            EXPECT_EQ(settings.password, c.password);
        }
    }
}

TEST(Pop3LoginBeforeSending, DueOnlyInModeTwoWithCredentialsAndNotYetDone) {
    struct Case {
        int mode;
        QString user;
        QString password;
        bool alreadyDone;
        bool due;
    };
    // One row is due; each of the others breaks one condition: already done, no password, no user,
    // or another mode.
    const Case cases[] = {
        {2, " bob ", " pw ", false, true}, {2, "bob", "pw", true, false},
        {2, "bob", "", false, false},      {2, "", "pw", false, false},
        {1, "bob", "pw", false, false},    {0, "bob", "pw", false, false},
    };
    for (const Case& c : cases) {
        SendValues values = baseValues();
        values.accessMode = c.mode;
        values.pop3Server = QStringLiteral(" pop.velkin.test ");
        values.pop3User = c.user;
        values.pop3Password = c.password;
        const auto login = pop3LoginBeforeSending(values, c.alreadyDone);
        ASSERT_EQ(login.has_value(), c.due) << c.mode << c.user.toStdString();
        if (login) {
            EXPECT_EQ(login->server, QStringLiteral("pop.velkin.test"));
            // Unlike the SMTP credentials above, these are trimmed: " bob " becomes "bob".
            EXPECT_EQ(login->user, QStringLiteral("bob"));
            EXPECT_EQ(login->password, QStringLiteral("pw"));
        }
    }
}
