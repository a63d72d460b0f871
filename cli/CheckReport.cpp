/*
 * Turns the findings on each server into the output of velkin check, either as indented text or as
 * one JSON object. Both forms take the extensions to look for from offersOf and decide through
 * offeredLine whether one is offered, so they cannot disagree about that. Both also ask
 * plannedSteps and recommendations for the advice. Text leaves out what does not apply, while JSON
 * keeps its keys and writes null or an empty array, so a tool can rely on their presence. Nothing
 * here connects to a server or alters a report.
 */
#include "cli/CheckReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CheckAdvice.h"
#include "cli/ServerCheck.h"

namespace {

// One extension under its two spellings. The names are plain C strings, so they are wrapped in
// QLatin1String before a comparison; == on the pointers would compare addresses.
struct Offer {
    const char* name;  // as listed by the server
    const char* key;   // in the JSON report
};

// What the report looks for in each server's list, in this order.
QList<Offer> offersOf(MailProtocol protocol) {
    // AUTH and SASL are left out of both lists because they carry mechanisms, which appendOffers
    // and offersJson take from report.mechanisms.
    if (protocol == MailProtocol::Smtp)
        return {{"SIZE", "size"}, {"PIPELINING", "pipelining"}, {"STARTTLS", "starttls"}};
    return {{"TOP", "top"}, {"PIPELINING", "pipelining"}, {"STLS", "stls"}, {"UIDL", "uidl"}};
}

// Covers both protocols, so callers need not ask which one they report on.
bool isTlsStart(const Offer& offer) {
    const QLatin1String name(offer.name);
    return name == QLatin1String("STARTTLS") || name == QLatin1String("STLS");
}

// The listed line of an offer ("SIZE 10240000"), null when not listed. A TLS start is offered
// even when the list read after it no longer says so.
QString offeredLine(const ServerReport& report, const Offer& offer) {
    const QLatin1String name(offer.name);
    // Null, not empty, means "not listed" here, so callers have to test isNull().
    if (const QString line = listedLine(report, name); !line.isNull()) return line;
    if (isTlsStart(offer) && report.offeredUpgrade) return name;
    return {};
}

// Any start but Implicit gets the protocol's upgrade command, even when there was no TLS at all,
// so both callers ask only once report.tls is set.
QString tlsStartName(const ServerReport& report) {
    if (report.tlsStart == TlsStart::Implicit) return QStringLiteral("from the first byte");
    return report.protocol == MailProtocol::Smtp ? QStringLiteral("STARTTLS")
                                                 : QStringLiteral("STLS");
}

// A multi-line error text, its later lines indented under the first.
QString indentedLines(const QString& text) {
    // Splitting on the line feed leaves the carriage return of a CRLF text at the end of each
    // line, and it is cut there: "a\r\nb" becomes "a", a new line, four spaces and "b".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines.join(QLatin1String("\n    "));
}

QString expiryText(const QDateTime& expires) {
    return expires.isValid() ? expires.toString(Qt::ISODate) : QStringLiteral("unknown");
}

// Unavailable and NotTried read the same here, with login.text giving the reason; loginKey keeps
// them apart for tools.
QString loginText(const LoginCheck& login) {
    switch (login.result) {
        case LoginResult::Accepted:
            return login.mechanism.isEmpty()
                       ? QStringLiteral("accepted")
                       : QStringLiteral("accepted (AUTH %1)").arg(login.mechanism);
        case LoginResult::Refused:
            return QStringLiteral("refused: ") + login.text;
        case LoginResult::Unavailable:
        case LoginResult::NotTried:
            break;
    }
    return QStringLiteral("not tried: ") + login.text;
}

// These strings are values in the JSON output, so scripts may compare against them; changing one
// changes the format.
QString loginKey(LoginResult result) {
    switch (result) {
        case LoginResult::Accepted:
            return QStringLiteral("accepted");
        case LoginResult::Refused:
            return QStringLiteral("refused");
        case LoginResult::Unavailable:
            return QStringLiteral("unavailable");
        case LoginResult::NotTried:
            break;
    }
    return QStringLiteral("not tried");
}

// Sorts the extensions into an offered and a missing line. An SMTP server that lists SIZE 10240000
// and STARTTLS, with the mechanisms PLAIN and LOGIN, gives "extensions: SIZE 10240000, STARTTLS,
// AUTH PLAIN LOGIN" and "not offered: PIPELINING".
void appendOffers(const ServerReport& report, QStringList& lines) {
    QStringList offered;
    QStringList missing;
    for (const Offer& offer : offersOf(report.protocol)) {
        const QString line = offeredLine(report, offer);
        // With TLS from the first byte there is nothing left to upgrade, so an unlisted STARTTLS
        // or STLS is not called missing.
        if (!line.isNull())
            offered << line;
        else if (!(isTlsStart(offer) && report.tlsStart == TlsStart::Implicit))
            missing << QLatin1String(offer.name);
    }
    if (report.protocol == MailProtocol::Smtp) {
        if (report.mechanisms.isEmpty())
            missing << QStringLiteral("AUTH");
        else
            offered << QStringLiteral("AUTH ") + report.mechanisms.join(QLatin1Char(' '));
    } else if (!report.mechanisms.isEmpty()) {
        // A POP3 server without a SASL line still takes USER and PASS: nothing is missing.
        offered << QStringLiteral("SASL ") + report.mechanisms.join(QLatin1Char(' '));
    }
    const QString listName = report.protocol == MailProtocol::Smtp ? QStringLiteral("extensions")
                                                                   : QStringLiteral("CAPA");
    lines << QStringLiteral("  %1: %2")
                 .arg(listName, offered.isEmpty() ? QStringLiteral("none")
                                                  : offered.join(QLatin1String(", ")));
    if (!missing.isEmpty())
        lines << QStringLiteral("  not offered: ") + missing.join(QLatin1String(", "));
}

// Whether a retrieval can read only the new messages.
QString uniqueIdsText(const UniqueIdsCheck& check) {
    // A failure goes first, since the counts of a check that broke off do not support a verdict.
    if (!check.failure.isEmpty()) return QStringLiteral("failed: ") + indentedLines(check.failure);
    if (!check.offered)
        return QStringLiteral("not offered: every header is read at each retrieval");
    // An empty mailbox also ends here, 0 being equal to 0, and reads "unique (0 message(s))".
    if (check.unique == check.messages)
        return QStringLiteral("unique (%1 message(s)): only new messages are read")
            .arg(check.messages);
    // With 10 messages of which 8 have an id of their own, this says "not unique for 2 of 10
    // message(s)".
    return QStringLiteral("not unique for %1 of %2 message(s): those are read at each retrieval")
        .arg(check.messages - check.unique)
        .arg(check.messages);
}

// Builds one server's block. A server that is not set gets a single line and a failed one stops
// after the failure, but the recommendations follow in either case.
QString serverText(const ServerReport& report) {
    QStringList lines;
    if (report.field.isEmpty()) {
        lines << QStringLiteral("%1 server: not set").arg(protocolName(report.protocol));
    } else {
        lines << QStringLiteral("%1 server %2").arg(protocolName(report.protocol), report.endpoint);
        if (!report.greeting.isEmpty()) lines << QStringLiteral("  greeting: ") + report.greeting;
        // After a failure the offers, TLS, log-in and plan are left out, as they would describe a
        // conversation that did not run to its end.
        if (report.failure) {
            lines << QStringLiteral("  failed: ") + indentedLines(report.failure->text());
        } else {
            appendOffers(report, lines);
            if (report.tls) {
                const TlsDetails& tls = *report.tls;
                lines << QStringLiteral("  TLS: %1, %2").arg(tls.version, tlsStartName(report))
                      << QStringLiteral("  certificate subject: ") + tls.subject
                      << QStringLiteral("  certificate issuer: ") + tls.issuer
                      << QStringLiteral("  certificate expires: ") + expiryText(tls.expires)
                      << QStringLiteral("  certificate SHA-256: ") + tls.fingerprint;
            } else {
                lines << QStringLiteral("  TLS: none");
            }
            lines << QStringLiteral("  log-in: ") + loginText(report.login);
            // The line appears only when the ids were asked for; without this test a check that
            // never got so far would read as "not offered".
            if (report.uniqueIds.asked)
                lines << QStringLiteral("  unique ids: ") + uniqueIdsText(report.uniqueIds);
            lines << QStringLiteral("  Velkin would: ") +
                         plannedSteps(report).join(QLatin1String(", "));
        }
    }
    // Stands outside the branches above because advice matters just as much for a server that is
    // unset or failed.
    for (const QString& advice : recommendations(report))
        lines << QStringLiteral("  recommendation: ") + advice;
    return lines.join(QLatin1Char('\n'));
}

// A default QJsonValue is null, so tools see null instead of an empty string where there is
// nothing to tell.
QJsonValue textOrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject offersJson(const ServerReport& report) {
    QJsonObject offers;
    for (const Offer& offer : offersOf(report.protocol)) {
        const QString line = offeredLine(report, offer);
        if (QLatin1String(offer.name) == QLatin1String("SIZE")) {
            // The announced limit in bytes; 0 when the server names none.
            const QString limit = line.section(QLatin1Char(' '), 1, 1);
            // Null means SIZE is not listed, which differs from 0. "SIZE 10240000" gives 10240000;
            // a bare "SIZE" has no second word, and toLongLong turns the empty text into 0.
            offers[QLatin1String(offer.key)] =
                line.isNull() ? QJsonValue() : QJsonValue(limit.toLongLong());
        } else {
            offers[QLatin1String(offer.key)] = !line.isNull();
        }
    }
    // The mechanisms are an array even when there are none, so a tool can loop over it without a
    // test for null.
    offers[report.protocol == MailProtocol::Smtp ? QStringLiteral("auth")
                                                 : QStringLiteral("sasl")] =
        QJsonArray::fromStringList(report.mechanisms);
    return offers;
}

QJsonValue uniqueIdsJson(const UniqueIdsCheck& check) {
    if (!check.asked) return QJsonValue();
    // "unique" needs the ids to be offered as well as the counts to match, otherwise an empty
    // mailbox on a server without ids would count as unique. Where ids are not offered, every
    // message counts as lacking one: of 10 messages, 10 instead of 10 minus unique.
    return QJsonObject{{QStringLiteral("offered"), check.offered},
                       {QStringLiteral("messages"), check.messages},
                       {QStringLiteral("unique"), check.offered && check.unique == check.messages},
                       {QStringLiteral("withoutOwnId"),
                        check.offered ? check.messages - check.unique : check.messages},
                       {QStringLiteral("error"), textOrNull(check.failure)}};
}

QJsonValue tlsJson(const ServerReport& report) {
    if (!report.tls) return QJsonValue();
    const TlsDetails& tls = *report.tls;
    // "implicit" replaces the phrase tlsStartName has for readers. An invalid expiry date formats
    // to an empty string and so becomes null.
    return QJsonObject{
        {QStringLiteral("start"),
         report.tlsStart == TlsStart::Implicit ? QStringLiteral("implicit") : tlsStartName(report)},
        {QStringLiteral("version"), tls.version},
        {QStringLiteral("subject"), tls.subject},
        {QStringLiteral("issuer"), tls.issuer},
        {QStringLiteral("expires"), textOrNull(tls.expires.toString(Qt::ISODate))},
        {QStringLiteral("fingerprint"), tls.fingerprint}};
}

// Unlike serverText, this fills in the same keys for a server that is unset or failed; "error" and
// "server" tell those cases apart.
QJsonObject serverJson(const ServerReport& report) {
    QJsonObject server{
        {QStringLiteral("server"), textOrNull(report.field)},
        {QStringLiteral("endpoint"),
         textOrNull(report.field.isEmpty() ? QString() : report.endpoint)},
        {QStringLiteral("error"),
         report.failure ? QJsonValue(report.failure->text()) : QJsonValue()},
        {QStringLiteral("greeting"), textOrNull(report.greeting)},
        {QStringLiteral("listed"), QJsonArray::fromStringList(report.extensions)},
        {QStringLiteral("offers"), offersJson(report)},
        {QStringLiteral("tls"), tlsJson(report)},
        {QStringLiteral("login"),
         QJsonObject{{QStringLiteral("result"), loginKey(report.login.result)},
                     {QStringLiteral("text"), textOrNull(report.login.text)},
                     {QStringLiteral("mechanism"), textOrNull(report.login.mechanism)}}},
        {QStringLiteral("uniqueIds"), uniqueIdsJson(report.uniqueIds)},
        {QStringLiteral("plan"), QJsonArray::fromStringList(plannedSteps(report))},
        {QStringLiteral("recommendations"), QJsonArray::fromStringList(recommendations(report))}};
    // The one key that is not always there: it is added only when reasons for refusing the
    // certificate were recorded.
    if (!report.certificateReasons.isEmpty())
        server[QStringLiteral("certificateRefused")] =
            QJsonObject{{QStringLiteral("reasons"), report.certificateReasons},
                        {QStringLiteral("fingerprint"), report.certificateFingerprint}};
    return server;
}

}  // namespace

QString checkReportText(const QList<ServerReport>& reports) {
    QStringList parts;
    for (const ServerReport& report : reports) parts << serverText(report);
    return parts.join(QLatin1String("\n\n"));
}

// Keyed by protocol, so the list may hold one report for each: a second SMTP report would replace
// the first. QJsonObject sorts its keys, so the order of the list does not show in the output.
QString checkReportJson(const QList<ServerReport>& reports) {
    QJsonObject all;
    for (const ServerReport& report : reports)
        all[report.protocol == MailProtocol::Smtp ? QStringLiteral("smtp")
                                                  : QStringLiteral("pop3")] = serverJson(report);
    // Indented JSON from Qt ends with a line feed; trimming it lets the result end without one, as
    // checkReportText does.
    return QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented)).trimmed();
}
