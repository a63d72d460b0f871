/*
 * Puts what a discovery found into the terms of the settings and into words for the user.
 * serverFieldFor builds the field text, the text functions map enum values to fixed wordings, and
 * withDiscoveredServers copies a finished setup into the settings. The switches have no default,
 * so a compiler can warn about an enumerator left out; the empty text after them covers values
 * outside the enum.
 */
#include "mail/FoundServers.h"

std::optional<QString> serverFieldFor(MailProtocol protocol, const QString& host, quint16 port,
                                      Security security) {
    // StartTls and Plain give the same field text, so a caller who must tell them apart has to
    // keep the Security value. SMTP on port 465 with StartTls gives none.
    const bool tls = security == Security::Tls;
    // Without the scheme that port means TLS from the first byte.
    if (!tls && port == implicitTlsPort(protocol)) return std::nullopt;
    const QString name = host.endsWith(QLatin1Char('.')) ? host.chopped(1) : host;
    return serverField(protocol, name, port, tls);
}

QString foundByText(const FoundServer& server) {
    switch (server.foundBy) {
        case FoundBy::Autoconfig:
            return QStringLiteral("the provider's autoconfig file %1").arg(server.origin);
        case FoundBy::WellKnown:
            return QStringLiteral("the domain's autoconfig file %1").arg(server.origin);
        case FoundBy::SrvRecord:
            return QStringLiteral("the DNS record %1").arg(server.origin);
        case FoundBy::Probe:
            return QStringLiteral("a connection to %1").arg(server.origin);
        case FoundBy::ClearAutoconfig:
            return QStringLiteral(
                       "the autoconfig file %1 (plain http: its host and port only, "
                       "confirmed by a TLS connection)")
                .arg(server.origin);
    }
    return {};
}

QString foundByName(FoundBy foundBy) {
    switch (foundBy) {
        case FoundBy::Autoconfig:
            return QStringLiteral("autoconfig");
        case FoundBy::WellKnown:
            return QStringLiteral("well-known");
        case FoundBy::SrvRecord:
            return QStringLiteral("srv");
        case FoundBy::Probe:
            return QStringLiteral("probe");
        case FoundBy::ClearAutoconfig:
            return QStringLiteral("http-autoconfig");
    }
    return {};
}

QString loginText(LoginKind login) {
    switch (login) {
        case LoginKind::Password:
            return QStringLiteral("password");
        case LoginKind::OAuth:
            return QStringLiteral("OAuth 2.0");
        case LoginKind::None:
            return QStringLiteral("none");
    }
    return {};
}

QString securityText(const FoundServer& server) {
    switch (server.security) {
        case Security::Tls:
            return QStringLiteral("TLS from the first byte");
        case Security::StartTls:
            // The same upgrade to TLS goes by the command name of each protocol.
            return server.protocol == MailProtocol::Smtp ? QStringLiteral("STARTTLS")
                                                         : QStringLiteral("STLS");
        case Security::Plain:
            return QStringLiteral("none");
    }
    return {};
}

// Works on its own copy of the settings. A server not found leaves the earlier fields standing:
// with SMTP alone found, the old POP3 server stays beside the new sender address.
MailSettings withDiscoveredServers(MailSettings settings, const DiscoveredSetup& setup) {
    settings.senderAddress = setup.address;
    if (setup.smtp) {
        settings.smtpServer = setup.smtp->field;
        settings.smtpUser = setup.smtp->user;
        // Password and OAuth both become Login; the kind of log-in and the issuer are not carried
        // over, so read them from the setup.
        settings.smtpAccess =
            int(setup.smtp->login == LoginKind::None ? SmtpAccess::Free : SmtpAccess::Login);
    }
    if (setup.pop3) {
        settings.pop3Server = setup.pop3->field;
        settings.pop3User = setup.pop3->user;
    }
    return settings;
}
