/*
 * Turns the result of a server search into the report that the setup command prints, as lines for
 * a reader or as a JSON object for tools. Both forms draw on the same DiscoveredSetup, but the
 * text uses descriptive wording where the JSON uses short fixed keys.
 */
#include "cli/SetupReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "mail/FoundServers.h"

namespace {

// Gives one line for a missing server and five for a found one, the details indented below the
// first.
QStringList serverLines(MailProtocol protocol, const std::optional<FoundServer>& server) {
    if (!server) return {QStringLiteral("%1 server: none found").arg(protocolName(protocol))};
    QString login = loginText(server->login);
    if (!server->oauthIssuer.isEmpty()) login += QStringLiteral(", issuer ") + server->oauthIssuer;
    // Passing both values to one arg() call fills them in a single pass, so a "%1" inside the
    // field would not be replaced again.
    return {QStringLiteral("%1 server %2").arg(protocolName(protocol), server->field),
            QStringLiteral("  security: ") + securityText(*server),
            QStringLiteral("  user: ") + server->user, QStringLiteral("  log-in: ") + login,
            QStringLiteral("  found by: ") + foundByText(*server)};
}

// These words are what tools compare, so changing one changes the output format. The switch has no
// default, which lets a compiler warn about a value added to Security later.
QString securityKey(Security security) {
    switch (security) {
        case Security::Tls:
            return QStringLiteral("tls");
        case Security::StartTls:
            return QStringLiteral("starttls");
        case Security::Plain:
            break;
    }
    return QStringLiteral("none");
}

QString loginKey(LoginKind login) {
    switch (login) {
        case LoginKind::Password:
            return QStringLiteral("password");
        case LoginKind::OAuth:
            return QStringLiteral("oauth");
        case LoginKind::None:
            break;
    }
    return QStringLiteral("none");
}

QJsonValue serverJson(const std::optional<FoundServer>& server) {
    // A default QJsonValue is null, so the key stays in the report as "smtp": null and tools need
    // not test whether it exists.
    if (!server) return QJsonValue();
    QJsonObject object{{"server", server->field},
                       {"security", securityKey(server->security)},
                       {"user", server->user},
                       {"login", loginKey(server->login)},
                       {"source", foundByName(server->foundBy)},
                       {"origin", server->origin}};
    // Left out when empty, unlike a missing server.
    if (!server->oauthIssuer.isEmpty()) object.insert("issuer", server->oauthIssuer);
    return object;
}

}  // namespace

QString setupReportText(const DiscoveredSetup& setup, const QString& writtenTo) {
    QStringList lines =
        serverLines(MailProtocol::Smtp, setup.smtp) + serverLines(MailProtocol::Pop3, setup.pop3);
    lines << QStringLiteral("Steps, in order:");
    // A server reply inside a step may span lines; joining them keeps one line per step:
    // "250-A\r\n250 B" becomes "250-A 250 B". The change is made on a copy, since setup is const.
    for (const QString& step : setup.tried)
        lines << QStringLiteral("  ") + QString(step).replace(QLatin1String("\r\n"), " ");
    if (!writtenTo.isEmpty()) lines << QStringLiteral("Written to ") + writtenTo;
    return lines.join(QLatin1Char('\n'));
}

QString setupReportJson(const DiscoveredSetup& setup, const QString& writtenTo) {
    // QJsonObject sorts its keys, so the output runs from "address" and "complete" on, not in the
    // order written here. The steps go in unchanged, line breaks included.
    QJsonObject report{
        {"address", setup.address},       {"domain", setup.domain},
        {"complete", setup.complete()},   {"smtp", serverJson(setup.smtp)},
        {"pop3", serverJson(setup.pop3)}, {"steps", QJsonArray::fromStringList(setup.tried)}};
    if (!writtenTo.isEmpty()) report.insert("written", writtenTo);
    // Indented JSON ends with a line break; trimming it lets both reports end alike, without one.
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented)).trimmed();
}
