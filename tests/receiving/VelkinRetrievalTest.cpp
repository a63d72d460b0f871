/*
 * Runs whole retrievals against a scripted POP3 server and checks both ends: the commands the
 * server received and what the desk was told. In a script, "S: " lines are sent by the server and
 * "C: " lines are expected from the client, while WAIT, CLOSE and NEXT steer the dialogue.
 * RecordingDesk writes its calls down in order, which shows how steps are merged, when entries are
 * handed over and how a failure ends. The later tests add known ids, which limit the reading to
 * new messages and come back updated for the next retrieval.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <functional>
#include <optional>
#include <utility>

#include "core/OffThread.h"
#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "receiving/VelkinRetrieval.h"
#include "tests/support/FarTransport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SecretForms.h"

namespace {

// Writes down what the retrieval did to the window, in order.
class RecordingDesk : public RetrievalDesk {
public:
    // Each event is a word, a blank and the text. The helpers that take entries apart cut off the
    // first 8 characters, the length of "entries ", so that prefix and their mid(8) have to change
    // together.
    QStringList events;
    // Runs when the first status is shown, keeping this thread from its event loop meanwhile.
    std::function<void()> holdAtFirstStatus;

    void setStatus(const QString& text) override {
        events << "status " + text;
        // The hook is taken out of the member before it runs, so it runs once, even if it causes
        // another status to be shown. The status itself is already noted by then.
        if (holdAtFirstStatus) std::exchange(holdAtFirstStatus, nullptr)();
    }
    void setStepText(const QString& text) override { events << "step " + text; }
    void addEntries(const QStringList& entries) override {
        // Entries given in one call are joined by "|" into one event, which lets a test tell one
        // batch from several. The texts used in the scripts must therefore hold no "|".
        events << "entries " + entries.join(QLatin1Char('|'));
    }
    void hideProgress() override { events << QStringLiteral("hide"); }
    void pump() override { events << QStringLiteral("pump"); }
};

// CAPA is refused here, so the client learns of no extension and sends one command at a time.
// Tests that need another log-in build their own lines or take the first four of these, up to the
// user name.
const QStringList kLogIn = {"S: +OK ready", "C: CAPA",    "S: -ERR", "C: USER ann",
                            "S: +OK",       "C: PASS pw", "S: +OK"};

RetrievalRequest requestFor(const ScriptedServer& server, bool deleteKept = false) {
    RetrievalRequest request;
    request.settings = {server.address(), QStringLiteral("ann"), QStringLiteral("pw")};
    request.deleteKept = [deleteKept] { return deleteKept; };
    // One hour east of UTC, the zone in which the expected dates are written: 14:07:09 +0100 is
    // listed as 14:07.
    request.localUtcOffsetSeconds = 3600;
    return request;
}

// The subject column of every entry the desk was given, in order.
QStringList listedSubjects(const RecordingDesk& desk) {
    QStringList subjects;
    // An entry's columns are separated by tabs: sort key, sender, date, subject. Column 3, counted
    // from 0, is therefore the subject.
    for (const QString& event : desk.events.filter(QRegularExpression("^entries ")))
        for (const QString& entry : event.mid(8).split(QLatin1Char('|')))
            subjects << entry.section(QLatin1Char('\t'), 3, 3);
    return subjects;
}

// The answer to TOP with no body lines: the header, the empty line that ends it, and the final "."
// of a multi-line answer.
QStringList header(const QStringList& lines) {
    QStringList script = {"S: +OK"};
    for (const QString& line : lines) script << "S: " + line;
    script << "S: "
           << "S: .";
    return script;
}

}  // namespace

TEST(RetrievalStatus, ThreeFormsOfTheFinalLine) {
    struct Case {
        int total;
        int kept;
        QString expected;
    };
    // The second part counts what was not kept: 3 messages with 1 kept leave 2 others. An empty
    // mailbox says so instead of giving 0 others.
    const QList<Case> cases = {
        {0, 0, "0 velkin(s)  - (No message)"},
        {3, 1, "1 velkin(s) , 2 other message(s) "},
        {5, 5, "5 velkin(s) , 0 other message(s) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retrievalStatus(c.kept, othersText(c.total, c.kept)), c.expected);
    // With an empty second part the line stops after the number of velkins.
    EXPECT_EQ(retrievalStatus(0, QString()), QStringLiteral("0 velkin(s) "));
}

TEST(RetrievalStatus, OnlyTheCapitalMarkMakesAVelkin) {
    // The mark may stand anywhere in the subject, but its three characters must be adjacent and
    // the letter a capital.
    const QList<std::pair<QString, bool>> cases = {
        {"[T] hello", true},   {"Re: [T] hi", true}, {"x[T]", true}, {"[t] hello", false},
        {"[ T] hello", false}, {"T] [", false},      {"", false},
    };
    for (const auto& [subject, velkin] : cases)
        EXPECT_EQ(isVelkinSubject(subject), velkin) << subject.toStdString();
}

TEST(RetrievalTestMode, TwentyEntriesAtMidnightWithTheNameAloneInTheSortKey) {
    // The sort key is the flag 0, the date and time 202403050000, and then the name, Monadr1,
    // without the rest of the address. The lower-case "[t]" in these subjects is not the mark that
    // isVelkinSubject accepts.
    const QStringList entries = testModeEntries(QDate(2024, 3, 5));
    ASSERT_EQ(entries.size(), 20);
    EXPECT_EQ(entries[0], QStringLiteral("0202403050000Monadr1\tMonadr1@example.com\t05/03/2024 "
                                         "00:00\t[t] Message n\u00b0 1\t"));
    EXPECT_EQ(entries[19], QStringLiteral("0202403050000Monadr20\tMonadr20@example.com\t05/03/2024 "
                                          "00:00\t[t] Message n\u00b0 20\t"));
}

TEST(VelkinRetrieval, KeepsVelkinsAndShowsWhatArrivedDuringOneTurnAtOnce) {
    // Messages 1 and 3 carry the mark. With deletion asked for, each DELE follows the header it
    // belongs to before the next TOP is sent.
    ScriptedServer server(
        kLogIn + QStringList{"C: STAT", "S: +OK 3 320", "C: TOP 1 0"} +
        header({"Subject: [T] hello", "From: Ann <ann@x.test>",
                "Date: Tue, 5 Mar 2024 14:07:09 +0100"}) +
        QStringList{"C: DELE 1", "S: +OK", "C: TOP 2 0"} +
        header({"Subject: other", "From: bob@x.test"}) + QStringList{"C: TOP 3 0"} +
        header({"Subject: [T] again", "From: cy@x.test", "Date: Wed, 6 Mar 2024 08:00:00 +0100"}) +
        QStringList{"C: DELE 3", "S: +OK", "C: Quit"});
    RecordingDesk desk;
    // The whole dialogue is over before this thread turns its event loop again.
    desk.holdAtFirstStatus = [&server] { ASSERT_TRUE(server.waitFinished()); };
    Pop3Session session;
    const QString status = retrieveVelkins(session, requestFor(server, true), desk);
    EXPECT_EQ(server.failure(), QString());
    EXPECT_EQ(status, QStringLiteral("2 velkin(s) , 1 other message(s) "));
    // Since all three messages were finished before the desk's thread ran again, it is shown the
    // last status and step alone, and both velkins come in one batch. The sort key is the flag 0,
    // then 202403051407, then the sender as written. Message 2 has no entry and is merely counted.
    EXPECT_EQ(
        desk.events,
        (QStringList{"status POP3 connection", "status Reading message 3 sur 3", "step [T] again",
                     "entries 0202403051407Ann <ann@x.test>\tAnn <ann@x.test>\t05/03/2024 "
                     "14:07\t[T] hello\t|0202403060800cy@x.test\tcy@x.test\t06/03/2024 "
                     "08:00\t[T] again\t",
                     "hide", "pump"}));
}

TEST(VelkinRetrieval, StepsArrivingInSeparateTurnsAreShownInOrder) {
    // The pause of 500 ms separates the two headers, so the desk's thread gets a turn of its event
    // loop between them and shows the first message before the second arrives.
    ScriptedServer server(kLogIn + QStringList{"C: STAT", "S: +OK 2 320", "C: TOP 1 0"} +
                          header({"Subject: [T] first", "From: ann@x.test"}) +
                          QStringList{"WAIT 500", "C: TOP 2 0"} +
                          header({"Subject: second", "From: bob@x.test"}) + QStringList{"C: Quit"});
    RecordingDesk desk;
    Pop3Session session;
    retrieveVelkins(session, requestFor(server), desk);
    EXPECT_EQ(server.failure(), QString());
    // While the server waits, the first message is shown alone.
    EXPECT_EQ(
        desk.events.mid(0, 4),
        (QStringList{"status POP3 connection", "status Reading message 1 sur 2", "step [T] first",
                     "entries 0189912300100ann@x.test\tann@x.test\t30/12/1899 "
                     "01:00\t[T] first\t"}));
    EXPECT_EQ(desk.events.mid(4),
              (QStringList{"status Reading message 2 sur 2", "step second", "hide", "pump"}));
}

// The desk takes what was read a moment later; a quit within that moment still hands it over
// before the windows save what they hold.
TEST(VelkinRetrieval, QuittingHandsTheDeskWhatWasReadBeforeTheWindowsAreSaved) {
    // The second TOP gets no answer for 5 seconds, so the retrieval is still under way when the
    // program quits.
    ScriptedServer server(kLogIn + QStringList{"C: STAT", "S: +OK 2 320", "C: TOP 1 0"} +
                          header({"Subject: [T] first", "From: ann@x.test"}) +
                          QStringList{"C: TOP 2 0", "WAIT 5000"});
    RecordingDesk desk;
    QStringList shownAtQuit;
    // The hook blocks the desk's thread inside its first status, so the header read meanwhile is
    // still waiting to be handed over. The events are copied as soon as abandonOffThreadWork
    // returns: an entry that came later would be missing from the copy.
    desk.holdAtFirstStatus = [&desk, &shownAtQuit] {
        QThread::msleep(300);  // the first header is read meanwhile
        abandonOffThreadWork();
        shownAtQuit = desk.events;
    };
    Pop3Session session;
    // The retrieval does not end normally but with WorkAbandoned, although its entries have
    // already been delivered.
    EXPECT_THROW(retrieveVelkins(session, requestFor(server), desk), WorkAbandoned);
    const QStringList entries = shownAtQuit.filter(QRegularExpression("^entries "));
    ASSERT_EQ(entries.size(), 1) << shownAtQuit.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries.constFirst().contains(QLatin1String("\t[T] first\t")));
}

TEST(VelkinRetrieval, EmptyMailboxSendsNoTopAndSaysNoMessage) {
    // Quit directly after STAT: a TOP for a message number that does not exist would break the
    // script.
    ScriptedServer server(kLogIn + QStringList{"C: STAT", "S: +OK 0 0", "C: Quit"});
    RecordingDesk desk;
    Pop3Session session;
    EXPECT_EQ(retrieveVelkins(session, requestFor(server), desk),
              QStringLiteral("0 velkin(s)  - (No message)"));
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
    // A retrieval that ends well leaves the session closed, unlike one that fails at STAT.
    EXPECT_FALSE(session.connected());
}

TEST(VelkinRetrieval, AFailedHeaderReadIsStillExamined) {
    // An extra line before the final "." fails the reading; the lines read before it count.
    ScriptedServer server(kLogIn + QStringList{"C: STAT", "S: +OK 1 100", "C: TOP 1 0", "S: +OK",
                                               "S: Subject: [T] partial", "S: ", "S: extra", "S: .",
                                               "C: Quit"});
    RecordingDesk desk;
    Pop3Session session;
    // The Subject line came before the surplus line, so the mark is recognised and the message
    // counts as a velkin: 1 message, 1 kept, 0 others.
    EXPECT_EQ(retrieveVelkins(session, requestFor(server), desk),
              QStringLiteral("1 velkin(s) , 0 other message(s) "));
    // The error takes the place of the usual status for this message, so the user sees that its
    // reading failed even though it is listed.
    EXPECT_TRUE(desk.events.contains(QStringLiteral("status RetrieveHeader error")));
    EXPECT_FALSE(desk.events.contains(QStringLiteral("status Reading message 1 sur 1")));
    EXPECT_EQ(desk.events.filter(QStringLiteral("entries 0")).size(), 1);
}

TEST(VelkinRetrieval, ALostConnectionEndsTheRetrievalWithItsTextKeepingTheEntries) {
    // STAT promised three messages; the connection ends inside the second TOP answer.
    ScriptedServer server(
        kLogIn + QStringList{"C: STAT", "S: +OK 3 300", "C: TOP 1 0"} +
        header({"Subject: [T] first", "From: ann@x.test"}) +
        QStringList{"C: TOP 2 0", "S: +OK", "S: Subject: [T] cut short", "CLOSE"});
    RecordingDesk desk;
    Pop3Session session;
    try {
        retrieveVelkins(session, requestFor(server), desk);
        // Reached when nothing was thrown; without this line, a retrieval that wrongly succeeded
        // would pass by the checks in the handler.
        ADD_FAILURE() << "the retrieval ended as a success";
    } catch (const MailError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("La connexion s'est terminée proprement."));
    }
    // The part of the second header that arrived is examined like any failed reading.
    QStringList entries;
    // How many batches the entries arrive in depends on timing, so all batches are gathered before
    // the entries are counted.
    for (const QString& event : desk.events.filter(QStringLiteral("entries ")))
        entries += event.mid(8).split(QLatin1Char('|'));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].endsWith("[T] first\t"));
    EXPECT_TRUE(entries[1].endsWith("[T] cut short\t"));
    EXPECT_TRUE(desk.events.contains(QStringLiteral("status RetrieveHeader error")));
    // Message 3 was announced but is not tried once the connection is gone.
    EXPECT_FALSE(desk.events.contains(QStringLiteral("status Reading message 3 sur 3")));
    // The progress display is taken away on failure too, so the window is not left in the state of
    // a running retrieval.
    EXPECT_EQ(desk.events.mid(desk.events.size() - 2), (QStringList{"hide", "pump"}));
}

TEST(VelkinRetrieval, RefusedLogInLeavesTheConnectionStatusAndHidesTheProgressBox) {
    // The first four lines end with the user name, which this server then refuses. The password is
    // therefore not sent, and the client still says Quit.
    ScriptedServer server(kLogIn.mid(0, 4) + QStringList{"S: -ERR go away", "C: Quit"});
    RecordingDesk desk;
    Pop3Session session;
    EXPECT_THROW(retrieveVelkins(session, requestFor(server), desk), MailError);
    EXPECT_EQ(desk.events, (QStringList{"status POP3 connection", "hide", "pump"}));
}

TEST(VelkinRetrieval, ClosesAConnectionLeftOpenByAnEarlierFailure) {
    // The first retrieval loses its STAT answer; the second starts by ending that session,
    // whose QUIT makes the server apply the deletions asked for in it.
    ScriptedServer first(kLogIn + QStringList{"C: STAT", "S: -ERR busy", "C: Quit"});
    Pop3Session session;
    RecordingDesk desk;
    EXPECT_THROW(retrieveVelkins(session, requestFor(first), desk), MailError);
    EXPECT_TRUE(session.connected());

    ScriptedServer second(kLogIn + QStringList{"C: STAT", "S: +OK 0 0", "C: Quit"});
    EXPECT_EQ(retrieveVelkins(session, requestFor(second), desk),
              QStringLiteral("0 velkin(s)  - (No message)"));
    // The first server can be waited for only here: its script is complete once the second
    // retrieval has ended the old session.
    ASSERT_TRUE(first.waitFinished());
    EXPECT_EQ(first.failure(), QString());
    ASSERT_TRUE(second.waitFinished());
    EXPECT_EQ(second.failure(), QString());
}

TEST(VelkinRetrieval, TheDeleteChoiceIsAskedAgainBeforeEachVelkin) {
    // The user unchecks the box after the first velkin: the second one stays on the server.
    ScriptedServer server(kLogIn + QStringList{"C: STAT", "S: +OK 2 320", "C: TOP 1 0"} +
                          header({"Subject: [T] first", "From: ann@x.test"}) +
                          QStringList{"C: DELE 1", "S: +OK", "C: TOP 2 0"} +
                          header({"Subject: [T] second", "From: bob@x.test"}) +
                          QStringList{"C: Quit"});
    RecordingDesk desk;
    Pop3Session session;
    RetrievalRequest request = requestFor(server);
    int asked = 0;
    // True for the first question and false from then on, like a box unchecked between the two
    // velkins. The script holds a DELE for message 1 and none for message 2, yet both are listed.
    request.deleteKept = [&asked] { return ++asked == 1; };
    EXPECT_EQ(retrieveVelkins(session, request, desk),
              QStringLiteral("2 velkin(s) , 0 other message(s) "));
    // One question per velkin, asked at the time of its deletion; an answer remembered from the
    // start would give 1 here and delete the second message.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(server.failure(), QString());
}

TEST(VelkinRetrieval, ARefusedDeletionLeavesTheStatusAndSubjectOfItsMessage) {
    // Pipelined, the answers to later headers come before the refusal: the desk still ends on
    // the message whose deletion failed. Only velkins whose deletion was accepted are listed.
    const QStringList pipelinedLogIn = {"S: +OK ready",  "C: CAPA",    "S: +OK",
                                        "S: PIPELINING", "S: .",       "C: USER ann",
                                        "S: +OK",        "C: PASS pw", "S: +OK"};
    const QStringList one = header({"Subject: [T] one", "From: ann@x.test"});
    const QStringList two = header({"Subject: [T] two", "From: bob@x.test"});
    const QStringList three = header({"Subject: three", "From: cy@x.test"});
    // One command at a time, the refusal of DELE 1 stops everything: no further TOP is sent and
    // nothing is listed. Pipelined, the three TOPs go out together and both DELEs are sent before
    // the first is answered, so message 2 is deleted despite the refusal of message 1. It has to
    // be listed, because the deletion was accepted.
    const struct {
        const char* name;
        QStringList script;
        QStringList listed;  // the subjects of the entries listed
    } rows[] = {
        {"one command at a time",
         kLogIn + QStringList{"C: STAT", "S: +OK 3 900", "C: TOP 1 0"} + one +
             QStringList{"C: DELE 1", "S: -ERR locked"},
         {}},
        {"pipelined",
         pipelinedLogIn +
             QStringList{"C: STAT", "S: +OK 3 900", "C: TOP 1 0", "C: TOP 2 0", "C: TOP 3 0"} +
             one + two + three + QStringList{"C: DELE 1", "C: DELE 2", "S: -ERR locked", "S: +OK"},
         {"[T] two"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.script);
        RecordingDesk desk;
        Pop3Session session;
        try {
            retrieveVelkins(session, requestFor(server, true), desk);
            ADD_FAILURE() << "the retrieval ended as a success";
        } catch (const MailError& error) {
            EXPECT_EQ(error.text(), QStringLiteral("-ERR locked"));
        }
        EXPECT_EQ(server.failure(), QString());
        // In the pipelined row the headers of messages 2 and 3 have been read by then, so this
        // status must be put back to message 1 after them.
        EXPECT_EQ(desk.events.filter(QRegularExpression("^status ")).constLast(),
                  QStringLiteral("status Reading message 1 sur 3"));
        EXPECT_EQ(desk.events.filter(QRegularExpression("^step ")).constLast(),
                  QStringLiteral("step [T] one"));
        EXPECT_EQ(listedSubjects(desk), row.listed);
    }
}

TEST(VelkinRetrieval, AVelkinWhoseDeletionWasRefusedIsListedOnceAfterTheRetry) {
    const QStringList one = header({"Subject: [T] one", "From: ann@x.test"});
    // The retry starts by ending the first session, whose QUIT deletes nothing.
    ScriptedServer refusing(kLogIn + QStringList{"C: STAT", "S: +OK 1 300", "C: TOP 1 0"} + one +
                            QStringList{"C: DELE 1", "S: -ERR locked", "C: Quit"});
    ScriptedServer accepting(kLogIn + QStringList{"C: STAT", "S: +OK 1 300", "C: TOP 1 0"} + one +
                             QStringList{"C: DELE 1", "S: +OK", "C: Quit"});
    Pop3Session session;
    RecordingDesk desk;
    EXPECT_THROW(retrieveVelkins(session, requestFor(refusing, true), desk), MailError);
    // The message is still on the server and will be read again, so listing it now would show it
    // twice after the retry.
    EXPECT_EQ(listedSubjects(desk), QStringList());
    EXPECT_EQ(retrieveVelkins(session, requestFor(accepting, true), desk),
              QStringLiteral("1 velkin(s) , 0 other message(s) "));
    // The same desk took part in both retrievals, so this counts the entries of the two together.
    EXPECT_EQ(listedSubjects(desk), QStringList{"[T] one"});
    ASSERT_TRUE(refusing.waitFinished());
    EXPECT_EQ(refusing.failure(), QString());
    ASSERT_TRUE(accepting.waitFinished());
    EXPECT_EQ(accepting.failure(), QString());
}

TEST(RetrievalCore, WithKnownIdsReadsOnlyWhatIsNewAndKeepsTheIdsStillOnTheServer) {
    // Three messages with the ids a, b and c. Which TOP commands follow in a script depends on the
    // ids met before: with a known, reading starts at message 2.
    const QStringList listing = {"C: STAT", "S: +OK 3 900", "C: UIDL", "S: +OK",
                                 "S: 1 a",  "S: 2 b",       "S: 3 c",  "S: ."};
    const QStringList velkin2 =
        QStringList{"C: TOP 2 0"} + header({"Subject: [T] two", "From: bob@x.test"});
    const QStringList other3 =
        QStringList{"C: TOP 3 0"} + header({"Subject: three", "From: cy@x.test"});
    const QStringList allRead =
        QStringList{"C: TOP 1 0"} + header({"Subject: one", "From: ann@x.test"}) + velkin2 + other3;
    // The status counts the whole mailbox and not just what was read: 3 messages with 1 velkin
    // make 2 others, although message 1 was skipped as known. A refused TOP 3 does not end the
    // retrieval, but c is not kept, so the next one reads that message again. With x, y and z
    // known and none of them listed, all three headers are read and the status says that the ids
    // changed.
    const struct {
        const char* name;
        QStringList script;
        QList<QByteArray> metBefore;
        bool deleteKept;
        QString status;
        std::optional<QStringList> kept;  // none: the ids were not to be kept
    } rows[] = {
        {"the new messages only; a gone id forgotten",
         kLogIn + listing + velkin2 + other3 + QStringList{"C: Quit"},
         {"a", "gone"},
         false,
         "1 velkin(s) , 2 other message(s) ",
         QStringList{"a", "b", "c"}},
        {"a velkin deleted leaves no id",
         kLogIn + listing + velkin2 + QStringList{"C: DELE 2", "S: +OK"} + other3 +
             QStringList{"C: Quit"},
         {"a"},
         true,
         "1 velkin(s) , 2 other message(s) ",
         QStringList{"a", "c"}},
        {"a header not read leaves no id",
         kLogIn + listing + velkin2 + QStringList{"C: TOP 3 0", "S: -ERR busy", "C: Quit"},
         {"a"},
         false,
         "1 velkin(s) , 2 other message(s) ",
         QStringList{"a", "b"}},
        {"UIDL refused: every header read, no ids kept",
         kLogIn + QStringList{"C: STAT", "S: +OK 3 900", "C: UIDL", "S: -ERR no"} + allRead +
             QStringList{"C: Quit"},
         {"a"},
         false,
         "1 velkin(s) , 2 other message(s) ",
         std::nullopt},
        {"ids changed: every header read, and said",
         kLogIn + listing + allRead + QStringList{"C: Quit"},
         {"x", "y", "z"},
         false,
         "1 velkin(s) , 2 other message(s) " + idsChangedText(),
         QStringList{"a", "b", "c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.script);
        RecordingDesk desk;
        Pop3Session session;
        RetrievalRequest request = requestFor(server, row.deleteKept);
        std::optional<QStringList> kept;
        request.knownIds = KnownIds{{row.metBefore.begin(), row.metBefore.end()},
                                    [&kept](const QSet<QByteArray>& ids) {
                                        // Filled on the call itself, so that a call with an empty
                                        // set differs from no call at all, which is what the
                                        // refused UIDL expects.
                                        kept.emplace();
                                        for (const QByteArray& id : ids)
                                            *kept << QString::fromLatin1(id);
                                        // A set has no fixed order, so the ids are sorted before
                                        // they are compared.
                                        kept->sort();
                                    }};
        EXPECT_EQ(retrieveVelkins(session, request, desk), row.status);
        EXPECT_EQ(kept, row.kept);
        EXPECT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString());
    }
}

// The desk's retrieval and `velkin fetch` log in the same way: to a server beyond loopback
// without TLS, USER and PASS go only with the user's consent for that server, asked once; a
// server that listed STLS is held to TLS from then on, even when it refused to start it.
TEST(VelkinRetrieval, UserAndPasswordGoInTheClearOnlyWithConsent) {
    // The dialogue of a connection given up before the log-in: no capabilities are learned, and
    // the client quits without naming the user.
    const QStringList stopped = {"S: +OK ready", "C: CAPA", "S: -ERR", "C: Quit"};
    struct Row {
        const char* name;
        bool allowedBefore;
        bool answer;
        QStringList script;
        bool loggedIn;
        // How often the user is asked. It stays 0 when consent was stored earlier, so the answer
        // in that row is not used, and also when the server listed STLS, because consent cannot
        // replace TLS there.
        int questions;
        bool allowedAfter;
        bool heldToTls;
    };
    const std::vector<Row> rows = {
        {"refused: nothing secret sent", false, false, stopped, false, 1, false, false},
        {"allowed now: stored, and the retrieval runs once more", false, true,
         stopped + QStringList{"NEXT"} + kLogIn + QStringList{"C: STAT", "S: +OK 0 0", "C: Quit"},
         true, 1, true, false},
        {"allowed before: no question", true, false,
         kLogIn + QStringList{"C: STAT", "S: +OK 0 0", "C: Quit"}, true, 0, true, false},
        {"STLS listed but refused: held to TLS, no log-in",
         false,
         false,
         {"S: +OK ready", "C: CAPA", "S: +OK\r\nSTLS\r\n.", "C: STLS", "S: -ERR not now",
          "C: Quit"},
         false,
         0,
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(row.script);
        const QString endpoint = server.address();
        QStringList questions;
        bool allowed = row.allowedBefore;
        bool heldToTls = false;
        TlsMemory memory;
        // Reads the variable at the time of the call, so consent given during the first attempt is
        // already in force when the retrieval runs once more.
        memory.trustFor = [&](const QString&) {
            TlsTrust trust;
            trust.clearLogInAllowed = allowed;
            return trust;
        };
        memory.rememberTls = [&](const QString& remembered) {
            // Once set it stays set, and it is set for this server's own endpoint alone;
            // remembering another endpoint would leave the row failing.
            heldToTls = heldToTls || remembered == endpoint;
        };
        memory.allowClearLogIn = [&](const QString& consented) { allowed = consented == endpoint; };
        Pop3Session session(std::make_unique<FarTransport>(2'000));
        RecordingDesk desk;
        const auto ask = [&](const QString& question) {
            questions << question;
            return row.answer;
        };

        if (row.loggedIn) {
            // After a yes, the second attempt happens within this same call: the script's NEXT
            // separates the stopped connection from the one that logs in.
            EXPECT_NO_THROW(retrieveRememberingTls(session, requestFor(server), desk, memory, ask));
        } else {
            EXPECT_THROW(retrieveRememberingTls(session, requestFor(server), desk, memory, ask),
                         MailError);
        }

        ASSERT_TRUE(server.waitFinished());
        EXPECT_EQ(server.failure(), QString());
        if (!row.loggedIn) {
            // Looks through what the server received for the password, given the user name as
            // well; an empty result means that no line held it.
            EXPECT_EQ(
                lineHoldingPassword(server.received(), QStringLiteral("ann"), QStringLiteral("pw")),
                QString());
            EXPECT_FALSE(server.received().join('\n').contains(QLatin1String("USER")));
        }
        EXPECT_EQ(questions.size(), row.questions);
        if (!questions.isEmpty()) {
            // The question has to name the server it is about, since the consent is stored for
            // that endpoint.
            EXPECT_EQ(questions.first(), clearLogInQuestionText(endpoint));
        }
        EXPECT_EQ(allowed, row.allowedAfter);
        EXPECT_EQ(heldToTls, row.heldToTls);
    }
}
namespace {

// The ids kept by the retrievals of one account, each retrieval starting from the last keep.
struct IdsKeeper {
    QSet<QByteArray> known;
    int keeps = 0;

    void attachTo(RetrievalRequest& request) {
        // The callback holds a pointer to this keeper, so the keeper must outlive the request. A
        // new request has to be attached again to start from the ids kept last.
        request.knownIds = KnownIds{known, [this](const QSet<QByteArray>& ids) {
                                        known = ids;
                                        ++keeps;
                                    }};
    }
};

QStringList entriesOf(const RecordingDesk& desk) {
    QStringList entries;
    // Joins the batches into one list, so a test can count entries without depending on how they
    // were grouped.
    for (const QString& event : desk.events.filter(QRegularExpression("^entries ")))
        entries += event.mid(8).split(QLatin1Char('|'));
    return entries;
}

// Both messages have an id of their own, so each is read until its id is known.
const QStringList kTwoListed = {"C: STAT", "S: +OK 2 600", "C: UIDL", "S: +OK",
                                "S: 1 a",  "S: 2 b",       "S: ."};

}  // namespace

TEST(RetrievalCore, AVelkinWhoseDeletionWasRefusedIsListedOnce) {
    ScriptedServer first(kLogIn + kTwoListed + QStringList{"C: TOP 1 0"} +
                         header({"Subject: [T] one", "From: ann@x.test"}) +
                         QStringList{"C: DELE 1", "S: -ERR locked", "C: Quit"});
    IdsKeeper ids;
    Pop3Session session;
    RecordingDesk firstDesk;
    RetrievalRequest request = requestFor(first, true);
    ids.attachTo(request);
    // The refusal comes before message 2 is read, so neither message has been dealt with and the
    // set of known ids stays empty.
    EXPECT_THROW(retrieveVelkins(session, request, firstDesk), DeletionFailed);
    EXPECT_EQ(entriesOf(firstDesk), QStringList()) << "its deletion was refused";
    EXPECT_EQ(ids.known, QSet<QByteArray>()) << "message 1 unlisted, message 2 never read";

    // The next retrieval ends the first session, reads both and lists the velkin once deleted.
    ScriptedServer second(kLogIn + kTwoListed + QStringList{"C: TOP 1 0"} +
                          header({"Subject: [T] one", "From: ann@x.test"}) +
                          QStringList{"C: DELE 1", "S: +OK", "C: TOP 2 0"} +
                          header({"Subject: two", "From: bob@x.test"}) + QStringList{"C: Quit"});
    RecordingDesk secondDesk;
    request = requestFor(second, true);
    ids.attachTo(request);
    EXPECT_EQ(retrieveVelkins(session, request, secondDesk),
              QStringLiteral("1 velkin(s) , 1 other message(s) "));
    EXPECT_EQ(entriesOf(secondDesk).size(), 1);
    // Message 1 was deleted, so its id would be of no use later; message 2 stays on the server as
    // read, and b keeps it from being read again.
    EXPECT_EQ(ids.known, QSet<QByteArray>{"b"}) << "message 1 deleted";
    // Both servers are checked at the end because the first one gets its Quit from the second
    // retrieval.
    for (ScriptedServer* server : {&first, &second}) {
        ASSERT_TRUE(server->waitFinished());
        EXPECT_EQ(server->failure(), QString());
    }
}

TEST(RetrievalCore, ACutShortRetrievalKeepsTheIdsOfWhatReachedTheDeskAndSendsNoQuit) {
    // The server goes silent at the second header; the program ends meanwhile.
    ScriptedServer server(kLogIn + kTwoListed + QStringList{"C: TOP 1 0"} +
                          header({"Subject: [T] one", "From: ann@x.test"}) +
                          QStringList{"C: DELE 1", "S: +OK", "C: TOP 2 0", "WAIT 5000"});
    IdsKeeper ids;
    Pop3Session session;
    // Ends the program's background work as soon as the first entries arrive, while the server is
    // silent at TOP 2. The entries are recorded first, so what reached the desk can still be
    // counted.
    struct EndingDesk : RecordingDesk {
        void addEntries(const QStringList& entries) override {
            RecordingDesk::addEntries(entries);
            abandonOffThreadWork();
        }
    } desk;
    RetrievalRequest request = requestFor(server, true);
    ids.attachTo(request);
    EXPECT_THROW(retrieveVelkins(session, request, desk), WorkAbandoned);
    EXPECT_EQ(entriesOf(desk).size(), 1);
    EXPECT_EQ(ids.keeps, 1);
    // The id a is kept although DELE 1 was accepted: without a QUIT the server does not carry the
    // deletion out, so message 1 will be listed there again, and its id is what stops a second
    // entry for it.
    EXPECT_EQ(ids.known, (QSet<QByteArray>{"a"})) << "the listed velkin met, the unread one not";
    ASSERT_TRUE(server.waitFinished());
    EXPECT_FALSE(server.received().contains(QStringLiteral("Quit")))
        << "without QUIT the server deletes nothing";
}

TEST(RetrievalCore, AMailboxAnnouncedAsBillionsCostsOnlyTheMessagesListed) {
    // A hostile or broken server: STAT claims 2^31 - 1 messages, UIDL lists three.
    ScriptedServer server(kLogIn +
                          QStringList{"C: STAT", "S: +OK 2147483647 0", "C: UIDL", "S: +OK",
                                      "S: 1 a", "S: 2 b", "S: 3 c", "S: .", "C: TOP 2 0"} +
                          header({"Subject: [T] two", "From: bob@x.test"}) +
                          QStringList{"C: TOP 3 0"} + header({"Subject: three"}) +
                          QStringList{"C: Quit"});
    IdsKeeper ids;
    // With a known, the first header asked for is that of message 2, as the script demands.
    ids.known = {"a"};
    RetrievalRequest request = requestFor(server);
    ids.attachTo(request);
    Pop3Session session;
    RecordingDesk desk;
    QElapsedTimer clock;
    clock.start();
    // The others are counted from the three messages listed, 3 - 1 = 2, and not from the number
    // that STAT announced.
    EXPECT_EQ(retrieveVelkins(session, request, desk),
              QStringLiteral("1 velkin(s) , 2 other message(s) "));
    // Walking every announced number would take minutes and gigabytes.
    EXPECT_LT(clock.elapsed(), 5'000);
    // Message 1 was known and messages 2 and 3 were read, so all three listed ids are kept.
    EXPECT_EQ(ids.known, (QSet<QByteArray>{"a", "b", "c"}));
    ASSERT_TRUE(server.waitFinished());
    EXPECT_EQ(server.failure(), QString());
}
