/*
 * Hands hand-built ServerReport values to recommendations() and compares the complete list of
 * advice, so no connection is made. A report starts from reached(), which describes a server that
 * answered, and each case then sets the fields its condition needs. The first test covers ports,
 * time-outs and missing commands. The second covers sign-ins over TLS, where the advice turns on
 * the log-in result, its text and whether a password was used.
 */
#include <gtest/gtest.h>

#include "cli/CheckAdvice.h"
#include "cli/ServerCheck.h"
#include "tests/support/QtPrinters.h"

namespace {

// Leaves `failure` unset, so the report counts as a successful contact until a case says
// otherwise. `field` is the host without a port and `endpoint` the host with one: the closed
// port's advice speaks of mail.example.org:25, although the field never named 25.
ServerReport reached(MailProtocol protocol, QStringList listed) {
    ServerReport report;
    report.protocol = protocol;
    report.field = QStringLiteral("mail.example.org");
    report.endpoint = protocol == MailProtocol::Smtp ? QStringLiteral("mail.example.org:25")
                                                     : QStringLiteral("mail.example.org:110");
    report.extensions = std::move(listed);
    return report;
}

}  // namespace

// The advice for conditions the real and scripted servers of the other tests do not show.
TEST(CheckAdvice, NamesWhatIsMissingAndWhereToFindIt) {
    struct Case {
        const char* name;
        ServerReport report;
        QStringList advice;
    };
    // The server itself works, so the one thing to advise is the move to 995. TOP and UIDL are
    // listed to keep advice about missing commands out of the list.
    ServerReport secureElsewhere = reached(MailProtocol::Pop3, {"TOP", "UIDL"});
    secureElsewhere.secureAlternative = QStringLiteral("mail.example.org:995");
    secureElsewhere.secureAlternativeStart = TlsStart::Implicit;
    ServerReport closed = reached(MailProtocol::Smtp, {});
    closed.failure = MailError(QStringLiteral("refused"), {}, MailFailure::Unreachable);
    closed.secureAlternative = QStringLiteral("mail.example.org:465");
    closed.secureAlternativeStart = TlsStart::Implicit;
    // Without a `secureAlternative` there is no other port to suggest, so the time-out advice
    // stands alone.
    ServerReport silent = reached(MailProtocol::Smtp, {});
    silent.failure = MailError(QStringLiteral("too slow"), {}, MailFailure::TimedOut);
    // TLS is marked as in use through STLS, which leaves the absent TOP as the one thing to advise
    // on.
    ServerReport noTop = reached(MailProtocol::Pop3, {"UIDL", "STLS"});
    noTop.tlsStart = TlsStart::Upgrade;
    // No MailFailure is passed here, unlike in the two failures above, and the expected list of
    // advice is empty.
    ServerReport brokenDialogue = reached(MailProtocol::Pop3, {});
    brokenDialogue.failure = MailError(QStringLiteral("-ERR go away"), QStringLiteral("-ERR"));

    const Case cases[] = {
        {"TLS on another port",
         secureElsewhere,
         {"the server offers TLS on 995; set the POP3 server to mail.example.org:995"}},
        {"closed port, TLS on another",
         closed,
         {"nothing answers on mail.example.org:25; the server offers TLS on 465; set the SMTP "
          "server to mail.example.org:465"}},
        {"time-out",
         silent,
         {"mail.example.org:25 does not answer in time: check the host name, the port and any "
          "firewall between"}},
        {"no TOP", noTop, {"the server does not list TOP, which Velkin needs to read the headers"}},
        {"refused greeting: the error says it all", brokenDialogue, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists makes a surplus or reordered piece of advice fail the row as well
        // as a missing one.
        EXPECT_EQ(recommendations(c.report), c.advice);
    }
    // Nothing answered on the closed port, so there are no steps to foretell, even though another
    // port offers TLS.
    EXPECT_EQ(plannedSteps(closed), QStringList());
}

// Where a password is no longer the way in, or the OAuth sign-in fails, the advice says what to
// do; an account that signs in with OAuth already gets no word of it.
TEST(CheckAdvice, PointsToTheOAuthSignInWherePasswordsFail) {
    struct Case {
        const char* name;
        ServerReport report;
        QStringList advice;
    };
    // TLS is on and TOP and UIDL are listed, for SMTP reports too, so that advice can come from
    // the sign-in alone. Password and OAuth mechanisms are both offered in every row; `password`
    // tells which way was taken.
    const auto overTls = [](MailProtocol protocol, LoginCheck login, bool password) {
        ServerReport report = reached(protocol, {"TOP", "UIDL"});
        report.tlsStart = TlsStart::Implicit;
        report.mechanisms = {"PLAIN", "LOGIN", "XOAUTH2", "OAUTHBEARER"};
        report.login = std::move(login);
        report.passwordLogIn = password;
        return report;
    };
    // The row using this text passes `password` as false, so the advice must speak of the access
    // token and not of the user name or password.
    const QString refusedToken =
        QStringLiteral("The server refused the access token: 535 5.7.8 Error (invalid_token)");
    // The inner braces fill a LoginCheck in order: result, text of the refusal, mechanism and, in
    // the last row, the error. Where the text says that passwords are not taken, two pieces of
    // advice follow: first the one about the settings, then the OAuth one. The last row gets its
    // advice with MailFailure::SignInAgain set in the error.
    const Case cases[] = {
        {"password accepted where OAuth is offered",
         overTls(MailProtocol::Smtp, {LoginResult::Accepted, {}, "LOGIN"}, true),
         {"the server also takes OAuth (OAUTHBEARER, XOAUTH2); where the provider no longer "
          "takes passwords, sign in with velkin auth login --smtp --issuer URL --client-id ID"}},
        {"basic authentication switched off",
         overTls(MailProtocol::Pop3,
                 {LoginResult::Refused,
                  "-ERR [AUTH] 5.7.139 Authentication unsuccessful, basic authentication is "
                  "disabled",
                  {}},
                 true),
         {"the server refuses the POP3 user name or password of the settings",
          "the server refuses passwords for this account: sign in with OAuth (velkin auth login "
          "--pop3 --issuer URL --client-id ID)"}},
        {"an application password asked for",
         overTls(MailProtocol::Smtp,
                 {LoginResult::Refused, "534 5.7.9 Application-specific password required", {}},
                 true),
         {"the server refuses the SMTP user name or password of the settings",
          "the server refuses passwords for this account: sign in with OAuth (velkin auth login "
          "--smtp --issuer URL --client-id ID)"}},
        {"signed in with OAuth",
         overTls(MailProtocol::Smtp, {LoginResult::Accepted, {}, "OAUTHBEARER"}, false),
         {}},
        {"the access token refused",
         overTls(MailProtocol::Smtp, {LoginResult::Refused, refusedToken, "OAUTHBEARER"}, false),
         {"the server refuses the access token of the SMTP sign-in: check the user name and the "
          "scopes, or sign in again"}},
        {"the sign-in expired",
         overTls(MailProtocol::Pop3,
                 {LoginResult::Refused,
                  "sign in again",
                  {},
                  MailError("sign in again", {}, MailFailure::SignInAgain)},
                 false),
         {"sign in again: velkin auth login --pop3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recommendations(c.report), c.advice);
    }
}
