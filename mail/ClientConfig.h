#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "mail/MailError.h"
#include "mail/ServerAddress.h"

// A provider's "clientConfig" file (the autoconfig format, version 1.1): its POP3 incoming and
// SMTP outgoing servers, read as untrusted input from the network.

enum class Security { Tls, StartTls, Plain };  // socketType SSL, STARTTLS, plain
enum class LoginKind { Password, OAuth, None };

struct ConfigServer {
    MailProtocol protocol = MailProtocol::Smtp;
    QString host;  // a usable host name, %EMAILDOMAIN% already replaced
    quint16 port = 0;
    Security security = Security::Tls;
    // The first "authentication" the program can use, in the file's order.
    LoginKind login = LoginKind::Password;
    // The "username" element as written, placeholders and all; empty when there is none.
    QString userPattern;
};

struct ClientConfig {
    // The usable POP3 and SMTP servers, in the file's order; IMAP and the others are left out,
    // and so is an entry with a faulty host, port, socket type or user name, or with no
    // authentication the program can use.
    QList<ConfigServer> servers;
    QString oauthIssuer;  // the "oAuth2" element's "issuer", when the file has one
};

// Reads the file for the address whose local part and domain replace the placeholders. Throws
// MailError with the reason when the file is not well-formed XML, holds a document type
// declaration, or is not a clientConfig.
ClientConfig readClientConfig(const QByteArray& xml, const QString& address);

// The user name a pattern gives for an address: %EMAILADDRESS%, %EMAILLOCALPART% and
// %EMAILDOMAIN% replaced, the address itself for an empty pattern. None when what it gives holds
// a control character or another placeholder, or is longer than 255 characters: it would go on
// a command line.
std::optional<QString> userNameFor(const QString& pattern, const QString& address);

// A host name as a server field may hold it: letters, digits, "-" and "_" in dot-separated
// labels of at most 63 characters, 253 in all (an IPv4 address passes too).
bool isUsableHostName(const QString& host);

// The domain of an address (after its last "@"), in lower case; empty when the address is not
// one a discovery can start from: no local part, a domain that is no usable host name or has no
// dot, control characters.
QString addressDomain(const QString& address);
