#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// What a mailto: link (RFC 6068) asks of the composer. A velkin is its subject, so the link's body
// is left out; its To, Cc and Bcc addresses are all recipients of the one velkin.
struct MailtoLink {
    QStringList recipients;  // in the link's order, each once, trimmed
    QString subject;         // without a leading "[T] ", which the velkin adds again
};

// Reads a link of the mailto: scheme (any letter case); nullopt for any other text. Every value is
// percent-decoded as UTF-8; a CR, LF or NUL it holds becomes a blank, so a link cannot add a line
// to what it fills in.
std::optional<MailtoLink> readMailtoLink(const QString& link);
