#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "mail/LineTransport.h"
#include "mail/MessageText.h"
#include "mail/RecipientReplies.h"
#include "mail/TlsTrust.h"

struct SmtpSettings {
    // "host", "host:port", "[v6]:port"; port 25 when none. Port 465 or a leading "smtps://"
    // asks for TLS from the start.
    QString server;
    // Log in before sending: with the access token when there is one (OAUTHBEARER when
    // offered, else XOAUTH2; a server offering neither is an error), else with the password
    // (LOGIN when offered, else PLAIN when offered).
    bool useLogin = false;
    QString user;
    QString password;
    QString accessToken = {};  // OAuth 2.0; a secret, as the password is
};

// One SMTP session: connect (TLS first when asked for, greeting, ehlo/helo, STARTTLS and ehlo
// again when offered), send (rset, auth, envelope, data; again for recipients over the server's
// limit), disconnect.
// Blocking; safe to run on a worker thread. Failures throw MailError with the user's text.
class SmtpSession {
public:
    explicit SmtpSession(std::unique_ptr<LineTransport> transport = makeSocketTransport());
    ~SmtpSession();

    // `trust` is what the caller remembers of this server's TLS (see TlsTrust).
    void connect(const SmtpSettings& settings, const TlsTrust& trust = {});
    // A password log-in goes out only over TLS, to a server on loopback, or to a server the user
    // allowed it for (`trust`); else it throws ClearLogInRefused before sending anything.
    // AUTH with the settings' user name and password or access token alone, as the log-in before
    // sending would do, so a caller can learn whether they are accepted without sending
    // anything. Throws MailError; TokenRefused when the server refuses the access token.
    void authenticate();
    // Sends the message to every To and BCC recipient (or to `delivery`'s), in further
    // transactions when the server limits the recipients of one; see deliverInTransactions.
    // Gives the server's reply to each recipient, in order. Throws RecipientsRefused when the
    // server refused recipients and the message went to none; TokenRefused when the log-in with
    // the access token is refused.
    QList<RecipientReply> send(const OutgoingMessage& message, const SendingTime& when,
                               HeaderLanguage language, const Delivery& delivery = {});
    // Sends "Quit" while connected, then closes; a failing "Quit" still closes and rethrows.
    void disconnect();
    bool connected() const;
    // Whether the connection runs over TLS.
    bool secure() const;
    // Whether the last connect found TLS at the server (STARTTLS offered, or a handshake begun),
    // even when the session failed or closed after it, its certificate refused included: the
    // caller remembers the server by it, so it is never spoken to in the clear again.
    bool reachedOverTls() const;
    const QStringList& offeredMechanisms() const;

    // What the server said on the latest connect, kept after a failure for a report: its
    // greeting's first line, the extension lines of its last extension greeting (after the
    // TLS start, when there was one; code removed, e.g. "SIZE 10240000"), and whether it
    // offered STARTTLS in the clear. Server text, made safe to show.
    const QString& greeting() const;
    const QStringList& extensions() const;
    bool offeredStartTls() const;
    std::optional<TlsDetails> tlsDetails() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
