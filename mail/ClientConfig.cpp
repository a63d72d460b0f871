/*
 * Parses an autoconfig file in one forward pass and keeps the servers the program can use.
 * readClientConfig checks the prologue and the root, then hands emailProvider elements to
 * readProvider, which uses readServer for each POP3 or SMTP entry, and oAuth2 elements to
 * readOAuth. They all share one reader, so each helper has to leave it at the end of its own
 * element. An unusable entry is dropped without a word, while an XML error refuses the whole file.
 */
#include "mail/ClientConfig.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <utility>

namespace {

constexpr int kMaxUserNameLength = 255;
constexpr int kMaxHostNameLength = 253;

// Without an "@" the index is -1, for which left() gives the whole text; domainOf() then starts at
// 0 and gives the whole text too.
QString localPartOf(const QString& address) {
    return address.left(address.lastIndexOf(QLatin1Char('@')));
}

QString domainOf(const QString& address) {
    return address.mid(address.lastIndexOf(QLatin1Char('@')) + 1).toLower();
}

// Besides the ASCII controls this catches invisible format characters, such as direction
// overrides, and the separators U+2028 and U+2029. A CR or LF in a user name would end the command
// line it is put on.
bool holdsControlCharacter(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            return true;
    return false;
}

// An unknown word gives none, so readServer drops the entry instead of assuming some level of
// security.
std::optional<Security> securityOf(const QString& socketType) {
    if (socketType.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0) return Security::Tls;
    if (socketType.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
        return Security::StartTls;
    if (socketType.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0)
        return Security::Plain;
    return std::nullopt;
}

// The kinds of log-in the program has: the password in the clear (over TLS, AUTH LOGIN or PLAIN,
// USER and PASS), OAuth 2.0, or none for SMTP (the server knows its users by their address).
std::optional<LoginKind> loginOf(const QString& authentication, MailProtocol protocol) {
    const auto is = [&](const char* name) {
        return authentication.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("password-cleartext") || is("plain")) return LoginKind::Password;
    if (is("OAuth2")) return LoginKind::OAuth;
    // A POP3 entry that offers nothing but "none" gets no login kind here and is dropped.
    if (protocol == MailProtocol::Smtp && (is("none") || is("client-IP-address")))
        return LoginKind::None;
    return std::nullopt;
}

// One "incomingServer" or "outgoingServer" element, its start just read; the reader ends after
// its end. None when the entry is not usable.
std::optional<ConfigServer> readServer(QXmlStreamReader& reader, MailProtocol protocol,
                                       const QString& address) {
    ConfigServer server;
    server.protocol = protocol;
    // Goes from true to false and never back. The loop reads on after a fault, because
    // readProvider needs the reader at the end of this element.
    bool usable = true;
    // The defaults of ConfigServer look like real values (TLS, password), so these flags tell an
    // element that was read from one that was absent.
    bool hasHost = false, hasPort = false, hasSecurity = false, hasLogin = false;
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        // Text of nested elements is taken in; by default the reader would raise an error on them,
        // and that would refuse the whole file.
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (name == QLatin1String("hostname")) {
            server.host = QString(text.trimmed())
                              .replace(QLatin1String("%EMAILDOMAIN%"), domainOf(address),
                                       Qt::CaseInsensitive);
            hasHost = true;
            usable = usable && isUsableHostName(server.host);
        } else if (name == QLatin1String("port")) {
            bool ok = false;
            const uint port = text.trimmed().toUInt(&ok);
            hasPort = true;
            // The range is tested on the wide value: 70000 would wrap to 4464 in the quint16 below
            // and look like a valid port.
            usable = usable && ok && port > 0 && port <= 65535;
            server.port = quint16(port);
        } else if (name == QLatin1String("socketType")) {
            const std::optional<Security> security = securityOf(text.trimmed());
            hasSecurity = true;
            usable = usable && security.has_value();
            // Plain is a mere filler: without a value `usable` is already false, and the server is
            // not returned.
            server.security = security.value_or(Security::Plain);
        } else if (name == QLatin1String("authentication") && !hasLogin) {
            // An unsupported kind leaves hasLogin false, so the next authentication element gets
            // its turn; after the first usable one the rest are ignored.
            if (const std::optional<LoginKind> login = loginOf(text.trimmed(), protocol)) {
                server.login = *login;
                hasLogin = true;
            }
        } else if (name == QLatin1String("username")) {
            server.userPattern = text.trimmed();
            usable = usable && userNameFor(server.userPattern, address).has_value();
        }
    }
    // A missing username is no fault: the pattern stays empty, and userNameFor gives the address
    // for it.
    if (!usable || !hasHost || !hasPort || !hasSecurity || !hasLogin) return std::nullopt;
    return server;
}

void readOAuth(QXmlStreamReader& reader, ClientConfig& config) {
    while (reader.readNextStartElement()) {
        const bool issuer = reader.name() == QLatin1String("issuer");
        const QString text =
            reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        // A later issuer replaces an earlier one; one with a control character is passed over.
        if (issuer && !holdsControlCharacter(text)) config.oauthIssuer = text;
    }
}

void readProvider(QXmlStreamReader& reader, ClientConfig& config, const QString& address) {
    // Other elements, such as an incomingServer of type "imap", must be skipped whole, or the next
    // read would descend into their children.
    while (reader.readNextStartElement()) {
        const QString type = reader.attributes().value(QLatin1String("type")).toString();
        std::optional<ConfigServer> server;
        if (reader.name() == QLatin1String("incomingServer") && type == QLatin1String("pop3"))
            server = readServer(reader, MailProtocol::Pop3, address);
        else if (reader.name() == QLatin1String("outgoingServer") && type == QLatin1String("smtp"))
            server = readServer(reader, MailProtocol::Smtp, address);
        else
            reader.skipCurrentElement();
        if (server) config.servers.append(*server);
    }
}

[[noreturn]] void refuse(const QString& why) {
    throw MailError(QStringLiteral("The autoconfig file cannot be used: %1.").arg(why));
}

}  // namespace

ClientConfig readClientConfig(const QByteArray& xml, const QString& address) {
    QXmlStreamReader reader(xml);
    ClientConfig config;
    // The prologue: a document type declaration would let the file define entities of its own.
    while (!reader.atEnd() && !reader.isStartElement()) {
        reader.readNext();
        if (reader.isDTD()) refuse(QStringLiteral("it declares a document type"));
    }
    // A file broken before its root passes by this test and gets the more exact message with the
    // line number further down.
    if (!reader.hasError() && reader.name() != QLatin1String("clientConfig"))
        refuse(QStringLiteral("it is not a clientConfig file"));
    while (!reader.hasError() && reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("emailProvider"))
            readProvider(reader, config, address);
        else if (reader.name() == QLatin1String("oAuth2"))
            readOAuth(reader, config);
        else
            reader.skipCurrentElement();
    }
    // Whatever follows the root must be well-formed as well.
    while (!reader.hasError() && !reader.atEnd()) reader.readNext();
    // The loops above just stop on a reader error, so this check speaks for all of them; servers
    // gathered until then are discarded.
    if (reader.hasError())
        refuse(QStringLiteral("it is not well-formed XML (line %1: %2)")
                   .arg(reader.lineNumber())
                   .arg(reader.errorString()));
    return config;
}

std::optional<QString> userNameFor(const QString& pattern, const QString& address) {
    if (pattern.isEmpty()) return address;
    const std::pair<QLatin1String, QString> placeholders[] = {
        {QLatin1String("%EMAILADDRESS%"), address},
        {QLatin1String("%EMAILLOCALPART%"), localPartOf(address)},
        {QLatin1String("%EMAILDOMAIN%"), domainOf(address)},
    };
    QString name = pattern;
    QString unknown = pattern;
    for (const auto& [placeholder, value] : placeholders) {
        name.replace(placeholder, value, Qt::CaseInsensitive);
        unknown.remove(placeholder, Qt::CaseInsensitive);
    }
    static const QRegularExpression otherPlaceholder(QStringLiteral("%[A-Za-z]+%"));
    if (holdsControlCharacter(name) || name.size() > kMaxUserNameLength ||
        unknown.contains(otherPlaceholder))
        return std::nullopt;
    return name;
}

bool isUsableHostName(const QString& host) {
    // A label is one character, or a first and a last with up to 61 between them, 63 in all, and
    // has no hyphen at either end. One dot may close the name; addressDomain refuses it,
    // serverFieldFor cuts it off.
    static const QRegularExpression name(QStringLiteral(
        "^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?(\\.[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}"
        "[A-Za-z0-9_])?)*\\.?$"));
    return host.size() <= kMaxHostNameLength && name.match(host).hasMatch();
}

QString addressDomain(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // Covers both a missing "@" (-1) and an empty local part (0).
    if (at <= 0 || holdsControlCharacter(address) || address.contains(QLatin1Char(' '))) return {};
    const QString domain = domainOf(address);
    // "localhost" and "example.org." are usable host names but fail here, on the missing dot and
    // on the closing one.
    if (!isUsableHostName(domain) || !domain.contains(QLatin1Char('.')) ||
        domain.endsWith(QLatin1Char('.')))
        return {};
    return domain;
}
