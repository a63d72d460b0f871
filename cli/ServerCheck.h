#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/SignInSettings.h"
#include "mail/MailError.h"
#include "mail/ServerAddress.h"
#include "mail/TlsDetails.h"
#include "mail/TlsTrust.h"

class AccessTokens;

// What one server offers and how a log-in with the stored credentials went, as found by
// connecting to it with the program's own sessions; nothing is sent.

enum class TlsStart { None, Upgrade, Implicit };  // Upgrade: STARTTLS (SMTP) or STLS (POP3)
// NotTried: the settings ask for none or lack the user; Unavailable: the server offers no way
// the program logs in with.
enum class LoginResult { NotTried, Unavailable, Accepted, Refused };

struct LoginCheck {
    LoginResult result = LoginResult::NotTried;
    QString text;       // why it was not tried or not available, or the server's refusal
    QString mechanism;  // the AUTH mechanism used (POP3: with OAuth only)
    // No access token could be had for the log-in (the sign-in must be made again, the
    // authorization server or the keyring did not answer, the token command failed).
    std::optional<MailError> tokenFailure = {};
};

// POP3, after an accepted log-in: whether the server lists unique ids (UIDL), and how many
// messages have one of their own, so that a retrieval reads them only once.
struct UniqueIdsCheck {
    bool asked = false;
    bool offered = false;
    int messages = 0;  // STAT's count
    int unique = 0;    // messages with a usable id no other message has
    QString failure;   // the listing failed with this text
};

struct ServerReport {
    MailProtocol protocol = MailProtocol::Smtp;
    QString field;                     // the server as given, empty when the settings name none
    QString endpoint;                  // "host:port"
    std::optional<MailError> failure;  // the connection could not be made or kept
    QString certificateReasons;        // set when the certificate was refused
    QString certificateFingerprint;
    QString greeting;
    // SMTP: the lines of the last extension greeting; POP3: the CAPA names.
    QStringList extensions;
    QStringList mechanisms;       // SMTP AUTH, POP3 SASL mechanisms, upper case
    bool passwordLogIn = false;   // the settings log in to it with a password
    bool offeredUpgrade = false;  // STARTTLS or STLS offered in the clear
    TlsStart tlsStart = TlsStart::None;
    std::optional<TlsDetails> tls;
    LoginCheck login;
    UniqueIdsCheck uniqueIds;
    // A server field of the same host that gives TLS where this one does not, and how.
    QString secureAlternative;
    TlsStart secureAlternativeStart = TlsStart::None;
};

struct CheckCredentials {
    bool logIn = false;  // false: the log-in is not tried, for the reason below
    QString notTriedReason;
    QString user;
    QString password;
    // An OAuth log-in takes its access token from `tokens` instead of the password.
    SignInSettings signIn = {};
    AccessTokens* tokens = nullptr;
};

struct CheckConnection {
    TlsTrust trust;
    int timeoutMs = 20'000;
    // Server fields of the same host tried, in order, when this one gives no TLS; each gets the
    // shorter time-out.
    QStringList alternatives;
    int alternativeTimeoutMs = 5'000;
};

ServerReport checkSmtpServer(const QString& field, const CheckCredentials& credentials,
                             const CheckConnection& connection);
ServerReport checkPop3Server(const QString& field, const CheckCredentials& credentials,
                             const CheckConnection& connection);

// The line of the report's list that names `name`, letter case ignored ("SIZE 10240000"); null
// when none does.
QString listedLine(const ServerReport& report, QLatin1String name);

// The usual TLS ports of a protocol, in the order tried: 587 (STARTTLS) and 465 for SMTP, 995
// for POP3.
QList<quint16> usualTlsPorts(MailProtocol protocol);
// The host of a server field at each of `ports` other than the one it names.
QStringList secureAlternatives(const QString& field, MailProtocol protocol,
                               const QList<quint16>& ports);
