/*
 * Guards a log-in by throwing unless one of three conditions holds. It asks the live transport, so
 * call it once connected and after any upgrade to TLS.
 */
#include "mail/ClearLogIn.h"

#include "mail/LineTransport.h"
#include "mail/MailTexts.h"
#include "mail/TlsTrust.h"

ClearLogInRefused::ClearLogInRefused(const QString& endpoint)
    : MailError(clearLogInRefusedText(endpoint), {}, MailFailure::NoSecureLogIn),
      endpoint_(endpoint) {}

void requireSafeLogIn(const LineTransport& transport, const TlsTrust& trust,
                      const QString& endpoint) {
    if (transport.isSecure() || transport.peerOnLoopback() || trust.clearLogInAllowed) return;
    throw ClearLogInRefused(endpoint);
}
