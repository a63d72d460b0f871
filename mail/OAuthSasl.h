#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/ServerAddress.h"

// The two SASL mechanisms that carry an OAuth 2.0 access token instead of a password.
enum class OAuthMechanism {
    OAuthBearer,  // RFC 7628
    XOAuth2,      // the older form the big providers introduced
};

QByteArray mechanismName(OAuthMechanism mechanism);  // "OAUTHBEARER", "XOAUTH2"

// OAUTHBEARER when `offered` names it, else XOAUTH2 when it names that; none otherwise.
std::optional<OAuthMechanism> chooseOAuthMechanism(const QStringList& offered);

// The client's first message, base64-encoded. OAUTHBEARER: the GS2 header naming the user, then
// host, port and the bearer token as ^A-separated pairs; XOAUTH2: "user=", then the token.
QByteArray initialOAuthResponse(OAuthMechanism mechanism, const QString& user,
                                const HostPort& server, const QString& token);

// What the client sends back on an error challenge, so the server can end the exchange with its
// final reply: "AQ==" (a lone ^A) for OAUTHBEARER, an empty line for XOAUTH2.
QByteArray errorChallengeAnswer(OAuthMechanism mechanism);

// The reason an error challenge gives, its base64 JSON decoded: the "status" member, followed by
// the "scope" asked for when there is one ("invalid_token, scope https://mail.example/"). Server
// text made safe to show; empty when the challenge cannot be read.
QString challengeReason(const QByteArray& base64Challenge);

// Refuses a token that could not stand in the mechanisms' messages: visible ASCII only. The text
// never holds the token.
void requireUsableToken(const QString& token);

// The server refused the access token. The caller may get a fresh one and log in once more.
// text() holds the server's final reply and the reason its error challenge gave.
class TokenRefused : public MailError {
public:
    TokenRefused(const QString& text, const QString& serverLine, const QString& reason)
        : MailError(text, serverLine), reason_(reason) {}
    // The decoded reason of the error challenge ("invalid_token"); empty without one.
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Logs in with the token by `mechanism`. SMTP: "AUTH <mechanism> <initial response>", an
// answer to an error challenge ("334 <base64 JSON>"), then the final reply. POP3 in the two-line
// form: "AUTH <mechanism>", the server's "+", the initial response, the same error challenge
// ("+ <base64 JSON>"). Over a connection that is not TLS nothing is sent unless the server's
// address is on loopback. Throws TokenRefused when the server refuses the token, MailError on
// any other failure.
void logInWithToken(LineTransport& transport, MailProtocol protocol, OAuthMechanism mechanism,
                    const QString& user, const HostPort& server, const QString& token);
