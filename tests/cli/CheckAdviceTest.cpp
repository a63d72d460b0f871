#include <gtest/gtest.h>

#include "cli/CheckAdvice.h"
#include "cli/ServerCheck.h"
#include "tests/support/QtPrinters.h"

namespace {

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
    ServerReport secureElsewhere = reached(MailProtocol::Pop3, {"TOP", "UIDL"});
    secureElsewhere.secureAlternative = QStringLiteral("mail.example.org:995");
    secureElsewhere.secureAlternativeStart = TlsStart::Implicit;
    ServerReport closed = reached(MailProtocol::Smtp, {});
    closed.failure = MailError(QStringLiteral("refused"), {}, MailFailure::Unreachable);
    closed.secureAlternative = QStringLiteral("mail.example.org:465");
    closed.secureAlternativeStart = TlsStart::Implicit;
    ServerReport silent = reached(MailProtocol::Smtp, {});
    silent.failure = MailError(QStringLiteral("too slow"), {}, MailFailure::TimedOut);
    ServerReport noTop = reached(MailProtocol::Pop3, {"UIDL", "STLS"});
    noTop.tlsStart = TlsStart::Upgrade;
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
        EXPECT_EQ(recommendations(c.report), c.advice);
    }
    EXPECT_EQ(plannedSteps(closed), QStringList());
}
