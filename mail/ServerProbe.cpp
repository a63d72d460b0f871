/*
 * Opens one SMTP or POP3 session without a user name or password and turns the outcome, a
 * MailError included, into a ProbeResult; probeWith runs the sequence and gets the calls that
 * differ by protocol as callables.
 */
#include "mail/ServerProbe.h"

#include "mail/Pop3Session.h"
#include "mail/SmtpSession.h"

namespace {

// Opens the session with `open`, notes what it offers, and ends it politely: a failing "Quit"
// changes nothing of what was seen.
template <class Session, class Open, class Offers>
ProbeResult probeWith(Session& session, Open open, Offers offers) {
    ProbeResult result;
    try {
        open();
        result.secure = session.secure();
        result.mechanisms = offers();
        // Set last, so it stays false when a step before it throws.
        result.answered = true;
    } catch (const MailError& error) {
        result.failure = error;
    }
    // Read after a failure too: SmtpSession keeps the greeting it got when a later step of connect
    // throws.
    result.greeting = session.greeting();
    try {
        session.disconnect();
    } catch (const MailError&) {
    }
    return result;
}

}  // namespace

ProbeResult probeServer(const QString& field, MailProtocol protocol, const TlsTrust& trust,
                        std::unique_ptr<LineTransport> transport) {
    if (protocol == MailProtocol::Smtp) {
        SmtpSession session(std::move(transport));
        return probeWith(
            session,
            [&] {
                session.connect({field, false, {}, {}}, trust);
            },
            [&] { return session.offeredMechanisms(); });
    }
    Pop3Session session(std::move(transport));
    return probeWith(
        session,
        [&] {
            session.open({field, {}, {}}, trust);
        },
        [&] { return session.saslMechanisms(); });
}
