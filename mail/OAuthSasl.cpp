/*
 * Logs in to a mail server with an OAuth access token instead of a password. The login checks its
 * input and the connection, builds the mechanism's base64 message, sends it in the form the
 * protocol needs and reads the reply. An error challenge is decoded for its reason and answered
 * before the final reply is read, and a refusal is thrown with both. Protocol differences sit in
 * two small helpers and one branch of the login.
 */
#include "mail/OAuthSasl.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "mail/MailTexts.h"
#include "mail/ServerReply.h"

namespace {

constexpr char kSeparator = '\x01';

// RFC 5801: a name in the GS2 header has its "," and "=" written as "=2C" and "=3D".
QByteArray saslName(const QString& user) {
    // "=" has to be replaced first: "a,b" becomes "a=2Cb", but in the other order the new "="
    // would be escaped again, giving "a=3D2Cb".
    QByteArray name = user.toUtf8();
    name.replace("=", "=3D");
    name.replace(",", "=2C");
    return name;
}

// Latin-1 loses nothing here, as requireUsableToken() lets only visible ASCII through.
QByteArray bearer(const QString& token) {
    return "auth=Bearer " + token.toLatin1();
}

// Whether the line goes on with a challenge, and its data.
std::optional<QByteArray> challengeIn(MailProtocol protocol, const ServerReply& reply) {
    const QByteArray& line = reply.lastLine();
    // Cuts off "334 ". A bare "334" gives empty data, which still counts as a challenge, unlike
    // nullopt.
    if (protocol == MailProtocol::Smtp)
        return reply.code == 334 ? std::optional(line.mid(4)) : std::nullopt;
    // The blank after "+" matters: "+OK" is a final reply and must not be taken for a challenge.
    if (line == "+" || line.startsWith("+ ")) return line.mid(2);
    return std::nullopt;
}

// 235 is SMTP's code for a successful AUTH; other codes, even in the 2xx range, count as a
// refusal.
bool acceptedBy(MailProtocol protocol, const ServerReply& reply) {
    return reply.code == (protocol == MailProtocol::Smtp ? 235 : 1);
}

[[noreturn]] void failRefused(const ServerReply& reply, const QString& reason) {
    const QString line = textFromServer(reply.lastLine());
    QString text = QStringLiteral("The server refused the access token: %1").arg(line);
    if (!reason.isEmpty()) text += QStringLiteral(" (%1)").arg(reason);
    throw TokenRefused(text, line, reason);
}

QString tokenInClearText(const QString& endpoint) {
    return QStringLiteral(
               "%1 offers no secure connection (TLS): the access token was not sent, since it "
               "would cross the network readable.")
        .arg(endpoint);
}

// Goes through QVariant so that a status sent as the number 400 reads the same as the text "400".
QString memberText(const QJsonObject& object, const char* name) {
    const QVariant value = object.value(QLatin1String(name)).toVariant();
    return value.isValid() ? value.toString() : QString();
}

}  // namespace

QByteArray mechanismName(OAuthMechanism mechanism) {
    return mechanism == OAuthMechanism::OAuthBearer ? "OAUTHBEARER" : "XOAUTH2";
}

std::optional<OAuthMechanism> chooseOAuthMechanism(const QStringList& offered) {
    if (offered.contains(QLatin1String("OAUTHBEARER"), Qt::CaseInsensitive))
        return OAuthMechanism::OAuthBearer;
    if (offered.contains(QLatin1String("XOAUTH2"), Qt::CaseInsensitive))
        return OAuthMechanism::XOAuth2;
    return std::nullopt;
}

QByteArray initialOAuthResponse(OAuthMechanism mechanism, const QString& user,
                                const HostPort& server, const QString& token) {
    QByteArray message;
    if (mechanism == OAuthMechanism::OAuthBearer) {
        // Only this form has a GS2 header, so only here is the user name escaped. The last two
        // separators close the token's pair and then the message.
        message = "n,a=" + saslName(user) + ',' + kSeparator + "host=" + server.host.toUtf8() +
                  kSeparator + "port=" + QByteArray::number(server.port) + kSeparator +
                  bearer(token) + kSeparator + kSeparator;
    } else {
        message = "user=" + user.toUtf8() + kSeparator + bearer(token) + kSeparator + kSeparator;
    }
    return message.toBase64();
}

QByteArray errorChallengeAnswer(OAuthMechanism mechanism) {
    return mechanism == OAuthMechanism::OAuthBearer ? QByteArray(1, kSeparator).toBase64()
                                                    : QByteArray();
}

QString challengeReason(const QByteArray& base64Challenge) {
    // Strict decoding turns damaged base64 into an empty reason instead of garbled text; trimming
    // keeps stray blanks at the ends from counting as damage.
    const auto decoded = QByteArray::fromBase64Encoding(base64Challenge.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    const QJsonObject object = QJsonDocument::fromJson(*decoded).object();
    QString reason = memberText(object, "status");
    const QString scope = memberText(object, "scope");
    if (!scope.isEmpty()) reason += QStringLiteral(", scope ") + scope;
    return textFromServer(reason.toUtf8());
}

void requireUsableToken(const QString& token) {
    // The empty test is needed because all_of is true for no characters. The bounds leave 33 to
    // 126, which keeps out blanks, line ends and the ^A separator.
    const bool usable = !token.isEmpty() && std::all_of(token.cbegin(), token.cend(), [](QChar c) {
        return c.unicode() > 32 && c.unicode() < 127;
    });
    if (!usable)
        throw MailError(QStringLiteral(
            "The access token is not usable: it must be printable characters without blanks."));
}

void logInWithToken(LineTransport& transport, MailProtocol protocol, OAuthMechanism mechanism,
                    const QString& user, const HostPort& server, const QString& token) {
    // All checks come before the first write, so a bad name, a bad token or a clear-text
    // connection leaves no AUTH exchange half done.
    requireOneLine(user, QStringLiteral("user name"));
    requireUsableToken(token);
    if (!transport.isSecure() && !transport.peerOnLoopback())
        throw MailError(tokenInClearText(endpointText(server)), {}, MailFailure::NoSecureLogIn);
    const QByteArray response = initialOAuthResponse(mechanism, user, server, token);
    const QByteArray command = "AUTH " + mechanismName(mechanism);
    if (protocol == MailProtocol::Smtp) {
        transport.writeLine(command + ' ' + response);
    } else {
        // The response waits for the server's go-ahead here, while SMTP carries it in the command
        // line.
        transport.writeLine(command);
        const ServerReply goAhead = readReply(transport);
        if (!challengeIn(protocol, goAhead)) failWithReply(goAhead);
        transport.writeLine(response);
    }
    ServerReply reply = readReply(transport);
    QString reason;
    if (const auto challenge = challengeIn(protocol, reply)) {
        reason = challengeReason(*challenge);
        // The server holds back its final reply until the challenge is answered, so without this
        // line the next read would wait in vain.
        transport.writeLine(errorChallengeAnswer(mechanism));
        reply = readReply(transport);
    }
    // A second challenge is not accepted either and ends as a refusal. The reason stays empty when
    // no challenge came.
    if (!acceptedBy(protocol, reply)) failRefused(reply, reason);
}
