/*
 * Signs in to a shared mail server with an access token, once per OAuth mechanism, and checks that
 * the retrieval lists the one message waiting there and sends the expected AUTH command.
 * ListingDesk keeps the entries and ignores the other calls.
 */
#include <gtest/gtest.h>

#include "receiving/VelkinRetrieval.h"
#include "tests/support/MailServers.h"
#include "tests/support/OAuthAccount.h"
#include "tests/support/QtPrinters.h"

// A retrieval that logs in to the real Dovecot with an OAuth access token.

namespace {

const QString kAlice = QStringLiteral("alice@velkin.test");

class ListingDesk : public RetrievalDesk {
public:
    void setStatus(const QString&) override {}
    void setStepText(const QString&) override {}
    void addEntries(const QStringList& added) override { entries << added; }
    void hideProgress() override {}
    void pump() override {}
    QStringList entries;
};

}  // namespace

TEST(SignedInRetrieval, EachMechanismReadsTheMailbox) {
    MailServers& servers = MailServers::sharedOAuth();
    ASSERT_TRUE(servers.available()) << servers.whyUnavailable().toStdString();
    OAuthAccount account;
    ASSERT_EQ(account.signInAs(kAlice), QString());
    // The server is shared between tests, so the mailbox is emptied first. The one message serves
    // both passes, since the request asks for no deletion.
    servers.clearMailbox(kAlice);
    servers.dropMessage(kAlice, MailServers::generatedMessage(1, true));
    for (const auto& [hideOAuthBearer, command] :
         {std::pair{false, QStringLiteral("AUTH OAUTHBEARER")},
          std::pair{true, QStringLiteral("AUTH XOAUTH2")}}) {
        SCOPED_TRACE(command.toStdString());
        const auto watch = std::make_shared<LogInWatch>();
        Pop3Session session(makeLogInWatchingTransport(watch, hideOAuthBearer));
        RetrievalRequest request;
        // The password stays empty: the log-in has to work from the sign-in and the tokens alone.
        request.settings = {servers.pop3Address(), kAlice, QString()};
        request.signIn = account.signIn();
        request.tokens = &account.tokens;
        ListingDesk desk;
        try {
            EXPECT_EQ(retrieveVelkins(session, request, desk),
                      QStringLiteral("1 velkin(s) , 0 other message(s) "));
        } catch (const MailError& failure) {
            // Recording the failure without leaving the loop lets the second mechanism still be
            // tried.
            ADD_FAILURE() << failure.text().toStdString();
        }
        EXPECT_EQ(desk.entries.size(), 1);
        EXPECT_EQ(watch->authCommands, QStringList{command});
    }
}
