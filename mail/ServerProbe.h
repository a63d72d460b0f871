#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "mail/LineTransport.h"
#include "mail/MailError.h"
#include "mail/ServerAddress.h"
#include "mail/TlsTrust.h"

// What a server shows before any log-in: the connection, its greeting, what it offers (the SMTP
// extension greeting, the POP3 "CAPA" answer) and the TLS start when it offers one. Nothing else
// is sent; never a user name or a password. The session ends with "Quit".
struct ProbeResult {
    bool answered = false;  // the session opened: greeting, capabilities, TLS when offered
    bool secure = false;    // over TLS, its certificate accepted
    QString greeting;
    QStringList mechanisms;  // SMTP AUTH or POP3 SASL mechanisms, upper case
    std::optional<MailError> failure;
};

ProbeResult probeServer(const QString& field, MailProtocol protocol, const TlsTrust& trust,
                        std::unique_ptr<LineTransport> transport);
