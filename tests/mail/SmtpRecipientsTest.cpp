/*
 * Checks what SmtpSession::send reports for each recipient, with and without PIPELINING, by
 * playing scripted transactions. playRecipientRows puts greeting() before a row's transactions and
 * Quit after them, sends the same four-recipient message each time, and compares the replies,
 * taken from the return value or from the exception, with the row. envelope() and data() build the
 * script parts, so a row reads as a sequence of transactions. The last test needs no server: it
 * checks how verdictOf classes a single reply.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "mail/RecipientReplies.h"
#include "mail/ServerReply.h"
#include "mail/SmtpSession.h"
#include "tests/mail/DialogueScript.h"
#include "tests/support/QtPrinters.h"

// What a send does with each recipient's reply: every one is read and judged, refused ones are
// named, the accepted ones get the message when asked, and recipients over the server's limit
// go in further transactions.
namespace {

const QString kAnn = QStringLiteral("ann@velkin.test");
const QString kBen = QStringLiteral("ben@velkin.test");
const QString kCat = QStringLiteral("cat@velkin.test");
const QString kDan = QStringLiteral("dan@velkin.test");
// Must stay below the four addresses, because objects at namespace scope are initialised from top
// to bottom within a file. The order also fixes the order of RCPT lines, replies and error lines.
const QStringList kFour = {kAnn, kBen, kCat, kDan};

const SendingTime kWhen{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 3600};

OutgoingMessage messageTo(const QStringList& recipients) {
    OutgoingMessage message;
    message.sender = {QString(), QStringLiteral("me@velkin.test")};
    message.charsetName = QStringLiteral("US-ASCII");
    for (const QString& address : recipients) message.to << AddressItem{QString(), address};
    message.subject = QStringLiteral("[T] hello");
    message.body = {QStringLiteral("plain")};
    return message;
}

QStringList greeting(bool pipelining) {
    QStringList lines = {"S: 220 ready", "C: ehlo %HOST%"};
    if (pipelining)
        return lines << "S: 250-mail.velkin.test"
                     << "S: 250 PIPELINING";
    return lines << "S: 250 mail.velkin.test";
}

// One transaction's envelope: the client's lines in one group and the replies after them when
// pipelining, else each reply after its line.
QStringList envelope(bool pipelining, const QStringList& recipients, const QStringList& replies) {
    QStringList commands = {"C: Rset", "C: Mail from:<me@velkin.test>"};
    // Starts with two entries, as commands does, so that commands[i] and answers[i] belong
    // together throughout. replies needs at least one entry for each recipient.
    QStringList answers = {"S: 250 ok", "S: 250 sender ok"};
    for (qsizetype i = 0; i < recipients.size(); ++i) {
        commands << "C: RCPT to:<" + recipients[i] + ">";
        answers << "S: " + replies[i];
    }
    // For one recipient the pipelined form is Rset, Mail, RCPT and then three replies; the other
    // form alternates command and reply.
    if (pipelining) return commands + answers;
    QStringList turns;
    for (qsizetype i = 0; i < commands.size(); ++i) turns << commands[i] << answers[i];
    return turns;
}

// The message data of a four-recipient message, accepted.
QStringList data() {
    QStringList lines = {"C: Data", "S: 354 go ahead"};
    // Only the number of lines is fixed here, not their text: one "C: *" for each line messageText
    // gives for the same message. The count also holds for transactions with fewer recipients,
    // because the header still names all four.
    for (qsizetype i = 0; i < messageText(messageTo(kFour), kWhen, HeaderLanguage::Other).size();
         ++i)
        lines << "C: *";
    return lines << "C: ."
                 << "S: 250 queued";
}

// "+address reply" for an accepted recipient, "-address reply" for a refused one.
QStringList shown(const QList<RecipientReply>& replies) {
    QStringList lines;
    for (const RecipientReply& reply : replies)
        lines << (reply.accepted ? "+" : "-") + reply.address + " " + reply.reply;
    return lines;
}

// replies and error are independent: with SendToTheOthers a row can list refused recipients and
// still have an empty error, because the others got the message.
struct RecipientsRow {
    const char* name;
    bool pipelining;
    RefusedRecipients refused;
    QStringList transactions;  // after the greeting, before "Quit"
    QStringList replies;       // as shown(), from the send or from its RecipientsRefused
    QString error;             // empty when sent
};

// Plays each row; gives what the server received in each.
QList<QStringList> playRecipientRows(
    const std::vector<RecipientsRow>& rows,
    const std::optional<QStringList>& envelopeRecipients = std::nullopt) {
    QList<QStringList> received;
    for (const RecipientsRow& row : rows) {
        SCOPED_TRACE(row.name);
        // "+" binds tighter than "<<", so Quit is appended to the joined list and ends every row's
        // script.
        ScriptedServer server(
            withHostName(greeting(row.pipelining) + row.transactions << "C: Quit"));
        SmtpSession session(makeSocketTransport(5'000));
        // Outside the try, so a failed connect ends the test as an uncaught exception instead of
        // being compared with row.error.
        session.connect({server.address(), false, {}, {}});
        QList<RecipientReply> replies;
        QString error;
        try {
            replies = session.send(messageTo(kFour), kWhen, HeaderLanguage::Other,
                                   {row.refused, envelopeRecipients});
        } catch (const RecipientsRefused& refusal) {
            replies = refusal.replies();
            error = refusal.text();
        } catch (const MailError& failure) {
            // The prefix keeps any other failure from passing for a refusal, even if its text were
            // the same. replies stays empty here too, so both comparisons below fail.
            error = "not a refusal of recipients: " + failure.text();
        }
        session.disconnect();
        EXPECT_EQ(shown(replies), row.replies);
        EXPECT_EQ(error, row.error);
        EXPECT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString());
        received << server.received();
    }
    return received;
}

const QString kUnknown = QStringLiteral("550 5.1.1 User unknown");
const QString kTooMany = QStringLiteral("452 4.5.3 Error: too many recipients");

}  // namespace

TEST(SmtpRecipients, EveryRefusedRecipientIsNamedAndNothingIsSentByDefault) {
    // Ben's refusal does not cut the questions short: Cat and Dan are still asked, and the error
    // names Ben and Dan in recipient order. The transactions end with the envelope, so Quit is
    // expected where Data would otherwise come.
    const QStringList mixed = {"250 ok", kUnknown, "250 ok", "554 5.7.1 Relay access denied"};
    const QStringList replies = {"+" + kAnn + " 250 ok", "-" + kBen + " " + kUnknown,
                                 "+" + kCat + " 250 ok",
                                 "-" + kDan + " 554 5.7.1 Relay access denied"};
    const QString error = "The server refused 2 of the 4 recipients; nothing was sent:\n" + kBen +
                          ": " + kUnknown + "\n" + kDan + ": 554 5.7.1 Relay access denied";
    std::vector<RecipientsRow> rows;
    for (const bool pipelining : {false, true})
        rows.push_back({pipelining ? "mixed replies, pipelined: Quit instead of Data"
                                   : "mixed replies, one by one: every recipient is asked",
                        pipelining, RefusedRecipients::StopTheSend,
                        envelope(pipelining, kFour, mixed), replies, error});
    // When no recipient is accepted, the first line of the error says "all 4" instead of "4 of the
    // 4".
    rows.push_back({"all refused", true, RefusedRecipients::StopTheSend,
                    envelope(true, kFour, {kUnknown, kUnknown, kUnknown, kUnknown}),
                    QStringList{"-" + kAnn + " " + kUnknown, "-" + kBen + " " + kUnknown,
                                "-" + kCat + " " + kUnknown, "-" + kDan + " " + kUnknown},
                    "The server refused all 4 recipients; nothing was sent:\n" + kAnn + ": " +
                        kUnknown + "\n" + kBen + ": " + kUnknown + "\n" + kCat + ": " + kUnknown +
                        "\n" + kDan + ": " + kUnknown});
    playRecipientRows(rows);
}

TEST(SmtpRecipients, SendingToTheOthersGivesTheMessageToTheAcceptedOnes) {
    // Ben and Cat are accepted, so data() follows and send returns normally; the refusals of Ann
    // and Dan show up only in the returned replies.
    const QStringList mixed = {kUnknown, "250 2.1.5 Ok", "250 2.1.5 Ok", kUnknown};
    const QStringList replies = {"-" + kAnn + " " + kUnknown, "+" + kBen + " 250 2.1.5 Ok",
                                 "+" + kCat + " 250 2.1.5 Ok", "-" + kDan + " " + kUnknown};
    std::vector<RecipientsRow> rows;
    for (const bool pipelining : {false, true})
        rows.push_back({pipelining ? "mixed, pipelined" : "mixed, one by one",
                        pipelining,
                        RefusedRecipients::SendToTheOthers,
                        envelope(pipelining, kFour, mixed) + data(),
                        replies,
                        {}});
    // SendToTheOthers still throws when there are no others: no Data is sent and the error is the
    // same as with StopTheSend. Dan's 251 counts as a refusal.
    rows.push_back({"all refused: no Data", false, RefusedRecipients::SendToTheOthers,
                    envelope(false, kFour, {kUnknown, kUnknown, kUnknown, "251 will forward"}),
                    QStringList{"-" + kAnn + " " + kUnknown, "-" + kBen + " " + kUnknown,
                                "-" + kCat + " " + kUnknown, "-" + kDan + " 251 will forward"},
                    "The server refused all 4 recipients; nothing was sent:\n" + kAnn + ": " +
                        kUnknown + "\n" + kBen + ": " + kUnknown + "\n" + kCat + ": " + kUnknown +
                        "\n" + kDan + ": 251 will forward"});
    playRecipientRows(rows);
}

// RFC 5321 4.5.3.1.10: a server may take fewer recipients in one transaction than the message
// has; the rest go in further ones, with the same message.
TEST(SmtpRecipients, RecipientsOverTheServersLimitGoInAFurtherTransaction) {
    // Ann and Ben are accepted while Cat and Dan meet the limit. The 452 is not their final
    // result: they are asked again, and the second answer is the one reported, as allAccepted
    // shows.
    const QStringList afterTwo = {"250 ok", "250 ok", kTooMany, kTooMany};
    const QStringList allAccepted = {"+" + kAnn + " 250 ok", "+" + kBen + " 250 ok",
                                     "+" + kCat + " 250 ok", "+" + kDan + " 250 ok"};
    // In the second row Ann and Ben are accepted first, but Data waits until Cat and Dan are
    // known. Their transaction is then sent at once, and since its Rset dropped the first one, Ann
    // and Ben need a new envelope before their own Data. That makes three envelopes and two
    // messages. In the last row the retry for Ben, Cat and Dan accepts nobody, and that ends the
    // retries; without such a stop they could go on forever. The error is empty because Ann's
    // message was already sent.
    playRecipientRows({
        {"sending to the others: each transaction is sent at once",
         true,
         RefusedRecipients::SendToTheOthers,
         envelope(true, kFour, afterTwo) + data() +
             envelope(true, {kCat, kDan}, {"250 ok", "250 ok"}) + data(),
         allAccepted,
         {}},
        {"all or nothing: the first transaction only learns, and is sent after the last",
         false,
         RefusedRecipients::StopTheSend,
         envelope(false, kFour, afterTwo) + envelope(false, {kCat, kDan}, {"250 ok", "250 ok"}) +
             data() + envelope(false, {kAnn, kBen}, {"250 ok", "250 ok"}) + data(),
         allAccepted,
         {}},
        {"all or nothing: a refusal in the second transaction sends nothing",
         true,
         RefusedRecipients::StopTheSend,
         envelope(true, kFour, afterTwo) + envelope(true, {kCat, kDan}, {kUnknown, "250 ok"}),
         {"+" + kAnn + " 250 ok", "+" + kBen + " 250 ok", "-" + kCat + " " + kUnknown,
          "+" + kDan + " 250 ok"},
         "The server refused 1 of the 4 recipients; nothing was sent:\n" + kCat + ": " + kUnknown},
        {"a transaction that takes none: the rest are refused with its line",
         true,
         RefusedRecipients::SendToTheOthers,
         envelope(true, kFour,
                  {"250 ok", "452 too many recipients", "452 too many recipients",
                   "452 too many recipients"}) +
             data() +
             envelope(
                 true, {kBen, kCat, kDan},
                 {"452 too many recipients", "452 too many recipients", "452 too many recipients"}),
         {"+" + kAnn + " 250 ok", "-" + kBen + " 452 too many recipients",
          "-" + kCat + " 452 too many recipients", "-" + kDan + " 452 too many recipients"},
         {}},
    });
}

// A send repeated for the recipients accepted before names only those in the envelope; the
// header still names every recipient.
TEST(SmtpRecipients, TheEnvelopeMayNameFewerRecipientsThanTheHeader) {
    // The message still has all four in To, while the list passed at the end limits the envelope
    // to Ben and Dan. Only these two have entries in the replies.
    const QList<QStringList> received =
        playRecipientRows({{"only ben and dan",
                            true,
                            RefusedRecipients::SendToTheOthers,
                            envelope(true, {kBen, kDan}, {"250 ok", "250 ok"}) + data(),
                            {"+" + kBen + " 250 ok", "+" + kDan + " 250 ok"},
                            {}}},
                          QStringList{kBen, kDan});
    // ASSERT, because received[0] below needs an entry to exist.
    ASSERT_EQ(received.size(), 1);
    // No RCPT line may name Ann, although she is in the header.
    EXPECT_TRUE(received[0].filter(QStringLiteral("RCPT")).filter(kAnn).isEmpty());
    // The pattern starts at "To: " because the received lines carry no "C: " mark. It wants Ann
    // and Cat, both absent from the envelope, in a single header line.
    EXPECT_EQ(received[0].filter(QRegularExpression(QStringLiteral("^To: .*ann@.*cat@"))).size(), 1)
        << received[0].join('\n').toStdString();
}

TEST(SmtpRecipients, VerdictOfEachReply) {
    struct Case {
        const char* line;
        RecipientVerdict verdict;
    };
    // The code alone does not decide: 452 and 552 each occur as TooMany and as Refused, depending
    // on the rest of the line. The row without an enhanced code such as 4.5.3 shows that the words
    // "too many recipients" are enough. 251 is refused although it begins with 2, and the
    // temporary 450 is treated like the permanent 550.
    const Case cases[] = {
        {"250 2.1.5 Ok", RecipientVerdict::Accepted},
        {"251 2.1.5 will forward", RecipientVerdict::Refused},
        {"452 4.5.3 Error: too many recipients", RecipientVerdict::TooMany},
        {"452 too many recipients", RecipientVerdict::TooMany},
        {"452 4.3.1 Insufficient system storage", RecipientVerdict::Refused},
        {"552 5.5.3 Too many recipients", RecipientVerdict::TooMany},
        {"552 5.2.2 Mailbox full", RecipientVerdict::Refused},
        {"550 5.1.1 User unknown", RecipientVerdict::Refused},
        {"450 4.2.0 Greylisted", RecipientVerdict::Refused},
    };
    for (const Case& c : cases) {
        const QByteArray line(c.line);
        // The code is taken from the same line that forms the one-line reply, so the two cannot
        // disagree.
        EXPECT_EQ(verdictOf(ServerReply{replyCode(line), {line}}), c.verdict) << c.line;
    }
}
