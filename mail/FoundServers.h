#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/MailSettings.h"
#include "mail/ClientConfig.h"
#include "mail/ServerAddress.h"

// What a discovery found for an address, in the settings' own terms, and where it came from.

enum class FoundBy {
    Autoconfig,       // the provider's autoconfig file, https://autoconfig.<domain>/...
    WellKnown,        // the domain's own, https://<domain>/.well-known/autoconfig/...
    SrvRecord,        // a DNS SRV record (RFC 6186)
    Probe,            // a connection to one of the usual host names
    ClearAutoconfig,  // the autoconfig file over plain http, each server confirmed by a probe
};

struct FoundServer {
    MailProtocol protocol = MailProtocol::Smtp;
    QString field = {};  // as the settings hold it: "smtps://host", "host:587", "pop3s://host"
    Security security = Security::Tls;
    QString user = {};
    LoginKind login = LoginKind::Password;
    QString oauthIssuer = {};  // with OAuth, when the source names one
    FoundBy foundBy = FoundBy::Probe;
    QString origin = {};  // the file's address, the SRV record's name, or the host and port probed
};

struct DiscoveredSetup {
    QString address;
    QString domain;
    std::optional<FoundServer> smtp;
    std::optional<FoundServer> pop3;
    // Each step taken and what it gave, in order, for a user who wants to know why.
    QStringList tried;

    bool complete() const { return smtp && pop3; }
    bool nothingFound() const { return !smtp && !pop3; }
};

// The server field for a host and port: TLS from the first byte behind the protocol's scheme
// (its port left out when it is the usual one), else "host:port" (the port left out when it is
// 25 or 110). None when the field could not say it: a port kept for implicit TLS (465, 995)
// without it.
std::optional<QString> serverFieldFor(MailProtocol protocol, const QString& host, quint16 port,
                                      Security security);

// "the provider's autoconfig file https://...", "the DNS record _submissions._tcp.example.org",
// and so on.
QString foundByText(const FoundServer& server);
// "autoconfig", "well-known", "srv", "probe", "http-autoconfig".
QString foundByName(FoundBy foundBy);
// "password", "OAuth 2.0", "none".
QString loginText(LoginKind login);
// "TLS from the first byte", "STARTTLS", "STLS", "none".
QString securityText(const FoundServer& server);

// The settings with what was found: the sender address, and for each server found its field,
// its user name and, for SMTP, the access mode its log-in needs. Nothing else changes.
MailSettings withDiscoveredServers(MailSettings settings, const DiscoveredSetup& setup);
