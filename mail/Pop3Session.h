#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "mail/LineTransport.h"
#include "mail/MessageNumbers.h"
#include "mail/MessageText.h"
#include "mail/Pop3Answers.h"
#include "mail/Pop3Pipelining.h"
#include "mail/TlsTrust.h"

struct Pop3Settings {
    // "host", "host:port", "[v6]:port"; port 110 when none. Port 995 or a leading "pop3s://"
    // asks for TLS from the start.
    QString server;
    QString user;
    QString password;
    // OAuth 2.0: when set, the log-in is "AUTH OAUTHBEARER" when CAPA's SASL line offers it,
    // else "AUTH XOAUTH2", instead of USER and PASS. A secret, as the password is.
    QString accessToken = {};
};

// One POP3 session: connect (TLS first when asked for, else CAPA and STLS when offered) and
// log in, STAT, UIDL, TOP n 0, DELE, QUIT.
// Blocking; safe to run on a worker thread. Failures throw MailError with the user's text.
class Pop3Session {
public:
    explicit Pop3Session(std::unique_ptr<LineTransport> transport = makeSocketTransport());
    ~Pop3Session();

    // `trust` is what the caller remembers of this server's TLS (see TlsTrust).
    void connect(const Pop3Settings& settings, const TlsTrust& trust = {});
    // connect() in two halves, for a caller that wants to see what the server offers before
    // the log-in: open() reads the greeting and starts TLS as connect() does, logIn() sends
    // the user name and password (only over TLS, to a server on loopback, or to one `trust`
    // allows it for; else it throws ClearLogInRefused first), or the access token. Either closes
    // the connection after "Quit" when it fails; logIn() throws TokenRefused when the access token
    // is refused.
    void open(const Pop3Settings& settings, const TlsTrust& trust = {});
    void logIn();
    int messageCount();
    // Fills `lines` with the header of message n; never throws. Lines read before a failure stay.
    bool readHeader(int n, QList<QByteArray>& lines);
    // Reads the headers of messages 1 to count in order, hands each to `examine` and deletes
    // the messages it asks to, telling `deleted` of each deletion the server accepted. When the
    // server's CAPA lists PIPELINING the commands go out ahead of their answers; otherwise each is
    // readHeader and deleteMessage in turn. The CAPA answer read before the log-in serves; after a
    // TLS start CAPA is asked again here. Throws DeletionFailed when a deletion fails, and
    // MailError with the reason when the connection is lost: no later header could be read,
    // whatever count STAT gave.
    void readHeaders(int count, const HeaderExamination& examine,
                     const DeletionAccepted& deleted = {});
    // The same for the chosen `messages` only, in the order given (none: no command at all).
    void readHeaders(const MessageNumbers& messages, const HeaderExamination& examine,
                     const DeletionAccepted& deleted = {});
    // The unique ids of the mailbox of `count` messages (STAT's), from one "UIDL" command: the
    // usable lines of the listing in the order sent (see uniqueIdLineOf), so a message may have
    // none, or several, and the number of lines. None when the server does not offer UIDL: its CAPA
    // answer lists capabilities without UIDL (the command is not sent then), or it refuses the
    // command; the session goes on either way. Throws MailError when the connection fails, or after
    // closing it when the listing runs past the mailbox.
    std::optional<UniqueIdListing> uniqueIds(int count);
    void deleteMessage(int n);
    void disconnect();
    bool connected() const;
    // Whether the connection runs over TLS.
    bool secure() const;
    // Whether the latest connect (or open) found TLS at the server (STLS listed, or a handshake
    // begun), even when the session failed or closed after it, its certificate refused included:
    // the caller remembers the server by it, so it is never spoken to in the clear again.
    bool reachedOverTls() const;

    // The greeting line of the latest open (kept after a failure; server text made safe to
    // show), and the capability names the server lists now: CAPA is asked when the answer
    // read before the TLS start no longer holds. None when the server refuses CAPA.
    const QString& greeting() const;
    QList<QByteArray> capabilities();
    // The SASL mechanisms CAPA lists now (upper case), asked as capabilities() is.
    QStringList saslMechanisms();
    std::optional<TlsDetails> tlsDetails() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
