/*
 * Carries out one HTTP exchange over a LineTransport. sendHttpRequest checks the URL, opens the
 * connection, then secures it or checks its peer before a byte of the request is written. It hands
 * the transport to readResponse, which reads status line, headers and body in that order, because
 * only the headers tell how the body ends. Failures travel as exceptions, and once the connection
 * is open sendHttpRequest closes it before passing them on.
 */
#include "mail/HttpClient.h"

#include <QHostAddress>

#include "mail/MailError.h"
#include "mail/MailTexts.h"
#include "mail/ServerAddress.h"
#include "mail/ServerReply.h"

namespace {

// Bounds a header that never ends: a 101st line makes readResponse throw.
constexpr int kMaxHeaderLines = 100;

// The query and the user info are left out because they can hold codes or passwords, and this text
// reaches the user.
QString unreadableText(const QUrl& url, const QString& what) {
    return QStringLiteral("The answer of %1 could not be read: %2.")
        .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), what);
}

// setAddress() accepts only literal addresses, so any other host name gives false without a DNS
// lookup.
bool namesLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// Where the URL leads; plain http only to a loopback address, unless allowed.
HostPort endpointOf(const QUrl& url, bool clearAllowed, bool& secure) {
    const QString scheme = url.scheme().toLower();
    secure = scheme == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || (!secure && scheme != QLatin1String("http")))
        throw MailError(QStringLiteral("Not a usable web address: %1").arg(url.toDisplayString()));
    if (!secure && !clearAllowed && !namesLoopback(url.host()))
        throw MailError(QStringLiteral("%1 is not an https address: a sign-in goes to its server "
                                       "over a secure connection only.")
                            .arg(url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    return {url.host(), quint16(url.port(secure ? 443 : 80))};
}

// The first match wins. An absent header and an empty one both come back empty, which readResponse
// treats alike.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name) {
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Reads a body by whichever framing the headers announced, holding it to maxBytes. It keeps
// references to the transport and the URL, so both must outlive it.
class BodyReader {
public:
    BodyReader(LineTransport& transport, const QUrl& url, qsizetype maxBytes)
        : transport_(transport), url_(url), maxBytes_(maxBytes) {}

    // readSome() may return less than asked, hence the loop. It never asks for more than is still
    // due, so what follows a chunk stays unread for chunked(). A close before the count is reached
    // is an error.
    QByteArray exactly(qsizetype count) {
        if (count > maxBytes_) tooLarge();
        QByteArray bytes;
        while (bytes.size() < count) {
            const QByteArray some = transport_.readSome(count - bytes.size());
            if (some.isEmpty()) throw MailError(connectionClosedText());
            bytes += some;
        }
        return bytes;
    }

    // Here an empty read is the normal end, not a failure. The size is unknown beforehand, so the
    // limit is tested after each piece.
    QByteArray untilClosed() {
        QByteArray bytes;
        for (;;) {
            const QByteArray some = transport_.readSome(64 * 1024);
            if (some.isEmpty()) return bytes;
            bytes += some;
            if (bytes.size() > maxBytes_) tooLarge();
        }
    }

    // RFC 9112 7.1: sizes in hexadecimal, each chunk followed by CR LF, a last one of size 0.
    QByteArray chunked() {
        QByteArray bytes;
        for (;;) {
            bool ok = false;
            // Anything after a ";" is a chunk extension and is dropped: "1a;x=y" gives 26.
            const qsizetype size =
                transport_.readLine().split(';').constFirst().trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0)
                throw MailError(unreadableText(url_, QStringLiteral("chunk size")));
            if (size == 0) return bytes;
            // exactly() limits a single chunk, so the running total needs its own test.
            if (bytes.size() + size > maxBytes_) tooLarge();
            bytes += exactly(size);
            // Takes the CR LF that closes the chunk data; left in place, it would be read as an
            // empty size line and rejected.
            transport_.readLine();
        }
    }

private:
    [[noreturn]] void tooLarge() {
        transport_.close();
        throw MailError(
            unreadableText(url_, QStringLiteral("it is larger than %1").arg(sizeText())));
    }

    QString sizeText() const {
        // 1048576 shows as "1 MiB", 1572864 as "1536 KiB".
        return maxBytes_ % (1024 * 1024) == 0 ? QStringLiteral("%1 MiB").arg(maxBytes_ >> 20)
                                              : QStringLiteral("%1 KiB").arg(maxBytes_ >> 10);
    }

    LineTransport& transport_;
    const QUrl& url_;
    qsizetype maxBytes_;
};

HttpResponse readResponse(LineTransport& transport, const QUrl& url, qsizetype maxBodyBytes) {
    const QByteArray statusLine = transport.readLine();
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> words = statusLine.split(' ');
    bool ok = false;
    HttpResponse response;
    // ok stays false unless the second word is a number, so a wrong protocol and a bad status fail
    // alike below.
    if (words.size() >= 2 && words[0].startsWith("HTTP/1.")) response.status = words[1].toInt(&ok);
    if (!ok) throw MailError(unreadableText(url, QStringLiteral("no HTTP status line")));
    QList<QByteArray> headers;
    for (QByteArray line = transport.readLine(); !line.isEmpty(); line = transport.readLine()) {
        if (headers.size() >= kMaxHeaderLines)
            throw MailError(unreadableText(url, QStringLiteral("too many header lines")));
        headers.append(line);
    }
    response.contentType = headerValue(headers, "Content-Type");
    BodyReader body(transport, url, maxBodyBytes);
    const QByteArray length = headerValue(headers, "Content-Length");
    // Chunked framing is tested first, so it overrides a Content-Length sent beside it.
    if (headerValue(headers, "Transfer-Encoding").toLower().contains("chunked")) {
        response.body = body.chunked();
    } else if (!length.isEmpty()) {
        const qsizetype count = length.toLongLong(&ok);
        if (!ok || count < 0) throw MailError(unreadableText(url, QStringLiteral("its length")));
        response.body = body.exactly(count);
    } else {
        // With neither header, the close marks the end, which the request's "Connection: close"
        // asks for.
        response.body = body.untilClosed();
    }
    return response;
}

}  // namespace

QByteArray formBody(const QList<std::pair<QString, QString>>& fields) {
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty()) body += '&';
        // Encoding both parts keeps a "&" or "=" inside them from being taken for a separator: a
        // field "b" holding "1&2" becomes "b=1%262".
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

HttpResponse sendHttpRequest(const HttpRequest& request, const HttpOptions& options) {
    bool secure = false;
    const HostPort where = endpointOf(request.url, options.clearBeyondLoopback, secure);
    const std::unique_ptr<LineTransport> transport = options.makeTransport
                                                         ? options.makeTransport(options.timeoutMs)
                                                         : makeSocketTransport(options.timeoutMs);
    transport->open(where);
    try {
        // endpointOf() judged only the host as written; this looks at the peer actually reached,
        // since a name such as "localhost" is resolved on connecting.
        if (secure) {
            transport->startTls(options.trust);
        } else if (!options.clearBeyondLoopback && !transport->peerOnLoopback()) {
            throw MailError(QStringLiteral("%1 is not on this machine: it is reached over https "
                                           "only.")
                                .arg(endpointText(where)));
        }
        QByteArray target = request.url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty()) target = "/";
        if (request.url.hasQuery()) target += '?' + request.url.query(QUrl::FullyEncoded).toUtf8();
        const bool defaultPort = where.port == (secure ? 443 : 80);
        QByteArray host = request.url.host(QUrl::FullyEncoded).toUtf8();
        // QUrl gives an IPv6 host without its brackets; they are put back so that its colons
        // cannot be confused with the port's, as in "[::1]:8080".
        if (host.contains(':')) host = '[' + host + ']';
        if (!defaultPort) host += ':' + QByteArray::number(where.port);
        QList<QByteArray> lines = {request.method + ' ' + target + " HTTP/1.1", "Host: " + host,
                                   "Accept: " + request.accept, "Connection: close",
                                   "User-Agent: Velkin"};
        for (const auto& [name, value] : request.headers) lines.append(name + ": " + value);
        if (!request.contentType.isEmpty()) lines.append("Content-Type: " + request.contentType);
        // Sent even for an empty body, so the server does not wait for one.
        if (request.method != "GET")
            lines.append("Content-Length: " + QByteArray::number(request.body.size()));
        // join() puts nothing after the last line: the first CR LF ends that line, the second is
        // the blank line that closes the header.
        transport->writeBytes(lines.join("\r\n") + "\r\n\r\n" + request.body);
        const HttpResponse response = readResponse(*transport, request.url, options.maxBodyBytes);
        transport->close();
        return response;
    } catch (...) {
        transport->close();
        throw;
    }
}
